// TGA through stb_image, built here with only its TGA loader. The header is read with
// stbi_info_from_memory and checked before any pixels are decoded.

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_TGA
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_MAX_DIMENSIONS 16384
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

#include <climits>
#include <cstring>
#include <memory>
#include <string>

#include "codecs/codec_decoders.hpp"

namespace morvane {

namespace {

struct StbFree {
  void operator()(stbi_uc* p) const { stbi_image_free(p); }
};

Failure tga_failure() {
  const char* reason = stbi_failure_reason();
  return fail(std::string("Failed to decode TGA: ") + (reason ? reason : "damaged data"));
}

// The header's size without the side limit that stb builds in (so the probe sees it too).
Result<ImageHeader> tga_header_size(std::span<const std::uint8_t> data) {
  if (data.size() < 18) return fail("Failed to decode TGA: truncated header");
  std::uint8_t type = data[2];
  bool known = type == 1 || type == 2 || type == 3 || type == 9 || type == 10 || type == 11;
  if (!known) return fail("Failed to decode TGA: unsupported image type");
  ImageHeader h{std::uint32_t{data[12]} | std::uint32_t{data[13]} << 8,
                std::uint32_t{data[14]} | std::uint32_t{data[15]} << 8};
  if (h.width == 0 || h.height == 0) return fail("Failed to decode TGA: empty image");
  return h;
}

// The file must hold the header, the ID field, the colour map and every pixel: stb_image ignores
// a short read and would hand back whatever the heap held (uncompressed types 1, 2 and 3), or
// decode a whole image of zeros from a few bytes (run-length types 9, 10 and 11, whose packets
// give at most 128 pixels for one count byte and one pixel value).
bool pixel_data_missing(std::span<const std::uint8_t> data, const ImageHeader& size) {
  std::uint8_t type = data[2];
  std::uint64_t id_bytes = data[0];
  std::uint64_t map_bytes = 0;
  if (data[1] == 1) {
    std::uint64_t entries = std::uint64_t{data[5]} | std::uint64_t{data[6]} << 8;
    map_bytes = entries * ((data[7] + 7u) / 8u);
  }
  const std::uint64_t pixels = std::uint64_t{size.width} * size.height;
  const std::uint64_t pixel_size = (data[16] + 7u) / 8u;
  const std::uint64_t least_pixel_bytes =
      type >= 9 ? (pixels + 127) / 128 * (1 + pixel_size) : pixels * pixel_size;
  return data.size() < 18 + id_bytes + map_bytes + least_pixel_bytes;
}

}  // namespace

Result<ImageHeader> read_tga_header(ByteSource& source) {
  auto head = source.read_up_to(0, 18);
  if (!head) return head.failure();
  return tga_header_size(*head);
}

Result<Rgba8Image> decode_tga(std::span<const std::uint8_t> data, const DecodeLimits& limits) {
  auto size = tga_header_size(data);
  if (!size) return size.failure();
  if (data.size() > INT_MAX) return fail("Failed to decode TGA: data too large");
  int len = static_cast<int>(data.size());
  if (auto st = check_decode_limits(size->width, size->height, 4, limits); !st) {
    return st.failure();
  }
  if (pixel_data_missing(data, *size)) {
    return fail("Failed to decode TGA: the file ends before its last pixel");
  }
  int w = 0, h = 0, comp = 0;
  if (!stbi_info_from_memory(data.data(), len, &w, &h, &comp)) return tga_failure();
  auto image = prepare_decode_target(size->width, size->height, 4, limits);
  if (!image) return image.failure();
  std::unique_ptr<stbi_uc, StbFree> pixels(
      stbi_load_from_memory(data.data(), len, &w, &h, &comp, 4));
  if (!pixels) return tga_failure();
  if (static_cast<std::uint32_t>(w) != image->width ||
      static_cast<std::uint32_t>(h) != image->height) {
    return fail("Failed to decode TGA: inconsistent size");
  }
  std::memcpy(image->pixels.data(), pixels.get(), image->pixels.size());
  return image;
}

}  // namespace morvane
