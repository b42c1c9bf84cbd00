#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfIO.h>
#include <ImfOutputFile.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <new>
#include <vector>

#include "base/limits.hpp"
#include "codecs/encoders.hpp"

namespace morvane {

namespace {

// An OpenEXR output stream into memory. The library seeks back to fill in its offset table, so
// writes may land before the end.
class MemoryOStream final : public Imf::OStream {
 public:
  explicit MemoryOStream(Bytes& out) : Imf::OStream("memory"), out_(out) {}

  void write(const char c[], int n) override {
    const std::size_t count = static_cast<std::size_t>(n);
    if (pos_ + count > out_.size()) out_.resize(pos_ + count);
    std::memcpy(out_.data() + pos_, c, count);
    pos_ += count;
  }
  std::uint64_t tellp() override { return pos_; }
  void seekp(std::uint64_t pos) override { pos_ = static_cast<std::size_t>(pos); }

 private:
  Bytes& out_;
  std::size_t pos_ = 0;
};

// Rows converted to float per step: a multiple of the 16-line blocks of the default compression,
// so the float copy stays small whatever the image's height.
constexpr std::uint32_t kChunkRows = 64;

const std::array<float, 256>& unit_floats() {
  static const std::array<float, 256> table = [] {
    std::array<float, 256> t{};
    for (int v = 0; v < 256; ++v) t[v] = static_cast<float>(v) / 255.0f;
    return t;
  }();
  return table;
}

void write_exr(const Rgba8Image& image, Bytes& out) {
  const int width = static_cast<int>(image.width);
  const int height = static_cast<int>(image.height);
  Imf::Header header(width, height);
  static constexpr const char* kChannels[4] = {"R", "G", "B", "A"};
  for (const char* name : kChannels) header.channels().insert(name, Imf::Channel(Imf::FLOAT));

  MemoryOStream stream(out);
  Imf::OutputFile file(stream, header, /*numThreads=*/0);

  const auto& to_float = unit_floats();
  const std::uint32_t rows = std::min(kChunkRows, image.height);
  std::vector<float> chunk(static_cast<std::size_t>(rows) * image.width * 4);
  const std::size_t x_stride = 4 * sizeof(float);
  const std::size_t y_stride = x_stride * image.width;

  for (std::uint32_t y0 = 0; y0 < image.height; y0 += rows) {
    const std::uint32_t n = std::min(rows, image.height - y0);
    const std::uint8_t* src = image.row(y0);
    const std::size_t samples = static_cast<std::size_t>(n) * image.width * 4;
    for (std::size_t i = 0; i < samples; ++i) chunk[i] = to_float[src[i]];

    Imf::FrameBuffer frame;
    for (int c = 0; c < 4; ++c) {
      frame.insert(kChannels[c], Imf::Slice::Make(Imf::FLOAT, chunk.data() + c,
                                                  IMATH_NAMESPACE::V2i(0, static_cast<int>(y0)),
                                                  width, static_cast<int>(n), x_stride, y_stride));
    }
    file.setFrameBuffer(frame);
    file.writePixels(static_cast<int>(n));
  }
}

}  // namespace

Result<Bytes> encode_exr(const Rgba8Image& image) {
  Bytes out;
  try {
    write_exr(image, out);
  } catch (const std::bad_alloc&) {
    return fail(limits::kMemoryExceeded);
  } catch (const std::exception& e) {
    return fail(e.what());
  } catch (...) {
    return fail("OpenEXR encoding failed");
  }
  return out;
}

}  // namespace morvane
