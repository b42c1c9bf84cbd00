// OpenEXR through OpenEXR 3, read from memory. Our own header scan tests the data window, tile
// size and channel list against the limits before the library makes any buffer; the pixels are
// then read in strips of 32-bit floats and converted into the output image. Every library
// exception becomes a Message here.

#include <Iex.h>
#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfIO.h>
#include <ImfInputFile.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "base/checked_size.hpp"
#include "base/limits.hpp"
#include "base/rounding.hpp"
#include "codecs/codec_decoders.hpp"

namespace morvane {

namespace {

constexpr std::uint32_t kExrMagic = 20000630;
constexpr std::uint32_t kFlagTiled = 0x200;
constexpr std::uint32_t kFlagDeep = 0x800;
constexpr std::uint32_t kMaxAttributes = 10000;
constexpr std::uint32_t kMaxAttributeRead = 1u << 20;
// The most scanlines one compressed block holds.
constexpr std::uint64_t kMaxLinesPerBlock = 256;
constexpr std::size_t kStripRows = 32;

Failure exr_failure(const std::string& text) {
  return fail("Failed to decode OpenEXR: " + text);
}

std::uint32_t le32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
         std::uint32_t{p[3]} << 24;
}

struct ExrLayout {
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::uint64_t channel_bytes = 0;  // bytes per pixel over every channel
  std::uint64_t tile_w = 0, tile_h = 0;
  bool tiled = false;
};

// Reads a null-terminated name at `pos` (at most 255 characters).
Result<std::string> read_name(ByteSource& source, std::uint64_t pos) {
  auto bytes = source.read_up_to(pos, 256);
  if (!bytes) return bytes.failure();
  auto end = std::find(bytes->begin(), bytes->end(), 0);
  if (end == bytes->end()) return exr_failure("truncated or invalid header");
  return std::string(bytes->begin(), end);
}

Result<ExrLayout> scan_exr_header(ByteSource& source) {
  auto head = source.read_up_to(0, 8);
  if (!head) return head.failure();
  if (head->size() < 8 || le32(head->data()) != kExrMagic)
    return exr_failure("not an OpenEXR file");
  std::uint32_t version = le32(head->data() + 4);
  if (version & kFlagDeep) return exr_failure("deep images are not supported");
  ExrLayout layout;
  layout.tiled = (version & kFlagTiled) != 0;
  bool have_window = false;
  std::uint64_t pos = 8;
  for (std::uint32_t count = 0;; ++count) {
    if (count > kMaxAttributes) return exr_failure("too many header attributes");
    auto name = read_name(source, pos);
    if (!name) return name.failure();
    pos += name->size() + 1;
    if (name->empty()) break;
    auto type = read_name(source, pos);
    if (!type) return type.failure();
    pos += type->size() + 1;
    auto size_bytes = source.read_up_to(pos, 4);
    if (!size_bytes) return size_bytes.failure();
    if (size_bytes->size() < 4) return exr_failure("truncated header");
    std::uint32_t size = le32(size_bytes->data());
    if (size > 0x7FFFFFFFu) return exr_failure("invalid attribute size");
    pos += 4;
    bool wanted = (*name == "dataWindow" && *type == "box2i") ||
                  (*name == "channels" && *type == "chlist") ||
                  (*name == "tiles" && *type == "tiledesc");
    if (wanted) {
      if (size > kMaxAttributeRead) return exr_failure("header attribute too large");
      auto value = source.read_up_to(pos, size);
      if (!value) return value.failure();
      if (value->size() < size) return exr_failure("truncated header");
      const std::uint8_t* v = value->data();
      if (*name == "dataWindow") {
        if (size < 16) return exr_failure("invalid data window");
        auto s = [&](int i) {
          return static_cast<std::int64_t>(static_cast<std::int32_t>(le32(v + 4 * i)));
        };
        layout.width = s(2) - s(0) + 1;
        layout.height = s(3) - s(1) + 1;
        have_window = true;
      } else if (*name == "tiles") {
        if (size < 8) return exr_failure("invalid tile description");
        layout.tile_w = le32(v);
        layout.tile_h = le32(v + 4);
      } else {
        // Entries: name, pixel type (int), pLinear and 3 reserved bytes, x and y sampling.
        std::size_t at = 0;
        while (at < size && v[at] != 0) {
          const std::uint8_t* end =
              static_cast<const std::uint8_t*>(std::memchr(v + at, 0, size - at));
          if (!end) return exr_failure("invalid channel list");
          at = static_cast<std::size_t>(end - v) + 1;
          if (at + 16 > size) return exr_failure("invalid channel list");
          std::uint32_t pixel_type = le32(v + at);
          layout.channel_bytes += pixel_type == 1 ? 2 : 4;
          at += 16;
        }
      }
    }
    pos += size;
  }
  if (!have_window) return exr_failure("missing data window");
  if (layout.width <= 0 || layout.height <= 0 || layout.width > 0xFFFFFFFFll ||
      layout.height > 0xFFFFFFFFll) {
    return exr_failure("invalid data window");
  }
  return layout;
}

// The decoder's buffers besides the output: one compressed block of scanlines, or one tile.
Status check_exr_memory(const ExrLayout& layout, const DecodeLimits& limits) {
  auto out = checked_mul3(static_cast<std::size_t>(layout.width),
                          static_cast<std::size_t>(layout.height), 4);
  std::optional<std::size_t> chunk =
      layout.tiled ? checked_mul3(layout.tile_w, layout.tile_h, layout.channel_bytes)
                   : checked_mul3(static_cast<std::size_t>(layout.width), kMaxLinesPerBlock,
                                  layout.channel_bytes);
  std::optional<std::size_t> total;
  if (out && chunk) total = checked_add(*out, checked_mul(*chunk, 2).value_or(SIZE_MAX));
  if (!total || *total > limits.max_alloc) return fail(limits::kMemoryExceeded);
  return {};
}

class MemoryStream final : public Imf::IStream {
 public:
  explicit MemoryStream(std::span<const std::uint8_t> data) : Imf::IStream("memory"), data_(data) {}

