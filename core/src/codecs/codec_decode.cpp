#include "codecs/codec_decoders.hpp"

namespace morvane {

Result<ImageHeader> read_image_header(ImageFormat format, ByteSource& source) {
  switch (format) {
    case ImageFormat::Png:
      return read_png_header(source);
    case ImageFormat::Jpeg:
      return read_jpeg_header(source);
    case ImageFormat::WebP:
      return read_webp_header(source);
    case ImageFormat::Tga:
      return read_tga_header(source);
    case ImageFormat::Dds:
      return read_dds_header(source);
    case ImageFormat::OpenExr:
      return read_exr_header(source);
    default:
      return format_not_supported(format);
  }
}

Result<Rgba8Image> decode_with_codecs(std::span<const std::uint8_t> data,
                                      const std::filesystem::path& path,
                                      const DecodeLimits& limits) {
  auto format = determine_format(data.first(std::min<std::size_t>(data.size(), 64)), path);
  if (!format) return format.failure();
  switch (*format) {
    case ImageFormat::Png:
      return decode_png(data, limits);
    case ImageFormat::Jpeg:
      return decode_jpeg(data, limits);
    case ImageFormat::WebP:
      return decode_webp(data, limits);
    case ImageFormat::Tga:
      return decode_tga(data, limits);
    case ImageFormat::Dds:
      return decode_dds_blocks(data, limits);
    case ImageFormat::OpenExr:
      return decode_exr(data, limits);
    default:
      return format_not_supported(*format);
  }
}

}  // namespace morvane
