#include "codecs/png_writer.hpp"

#include <gtest/gtest.h>
#include <spng.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "codecs/png_filter.hpp"
#include "support/address_space_cap.hpp"
#include "support/temp_dir.hpp"
#include "support/test_images.hpp"

namespace morvane {
namespace {

using testing::filled;
using testing::noise_image;
using testing::TempDir;

// Red and green run across and down, alpha fades across: smooth content that the Sub, Up,
// Average and Paeth filters all suit somewhere.
Rgba8Image smooth(std::uint32_t w, std::uint32_t h) {
  Rgba8Image img = Rgba8Image::uninitialized(w, h);
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      std::uint8_t* p = img.at(x, y);
      p[0] = static_cast<std::uint8_t>(x * 3 + y);
      p[1] = static_cast<std::uint8_t>(y * 5 + (x / 7));
      p[2] = static_cast<std::uint8_t>((x * y) >> 4);
      p[3] = static_cast<std::uint8_t>(255 - x % 256);
    }
  }
  return img;
}

struct SpngDeleter {
  void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};

// Decodes with libspng, which checks every chunk's CRC and the stream's Adler-32.
Rgba8Image decode(const Bytes& png) {
  std::unique_ptr<spng_ctx, SpngDeleter> ctx(spng_ctx_new(0));
  EXPECT_EQ(spng_set_png_buffer(ctx.get(), png.data(), png.size()), 0);
  spng_ihdr ihdr{};
  EXPECT_EQ(spng_get_ihdr(ctx.get(), &ihdr), 0);
  EXPECT_EQ(ihdr.bit_depth, 8);
  EXPECT_EQ(ihdr.color_type, SPNG_COLOR_TYPE_TRUECOLOR_ALPHA);
  EXPECT_EQ(ihdr.interlace_method, 0);
  Rgba8Image out = Rgba8Image::blank(ihdr.width, ihdr.height);
  EXPECT_EQ(spng_decode_image(ctx.get(), out.pixels.data(), out.pixels.size(), SPNG_FMT_RGBA8, 0),
            0);
  return out;
}

// pngcheck's verdict on the file: empty when it finds nothing wrong, else what it printed.
std::string pngcheck(const Bytes& png, const TempDir& dir) {
  const auto path = dir / "checked.png";
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  const std::string command = "pngcheck -q '" + path.string() + "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return "pngcheck could not be started";
  std::string said;
  char buf[256];
  while (std::fgets(buf, sizeof buf, pipe) != nullptr) said += buf;
  const int status = pclose(pipe);
  if (status != 0 && said.empty()) said = "pngcheck failed, status " + std::to_string(status);
  return status == 0 ? "" : said;
}

TEST(PngWriter, RoundTrips) {
  struct Size {
    const char* what;
    std::uint32_t w, h, stripes;
  };
  const Size sizes[] = {
      {"1 x 1", 1, 1, 0},
      {"odd sides", 3, 5, 0},
      {"one row", 1001, 1, 0},
      {"one column", 1, 700, 0},
      {"more stripes than rows", 257, 3, 8},
      {"height not a multiple of the stripe height", 33, 10, 3},
      {"stripes of a single row", 17, 9, 9},
      {"narrow rows, thousands to a stripe", 2, 40000, 7},
      {"several stripes chosen by size", 700, 600, 0},
  };
  struct Content {
    const char* what;
    Rgba8Image (*make)(std::uint32_t, std::uint32_t);
  };
  const Content contents[] = {
      {"transparent", [](std::uint32_t w, std::uint32_t h) { return Rgba8Image::blank(w, h); }},
      {"opaque", [](std::uint32_t w, std::uint32_t h) { return filled(w, h, 30, 140, 220, 255); }},
      {"noise", [](std::uint32_t w, std::uint32_t h) { return noise_image(w, h, w * 31 + h); }},
      {"smooth", smooth},
      {"noise above, one colour below (stripes of both coders)",
       [](std::uint32_t w, std::uint32_t h) {
         Rgba8Image img = noise_image(w, h, w + h);
         for (std::uint32_t y = h / 2; y < h; ++y) {
           for (std::uint32_t x = 0; x < w; ++x) std::fill_n(img.at(x, y), 4, std::uint8_t{90});
         }
         return img;
       }},
  };
  TempDir dir("png-writer");
  for (const Size& s : sizes) {
    for (const Content& c : contents) {
      SCOPED_TRACE(std::string(s.what) + ", " + c.what);
      const Rgba8Image img = c.make(s.w, s.h);
      auto png = write_png(img, WorkerPool::shared(), {s.stripes});
      ASSERT_TRUE(png.ok()) << png.error();
      const Rgba8Image back = decode(*png);
      ASSERT_EQ(back.width, s.w);
      ASSERT_EQ(back.height, s.h);
      EXPECT_TRUE(back.pixels == img.pixels);
      EXPECT_EQ(pngcheck(*png, dir), "");
    }
  }
}

TEST(PngWriter, RoundTripsA4096Texture) {
  TempDir dir("png-writer");
  for (const Rgba8Image& img : {noise_image(4096, 4096, 7), smooth(4096, 4096)}) {
    auto png = write_png(img, WorkerPool::shared());
    ASSERT_TRUE(png.ok()) << png.error();
    EXPECT_TRUE(decode(*png).pixels == img.pixels);
    EXPECT_EQ(pngcheck(*png, dir), "");
  }
}

