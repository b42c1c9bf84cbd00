#include "codecs/load_image.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#include "base/ascii_case.hpp"
#include "base/file_descriptor.hpp"
#include "base/file_read.hpp"
#include "base/limits.hpp"
#include "base/os_error.hpp"
#include "base/path_nul.hpp"
#include "codecs/byte_source.hpp"
#include "codecs/codec_decoders.hpp"
#include "codecs/dds_read.hpp"
#include "codecs/image_format.hpp"
#include "codecs/svg/svg_load.hpp"
#include "image/dimensions.hpp"

namespace morvane {

namespace {

// Opening a FIFO or a terminal for reading can wait for ever; such inputs are refused.
bool may_block_on_read(mode_t mode) {
  return S_ISFIFO(mode) || S_ISCHR(mode);
}

constexpr const char* kNotRegular = "Input is not a regular file or folder";

// The extension is SVG when it is exactly "svg" in any letter case.
bool has_svg_extension(const std::filesystem::path& path) {
  return ascii_equal_ignoring_case(path_extension(path), "svg");
}

Result<PixelBuffer> read_unchecked(const std::filesystem::path& path) {
  if (has_nul(path)) return fail(kNulInPath);
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return fail(os_error_text(errno));
  if (S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) > limits::kMaxInputBytes) {
    return fail(limits::kInputTooLarge);
  }
  if (may_block_on_read(st.st_mode)) return fail(kNotRegular);
  return read_whole_file_as<PixelBuffer>(path, limits::kMaxInputBytes, limits::kInputTooLarge);
}

Result<Rgba8Image> decode_unchecked(std::span<const std::uint8_t> bytes,
                                    const std::filesystem::path& path) {
  if (has_svg_extension(path)) return load_svg(bytes);
  if (is_uncompressed_dds(bytes)) return read_uncompressed_dds(bytes);
  return decode_with_codecs(bytes, path, kLoadLimits);
}

}  // namespace

Result<PixelBuffer> read_image_file(const std::filesystem::path& path) {
  try {
    return read_unchecked(path);
  } catch (const std::bad_alloc&) {
    return fail(limits::kMemoryExceeded);
  }
}

Result<Rgba8Image> decode_image_file(std::span<const std::uint8_t> bytes,
                                     const std::filesystem::path& path) {
  try {
    return decode_unchecked(bytes, path);
  } catch (const std::bad_alloc&) {
    return fail(limits::kMemoryExceeded);
  }
}

Result<Rgba8Image> load_image(const std::filesystem::path& path) {
  auto data = read_image_file(path);
  if (!data) return data.failure();
  return decode_image_file(*data, path);
}

bool decodes_as_png(std::span<const std::uint8_t> bytes, const std::filesystem::path& path) {
  if (has_svg_extension(path) || is_uncompressed_dds(bytes)) return false;
  auto format = determine_format(bytes.first(std::min<std::size_t>(bytes.size(), 64)), path);
  return format && *format == ImageFormat::Png;
}

Result<std::pair<std::uint32_t, std::uint32_t>> probe_image_dimensions(
    const std::filesystem::path& path) {
  if (has_nul(path)) return fail(kNulInPath);
  // Non-blocking, so that a FIFO cannot hold the open; the flag is cleared before reading.
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!file.is_open()) return fail(os_error_text(errno));
  const int fd = file.get();
  struct stat st {};
  if (::fstat(fd, &st) != 0) return fail(os_error_text(errno));
  if (may_block_on_read(st.st_mode)) return fail(kNotRegular);
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);

  FileSource source(fd);
  auto head = source.read_up_to(0, 64);
  if (!head) return head.failure();
  auto format = determine_format(*head, path);
  if (!format) return format.failure();
  auto header = read_image_header(*format, source);
  if (!header) return header.failure();
  if (auto st_dims = check_dimensions(header->width, header->height); !st_dims) {
    return st_dims.failure();
  }
  return std::pair{header->width, header->height};
}

DdsMasks read_dds_masks(std::span<const std::uint8_t> dds) {
  auto u32 = [&](std::size_t at) {
    return std::uint32_t{dds[at]} | std::uint32_t{dds[at + 1]} << 8 |
           std::uint32_t{dds[at + 2]} << 16 | std::uint32_t{dds[at + 3]} << 24;
  };
  return {u32(92), u32(96), u32(100), u32(104)};
}

}  // namespace morvane
