// PNG to JPEG with decoding and encoding overlapped, against the whole road it replaces: the
// image decoded by decode_png, then encoded by encode_jpeg. Same bytes, or the same failure, with
// and without the decoding thread.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/worker_pool.hpp"
#include "codecs/codec_decoders.hpp"
#include "codecs/encoders.hpp"
#include "codecs/jpeg_from_png.hpp"
#include "codecs/png_writer.hpp"
#include "image_fixtures.hpp"
#include "support/png_builder.hpp"
#include "support/test_images.hpp"

namespace morvane {
namespace {

using testing::PngBytes;
using testing::PngChunk;

std::string whole_road(const PngBytes& png, const DecodeLimits& limits, int quality, Bytes& jpeg) {
  auto image = decode_png(png, limits);
  if (!image) return "error: " + image.error();
  auto encoded = encode_jpeg(*image, quality);
  if (!encoded) return "error: " + encoded.error();
  jpeg = std::move(encoded).value();
  return std::to_string(image->width) + " x " + std::to_string(image->height);
}

// Expects jpeg_from_png to answer as the whole road, both ways; returns the whole road's answer.
std::string expect_as_whole_road(const PngBytes& png, int quality,
                                 const DecodeLimits& limits = kLoadLimits) {
  Bytes expected;
  const std::string answer = whole_road(png, limits, quality, expected);
  for (bool overlap : {true, false}) {
    SCOPED_TRACE(overlap ? "overlapped" : "one thread");
    auto made = jpeg_from_png(png, limits, quality, overlap);
    if (!made) {
      EXPECT_EQ("error: " + made.error(), answer);
      continue;
    }
    EXPECT_EQ(std::to_string(made->width) + " x " + std::to_string(made->height), answer);
    EXPECT_TRUE(made->jpeg == expected) << "the JPEG bytes differ";
  }
  return answer;
}

PngBytes to_bytes(const Bytes& b) {
  return PngBytes(b.begin(), b.end());
}

TEST(JpegFromPng, SameBytesAsTheWholeRoad) {
  using testing::photo_samples;
  // Wide enough for bands of 16 rows and tall enough to go round the ring several times.
  const std::uint32_t w = 4096, h = 150;
  const PngBytes big = photo_samples(w, h, 4, 1);
  const PngBytes keyed_samples = {1, 2, 3, 9, 9, 9, 1, 2, 3};
  PngBytes key;
  for (std::uint8_t v : {1, 2, 3}) {
    key.push_back(0);
    key.push_back(v);
  }
  const Rgba8Image noise = testing::noise_image(300, 200, 4);
  const struct {
    const char* what;
    PngBytes png;
  } cases[] = {
      {"RGBA, many bands", testing::simple_png(big, w, h, 4, {0, 1, 4}, 1)},
      {"RGB, many bands", testing::simple_png(photo_samples(w, h, 3, 2), w, h, 3, {2}, 1)},
      {"translucent noise, one band",
       testing::encode_png(PngBytes(noise.pixels.begin(), noise.pixels.end()), 300, 200, 4)},
      {"1 x 1", testing::encode_png({10, 20, 30, 40}, 1, 1, 4)},
      {"1 x 2000", testing::encode_png(photo_samples(1, 2000, 3, 6), 1, 2000, 3)},
      {"grey", testing::encode_png(photo_samples(33, 17, 1, 8), 33, 17, 1)},
      {"16-bit", testing::encode_png(photo_samples(33, 17, 8, 9), 33, 17, 4, 16)},
      {"interlaced", testing::encode_png(photo_samples(33, 17, 4, 10), 33, 17, 4, 8, true)},
      {"RGB with a colour key",
       testing::simple_png(keyed_samples, 3, 1, 3, {0}, 6, 0, {{"tRNS", key}})},
      {"our writer's stripes", to_bytes(*write_png(noise, WorkerPool::shared(), {3}))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (int quality : {90, 100}) {
      SCOPED_TRACE(quality);
      const std::string answer = expect_as_whole_road(c.png, quality);
      EXPECT_EQ(answer.rfind("error", 0), std::string::npos) << answer;
    }
  }
}

// Files that fail half way, or before: the whole road's message, and nothing made.
TEST(JpegFromPng, FailuresAreTheWholeRoads) {
  const std::uint32_t w = 2048, h = 100;  // bands of 32 rows
  const PngBytes samples = testing::photo_samples(w, h, 4, 3);
  const PngBytes rows = testing::filter_rows(samples, w, h, 4, {1, 4});
  const std::size_t row = w * 4 + 1;
  const PngChunk ihdr{"IHDR", testing::ihdr_data(w, h, 8, 6)};
  auto png_of = [&](const PngBytes& r, std::size_t piece = 8192) {
    std::vector<PngChunk> chunks{ihdr};
    for (auto& c : testing::idat_chunks(testing::zlib_stream(r, 1), piece)) chunks.push_back(c);
    chunks.push_back({"IEND", {}});
    return testing::assemble_png(chunks);
  };
  const PngBytes whole = png_of(rows);
  PngBytes filter5 = rows;
  filter5[70 * row] = 5;  // in the third band
  PngBytes bad_crc = whole;
  bad_crc[whole.size() / 2] ^= 1;  // inside an IDAT in the middle
  const PngBytes too_short(rows.begin(), rows.end() - 3 * row);

  const struct {
    const char* what;
    PngBytes png;
    DecodeLimits limits = kLoadLimits;
  } cases[] = {
      {"cut in the middle of the image data",
       PngBytes(whole.begin(), whole.begin() + whole.size() / 2)},
      {"a chunk's CRC wrong in the middle", bad_crc},
      {"filter type 5 in the third band", png_of(filter5)},
      {"three rows too few", png_of(too_short)},
      {"only IHDR and IEND", testing::assemble_png({ihdr, {"IEND", {}}})},
      {"over the side limit", whole, {1024, limits::kMaxDecodeAlloc}},
      {"over the memory limit", whole, {std::nullopt, std::uint64_t{w} * h * 4 - 1}},
      {"not a PNG", PngBytes(100, 7)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string answer = expect_as_whole_road(c.png, 90, c.limits);
    EXPECT_EQ(answer.rfind("error: ", 0), 0u) << answer;
  }
}

}  // namespace
}  // namespace morvane