TEST(PngWriter, SameBytesWhateverTheNumberOfThreads) {
  const Rgba8Image images[] = {noise_image(700, 600, 3), smooth(900, 900)};
  for (const Rgba8Image& img : images) {
    for (std::uint32_t stripes : {0u, 50u}) {
      WorkerPool one_thread(0);
      auto want = write_png(img, one_thread, {stripes});
      ASSERT_TRUE(want.ok());
      for (std::size_t threads : {1u, 3u, 7u}) {
        WorkerPool pool(threads);
        auto got = write_png(img, pool, {stripes});
        ASSERT_TRUE(got.ok());
        EXPECT_TRUE(*got == *want) << threads << " threads, " << stripes << " stripes";
      }
      auto shared = write_png(img, WorkerPool::shared(), {stripes});
      EXPECT_TRUE(*shared == *want);
    }
  }
}

TEST(PngWriter, RefusesAnEmptySide) {
  Rgba8Image wide;
  wide.width = 3;
  auto got = write_png(wide, WorkerPool::shared());
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error(), "invalid image height");
  Rgba8Image tall;
  tall.height = 3;
  got = write_png(tall, WorkerPool::shared());
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error(), "invalid image width");
}

// Writes `img` with the address space capped `headroom` bytes above what the process holds, and
// ends the process with 0 when the writer answered "Memory limit exceeded".
[[noreturn]] void write_under_cap(const Rgba8Image& img, std::size_t headroom) {
  WorkerPool caller_only(0);
  morvane::testing::cap_address_space(headroom);
  auto png = write_png(img, caller_only);
  std::_Exit(!png.ok() && png.error() == "Memory limit exceeded" ? 0 : 1);
}

// Out of memory part way, the writer answers "Memory limit exceeded" instead of ending the
// process. The cap is set in a child process of its own, with a pool of only the calling thread.
TEST(PngWriterDeathTest, RunningOutOfMemoryIsAMessage) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "the address sanitizer ends the process when its own allocations fail";
#endif
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const Rgba8Image img = noise_image(2048, 2048, 11);
  for (const std::size_t headroom : {std::size_t{1} << 20, std::size_t{6} << 20}) {
    EXPECT_EXIT(write_under_cap(img, headroom), ::testing::ExitedWithCode(0), "")
        << headroom << " bytes of headroom";
  }
}

// Rows built so that one filter predicts them exactly: that filter wins, and the lower type wins
// a tie (a row of zeros costs nothing unfiltered and nothing as Up either).
TEST(PngRowFilter, ChoosesTheFilterWithTheSmallestSum) {
  constexpr std::size_t kBytes = 64 * 4;
  using Row = std::vector<std::uint8_t>;
  // A row with little horizontal order, and a ramp.
  Row scrambled(kBytes);
  for (std::size_t i = 0; i < kBytes; ++i)
    scrambled[i] = static_cast<std::uint8_t>(i * i * 7 + i * 13);
  Row ramp(kBytes);
  for (std::size_t i = 0; i < kBytes; ++i) ramp[i] = static_cast<std::uint8_t>(i / 4 * 10);
  // Each byte the average of its left neighbour and the byte above.
  Row average(kBytes);
  for (std::size_t i = 0; i < kBytes; ++i) {
    const int left = i < 4 ? 0 : average[i - 4];
    average[i] = static_cast<std::uint8_t>((left + ramp[i]) >> 1);
  }
  // Each byte the Paeth prediction from its neighbours, off by -1, 0 or +1 in turn (exact
  // predictions would soon settle on the byte above, which Up predicts as well).
  Row paeth(kBytes);
  for (std::size_t i = 0; i < kBytes; ++i) {
    const int a = i < 4 ? 0 : paeth[i - 4], b = scrambled[i], c = i < 4 ? 0 : scrambled[i - 4];
    const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
    const int predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
    paeth[i] = static_cast<std::uint8_t>(predicted + static_cast<int>(i % 3) - 1);
  }
  struct Case {
    const char* what;
    Row above;  // empty: the first row of the image
    Row row;
    PngFilter want;
  };
  const Case cases[] = {
      {"zeros", {}, Row(kBytes, 0), PngFilter::None},
      {"zeros under zeros", Row(kBytes, 0), Row(kBytes, 0), PngFilter::None},
      {"ramp across", {}, ramp, PngFilter::Sub},
      {"same as above", scrambled, scrambled, PngFilter::Up},
      {"average of left and above", ramp, average, PngFilter::Average},
      {"near the Paeth prediction", scrambled, paeth, PngFilter::Paeth},
  };
  PngRowFilter filter(kBytes);
  for (const Case& c : cases) {
    Row out(kBytes + 1);
    EXPECT_EQ(filter.filter_row(c.row, c.above, out.data()), c.want) << c.what;
    EXPECT_EQ(out[0], static_cast<std::uint8_t>(c.want)) << c.what;
  }
}

}  // namespace
}  // namespace morvane