  bool read(char c[], int n) override {
    if (n < 0 || pos_ > data_.size() || static_cast<std::uint64_t>(n) > data_.size() - pos_) {
      throw Iex::InputExc("Unexpected end of file.");
    }
    std::memcpy(c, data_.data() + pos_, static_cast<std::size_t>(n));
    pos_ += static_cast<std::uint64_t>(n);
    return pos_ < data_.size();
  }
  std::uint64_t tellg() override { return pos_; }
  void seekg(std::uint64_t pos) override { pos_ = pos; }

 private:
  std::span<const std::uint8_t> data_;
  std::uint64_t pos_ = 0;
};

std::uint8_t float_to_u8(float v) {
  return to_u8(clamp_double(v, 0.0, 1.0) * 255.0);
}

}  // namespace

Result<ImageHeader> read_exr_header(ByteSource& source) {
  auto layout = scan_exr_header(source);
  if (!layout) return layout.failure();
  return ImageHeader{static_cast<std::uint32_t>(layout->width),
                     static_cast<std::uint32_t>(layout->height)};
}

Result<Rgba8Image> decode_exr(std::span<const std::uint8_t> data, const DecodeLimits& limits) {
  MemorySource header_source(data);
  auto layout = scan_exr_header(header_source);
  if (!layout) return layout.failure();
  if (auto st = check_decode_limits(layout->width, layout->height, 4, limits); !st) {
    return st.failure();
  }
  if (auto st = check_exr_memory(*layout, limits); !st) return st.failure();
  auto image = prepare_decode_target(layout->width, layout->height, 4, limits);
  if (!image) return image.failure();

  try {
    MemoryStream stream(data);
    Imf::InputFile file(stream, 0);
    const Imath::Box2i window = file.header().dataWindow();
    if (std::int64_t{window.max.x} - window.min.x + 1 != layout->width ||
        std::int64_t{window.max.y} - window.min.y + 1 != layout->height) {
      return exr_failure("inconsistent data window");
    }
    const Imf::ChannelList& channels = file.header().channels();
    bool has_rgb =
        channels.findChannel("R") || channels.findChannel("G") || channels.findChannel("B");
    bool grey = !has_rgb && channels.findChannel("Y") != nullptr;

    const std::size_t width = image->width;
    const std::size_t pixel = 4 * sizeof(float);
    std::vector<float> strip(width * 4 * kStripRows);
    for (std::int64_t y0 = window.min.y; y0 <= window.max.y;
         y0 += static_cast<std::int64_t>(kStripRows)) {
      std::int64_t y1 = std::min<std::int64_t>(y0 + kStripRows - 1, window.max.y);
      std::int64_t rows = y1 - y0 + 1;
      Imath::V2i origin(window.min.x, static_cast<int>(y0));
      auto slice = [&](int channel, double fill) {
        return Imf::Slice::Make(Imf::FLOAT, strip.data() + channel, origin,
                                static_cast<std::int64_t>(width), rows, pixel, width * pixel, 1, 1,
                                fill);
      };
      Imf::FrameBuffer frame;
      if (grey) {
        frame.insert("Y", slice(0, 0.0));
      } else {
        frame.insert("R", slice(0, 0.0));
        frame.insert("G", slice(1, 0.0));
        frame.insert("B", slice(2, 0.0));
      }
      frame.insert("A", slice(3, 1.0));
      file.setFrameBuffer(frame);
      file.readPixels(static_cast<int>(y0), static_cast<int>(y1));

      for (std::int64_t r = 0; r < rows; ++r) {
        const float* src = strip.data() + static_cast<std::size_t>(r) * width * 4;
        std::uint8_t* dst = image->row(static_cast<std::uint32_t>(y0 - window.min.y + r));
        for (std::size_t x = 0; x < width; ++x, src += 4, dst += 4) {
          dst[0] = float_to_u8(src[0]);
          dst[1] = float_to_u8(grey ? src[0] : src[1]);
          dst[2] = float_to_u8(grey ? src[0] : src[2]);
          dst[3] = float_to_u8(src[3]);
        }
      }
    }
  } catch (const std::exception& e) {
    return exr_failure(e.what());
  } catch (...) {
    return exr_failure("unknown error");
  }
  return image;
}

}  // namespace morvane
