#include "codecs/image_format.hpp"

#include <array>
#include <cstring>

#include "base/ascii_case.hpp"

namespace morvane {

namespace {

bool starts_with(std::span<const std::uint8_t> data, std::string_view sig) {
  return data.size() >= sig.size() && std::memcmp(data.data(), sig.data(), sig.size()) == 0;
}

struct ExtensionEntry {
  std::string_view extension;
  ImageFormat format;
};

constexpr std::array<ExtensionEntry, 24> kExtensions{{
    {"png", ImageFormat::Png},   {"apng", ImageFormat::Png},  {"jpg", ImageFormat::Jpeg},
    {"jpeg", ImageFormat::Jpeg}, {"jfif", ImageFormat::Jpeg}, {"webp", ImageFormat::WebP},
    {"tga", ImageFormat::Tga},   {"dds", ImageFormat::Dds},   {"exr", ImageFormat::OpenExr},
    {"gif", ImageFormat::Gif},   {"bmp", ImageFormat::Bmp},   {"tif", ImageFormat::Tiff},
    {"tiff", ImageFormat::Tiff}, {"ico", ImageFormat::Ico},   {"hdr", ImageFormat::Hdr},
    {"pbm", ImageFormat::Pnm},   {"pgm", ImageFormat::Pnm},   {"ppm", ImageFormat::Pnm},
    {"pam", ImageFormat::Pnm},   {"pnm", ImageFormat::Pnm},   {"ff", ImageFormat::Farbfeld},
    {"avif", ImageFormat::Avif}, {"qoi", ImageFormat::Qoi},   {"pcx", ImageFormat::Pcx},
}};

}  // namespace

std::string_view format_name(ImageFormat format) {
  switch (format) {
    case ImageFormat::Png:
      return "Png";
    case ImageFormat::Jpeg:
      return "Jpeg";
    case ImageFormat::WebP:
      return "WebP";
    case ImageFormat::Tga:
      return "Tga";
    case ImageFormat::Dds:
      return "Dds";
    case ImageFormat::OpenExr:
      return "OpenExr";
    case ImageFormat::Gif:
      return "Gif";
    case ImageFormat::Bmp:
      return "Bmp";
    case ImageFormat::Tiff:
      return "Tiff";
    case ImageFormat::Ico:
      return "Ico";
    case ImageFormat::Hdr:
      return "Hdr";
    case ImageFormat::Pnm:
      return "Pnm";
    case ImageFormat::Farbfeld:
      return "Farbfeld";
    case ImageFormat::Avif:
      return "Avif";
    case ImageFormat::Qoi:
      return "Qoi";
    case ImageFormat::Pcx:
      return "Pcx";
  }
  return "Unknown";
}

bool is_decoded_format(ImageFormat format) {
  switch (format) {
    case ImageFormat::Png:
    case ImageFormat::Jpeg:
    case ImageFormat::WebP:
    case ImageFormat::Tga:
    case ImageFormat::Dds:
    case ImageFormat::OpenExr:
      return true;
    default:
      return false;
  }
}

std::optional<ImageFormat> detect_format_by_content(std::span<const std::uint8_t> d) {
  using namespace std::string_view_literals;
  if (starts_with(d, "\x89PNG\r\n\x1a\n"sv)) return ImageFormat::Png;
  if (starts_with(d, "\xFF\xD8\xFF"sv)) return ImageFormat::Jpeg;
  if (d.size() >= 12 && starts_with(d, "RIFF"sv) && std::memcmp(d.data() + 8, "WEBP", 4) == 0) {
    return ImageFormat::WebP;
  }
  if (starts_with(d, "\x76\x2F\x31\x01"sv)) return ImageFormat::OpenExr;
  if (starts_with(d, "DDS "sv)) return ImageFormat::Dds;
  if (starts_with(d, "GIF87a"sv) || starts_with(d, "GIF89a"sv)) return ImageFormat::Gif;
  if (starts_with(d, "II*\0"sv) || starts_with(d, "MM\0*"sv) || starts_with(d, "II+\0"sv) ||
      starts_with(d, "MM\0+"sv)) {
    return ImageFormat::Tiff;
  }
  // Not 00 00 02 00 (cursors): an uncompressed true-colour TGA starts that way.
  if (starts_with(d, "\0\0\1\0"sv)) return ImageFormat::Ico;
  if (starts_with(d, "#?RADIANCE"sv) || starts_with(d, "#?RGBE"sv)) return ImageFormat::Hdr;
  if (starts_with(d, "farbfeld"sv)) return ImageFormat::Farbfeld;
  if (starts_with(d, "qoif"sv)) return ImageFormat::Qoi;
  if (d.size() >= 12 && std::memcmp(d.data() + 4, "ftyp", 4) == 0 &&
      (std::memcmp(d.data() + 8, "avif", 4) == 0 || std::memcmp(d.data() + 8, "avis", 4) == 0)) {
    return ImageFormat::Avif;
  }
  if (starts_with(d, "BM"sv)) return ImageFormat::Bmp;
  if (d.size() >= 2 && d[0] == 'P' && d[1] >= '1' && d[1] <= '7') return ImageFormat::Pnm;
  if (d.size() >= 3 && d[0] == 0x0A && (d[1] == 0 || (d[1] >= 2 && d[1] <= 5)) && d[2] == 1) {
    return ImageFormat::Pcx;
  }
  return std::nullopt;
}

std::optional<ImageFormat> format_from_extension(std::string_view extension) {
  for (const auto& entry : kExtensions) {
    if (ascii_equal_ignoring_case(entry.extension, extension)) return entry.format;
  }
  return std::nullopt;
}

std::string path_extension(const std::filesystem::path& path) {
  std::string ext = path.extension().native();
  if (!ext.empty() && ext.front() == '.') ext.erase(0, 1);
  return ext;
}

Result<ImageFormat> determine_format(std::span<const std::uint8_t> head,
                                     const std::filesystem::path& path) {
  if (auto by_content = detect_format_by_content(head)) return *by_content;
  std::string ext = path_extension(path);
  if (ext.empty()) return fail("The image format could not be determined");
  if (auto by_ext = format_from_extension(ext)) return *by_ext;
  return fail("The file extension " + ext + " was not recognized as an image format");
}

Failure format_not_supported(ImageFormat format) {
  return fail("The image format " + std::string(format_name(format)) + " is not supported");
}

}  // namespace morvane
