#include <OpenEXR/openexr.h>
#include <gtest/gtest.h>
#include <spng.h>
#include <turbojpeg.h>
#include <unistd.h>
#include <webp/decode.h>
#include <webp/encode.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <string>

#include "codecs/encode_image.hpp"
#include "codecs/encoders.hpp"
#include "codecs/load_image.hpp"
#include "support/temp_dir.hpp"
#include "support/test_images.hpp"

namespace morvane {
namespace {

using testing::Alpha;
using testing::filled;
using testing::graded;

namespace fs = std::filesystem;

// A small image with every channel varying, alpha from `min_alpha` up.
Rgba8Image gradient(std::uint32_t w, std::uint32_t h, std::uint8_t min_alpha = 0) {
  Rgba8Image img = Rgba8Image::uninitialized(w, h);
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      std::uint8_t* p = img.at(x, y);
      p[0] = static_cast<std::uint8_t>(x * 7 + y * 3);
      p[1] = static_cast<std::uint8_t>(x * 13 ^ y * 29);
      p[2] = static_cast<std::uint8_t>(255 - x * 5);
      p[3] = static_cast<std::uint8_t>(std::max<int>(min_alpha, (x * 31 + y * 17) & 0xFF));
    }
  }
  return img;
}

Bytes encode_ok(const Rgba8Image& img, std::string_view format,
                const Json& options = Json::object()) {
  auto r = encode_image(img, format, options);
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error());
  return r.ok() ? std::move(r).value() : Bytes{};
}

// TurboJPEG's own encoding of the image composited over white: RGB, 4:2:0, no flags.
Bytes reference_jpeg(const Rgba8Image& img, int quality) {
  std::vector<std::uint8_t> rgb;
  for (std::size_t i = 0; i < img.pixels.size(); i += 4) {
    for (int c = 0; c < 3; ++c)
      rgb.push_back(composite_over_white(img.pixels[i + c], img.pixels[i + 3]));
  }
  tjhandle h = tjInitCompress();
  unsigned char* buf = nullptr;
  unsigned long size = 0;
  EXPECT_EQ(tjCompress2(h, rgb.data(), img.width, 0, img.height, TJPF_RGB, &buf, &size, TJSAMP_420,
                        quality, 0),
            0);
  Bytes out(buf, buf + size);
  tjFree(buf);
  tjDestroy(h);
  return out;
}

std::vector<std::uint8_t> decode_jpeg_rgb(const Bytes& jpeg, int& w, int& h) {
  tjhandle d = tjInitDecompress();
  int subsamp = 0, colorspace = 0;
  EXPECT_EQ(tjDecompressHeader3(d, jpeg.data(), jpeg.size(), &w, &h, &subsamp, &colorspace), 0);
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w) * h * 3);
  EXPECT_EQ(tjDecompress2(d, jpeg.data(), jpeg.size(), rgb.data(), w, 0, h, TJPF_RGB, 0), 0);
  tjDestroy(d);
  return rgb;
}

std::string fourcc_at(const Bytes& b, std::size_t offset) {
  return b.size() >= offset + 4 ? std::string(b.begin() + offset, b.begin() + offset + 4) : "";
}

bool contains(const Bytes& b, std::string_view needle) {
  return std::search(b.begin(), b.end(), needle.begin(), needle.end()) != b.end();
}

std::uint32_t u32_at(const Bytes& b, std::size_t offset) {
  return b[offset] | b[offset + 1] << 8 | b[offset + 2] << 16 | std::uint32_t{b[offset + 3]} << 24;
}

TEST(EncodeImage, UnsupportedFormatsAreNamedUnchanged) {
  const Rgba8Image img = gradient(2, 2);
  for (const char* format : {"PNG", "jpg ", "tif", "tga", "JPEG", "", " png", "webp\n"}) {
    auto r = encode_image(img, format, Json::object());
    ASSERT_FALSE(r.ok()) << format;
    EXPECT_EQ(r.error(), std::string("Unsupported output format: ") + format);
  }
}

TEST(EncodeImage, QualityOptionSetsTheJpegQuality) {
  struct Case {
    Json options;
    int quality;
  };
  const Case cases[] = {
      {Json::object(), 90},
      {Json{{"quality", "0.5"}}, 90},
      {Json{{"quality", nullptr}}, 90},
      {Json{{"quality", true}}, 90},
      {Json{{"quality", std::numeric_limits<double>::infinity()}}, 90},
      {Json{{"quality", 0}}, 1},
      {Json{{"quality", -3}}, 1},
      {Json{{"quality", 2.5}}, 100},
      {Json{{"quality", 0.125}}, 13},
      {Json{{"quality", 0.5}}, 50},
      {Json{{"quality", 1}}, 100},
  };
  // Opaque, so compositing leaves the colours alone and the library can encode the same input.
  const Rgba8Image img = gradient(24, 16, 255);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options.dump());
    EXPECT_EQ(encode_ok(img, "jpg", c.options), reference_jpeg(img, c.quality));
  }
  EXPECT_EQ(encode_ok(img, "jpeg"), encode_ok(img, "jpg"));
}

// Our encoder drives libjpeg itself, a band of rows at a time, and must give TurboJPEG's bytes:
// odd sides (partial MCUs and bands), translucent and opaque pixels, both DCTs (fast below 96).
TEST(EncodeImage, JpegBytesAreTurboJpegs) {
  const Rgba8Image sizes[] = {gradient(1, 1), gradient(17, 9), gradient(33, 65),
                              gradient(300, 41, 255), testing::noise_image(64, 49, 5)};
  for (const Rgba8Image& img : sizes) {
    for (int quality : {1, 50, 90, 95, 96, 100}) {
      SCOPED_TRACE(std::to_string(img.width) + " x " + std::to_string(img.height) + ", quality " +
                   std::to_string(quality));
      auto ours = encode_jpeg(img, quality);
      ASSERT_TRUE(ours.ok()) << ours.error();
      EXPECT_TRUE(*ours == reference_jpeg(img, quality));
    }
  }
}

TEST(EncodeImage, JpegCompositesOverWhite) {
  struct Case {
    std::uint8_t rgba[4];
    std::uint8_t expected;  // every channel
  };
  const Case cases[] = {
      {{255, 0, 0, 0}, 255},       // transparent becomes white
      {{0, 0, 0, 128}, 127},       // 0.50196 x 0 + 0.49804 x 255 = 127.0
      {{0, 0, 0, 255}, 0},         // opaque keeps its colour
      {{100, 100, 100, 51}, 224},  // 100 x 0.2 + 0.8 x 255 = 224
  };
  for (const auto& c : cases) {
    for (int ch = 0; ch < 3; ++ch) {
      EXPECT_EQ(composite_over_white(c.rgba[ch], c.rgba[3]), c.expected);
    }
    // A flat 16 x 16 block at quality 100 decodes to the composited colour.
    int w = 0, h = 0;
    auto rgb = decode_jpeg_rgb(encode_ok(filled(16, 16, c.rgba[0], c.rgba[1], c.rgba[2], c.rgba[3]),
                                         "jpg", Json{{"quality", 1.0}}),
                               w, h);
    ASSERT_EQ(w, 16);
    ASSERT_EQ(h, 16);
    for (std::uint8_t v : rgb) EXPECT_NEAR(v, c.expected, 1);
  }
}

TEST(EncodeImage, PngRoundTripsThroughLibspng) {
  const Rgba8Image img = gradient(37, 11);
  const Bytes png = encode_ok(img, "png");
  spng_ctx* ctx = spng_ctx_new(0);
  ASSERT_EQ(spng_set_png_buffer(ctx, png.data(), png.size()), 0);
  spng_ihdr ihdr{};
  ASSERT_EQ(spng_get_ihdr(ctx, &ihdr), 0);
  EXPECT_EQ(ihdr.width, 37u);
  EXPECT_EQ(ihdr.height, 11u);
  EXPECT_EQ(ihdr.bit_depth, 8);
  EXPECT_EQ(ihdr.color_type, SPNG_COLOR_TYPE_TRUECOLOR_ALPHA);
  std::vector<std::uint8_t> out(img.pixels.size());
  ASSERT_EQ(spng_decode_image(ctx, out.data(), out.size(), SPNG_FMT_RGBA8, 0), 0);
  spng_ctx_free(ctx);
  EXPECT_TRUE(std::equal(out.begin(), out.end(), img.pixels.begin()));
}

TEST(EncodeImage, WebpSideLimit) {
  EXPECT_TRUE(check_webp_size(16383, 16383).ok());
  for (auto [w, h] : {std::pair{16384u, 1u}, std::pair{1u, 16384u}}) {
    ASSERT_FALSE(check_webp_size(w, h).ok());
    EXPECT_EQ(check_webp_size(w, h).error(), "WebP output is limited to 16383 pixels per side");
  }
  auto r = encode_image(Rgba8Image::blank(16384, 1), "webp", Json::object());
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "WebP output is limited to 16383 pixels per side");
}

TEST(EncodeImage, WebpIsLosslessUnlessLossyIsJsonTrue) {
  // Alpha stays above 0: lossless WebP may change the colour under fully transparent pixels.
  const Rgba8Image img = gradient(33, 17, 1);
  const Bytes lossless = encode_ok(img, "webp");
  EXPECT_EQ(fourcc_at(lossless, 0), "RIFF");
  EXPECT_EQ(fourcc_at(lossless, 12), "VP8L");
  int w = 0, h = 0;
  std::unique_ptr<std::uint8_t, decltype(&WebPFree)> decoded(
      WebPDecodeRGBA(lossless.data(), lossless.size(), &w, &h), WebPFree);
  ASSERT_TRUE(decoded);
  ASSERT_EQ(w, 33);
  ASSERT_EQ(h, 17);
  EXPECT_EQ(std::memcmp(decoded.get(), img.pixels.data(), img.pixels.size()), 0);

  for (const Json& v : {Json("true"), Json(1), Json(nullptr), Json(false)}) {
    EXPECT_EQ(encode_ok(img, "webp", Json{{"webp_lossy", v}}), lossless) << v.dump();
  }

  const Bytes lossy = encode_ok(img, "webp", Json{{"webp_lossy", true}});
  EXPECT_EQ(fourcc_at(lossy, 12), "VP8X");
  EXPECT_TRUE(contains(lossy, "ALPH"));
  EXPECT_TRUE(contains(lossy, "VP8 "));
  EXPECT_FALSE(contains(lossy, "VP8L"));
}

TEST(EncodeImage, LossyWebpUsesTheQualityOption) {
  const Rgba8Image img = gradient(64, 48, 255);
  auto reference = [&](float q) {
    std::uint8_t* out = nullptr;
    const std::size_t n = WebPEncodeRGBA(img.pixels.data(), 64, 48, 64 * 4, q, &out);
    Bytes b(out, out + n);
    WebPFree(out);
    return b;
  };
  struct Case {
    Json quality;
    float expected;
  };
  const Case cases[] = {{nullptr, 90.0f}, {0.125, 12.5f}, {0.0, 1.0f}, {7, 100.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.quality.dump());
    Json options{{"webp_lossy", true}};
    if (!c.quality.is_null()) options["quality"] = c.quality;
    EXPECT_EQ(encode_ok(img, "webp", options), reference(c.expected));
  }
}

// The bytes libwebp makes on one thread from the whole image imported as ARGB words, with the
// encoder's settings: the default preset; lossless at effort 75 with alpha stored as it is, or
// lossy at `quality` with alpha compressed.
Bytes one_thread_webp(const Rgba8Image& img, bool lossy, float quality) {
  WebPConfig config;
  EXPECT_TRUE(WebPConfigInit(&config));
  config.lossless = lossy ? 0 : 1;
  config.quality = lossy ? quality : 75.0f;
  config.alpha_compression = lossy ? 1 : 0;
  config.thread_level = 0;
  WebPPicture picture;
  EXPECT_TRUE(WebPPictureInit(&picture));
  picture.use_argb = 1;
  picture.width = static_cast<int>(img.width);
  picture.height = static_cast<int>(img.height);
  EXPECT_TRUE(WebPPictureImportRGBA(&picture, img.pixels.data(), static_cast<int>(img.stride())));
  WebPMemoryWriter writer;
  WebPMemoryWriterInit(&writer);
  picture.writer = WebPMemoryWrite;
  picture.custom_ptr = &writer;
  EXPECT_TRUE(WebPEncode(&config, &picture));
  Bytes out(writer.mem, writer.mem + writer.size);
  WebPMemoryWriterClear(&writer);
  WebPPictureFree(&picture);
  return out;
}

// libwebp's threads and the lossy picture imported in bands change nothing in the file: every
// image and setting gives the bytes of one thread and one whole-image import.
TEST(EncodeImage, WebpBytesAreThoseOfOneThread) {
  struct Case {
    const char* what;
    Rgba8Image image;
    bool lossless_too;  // lossless is slow on the largest images
  };
  const Case cases[] = {
      {"soft alpha, odd sides", graded(517, 389, Alpha::Soft), true},
      {"opaque", graded(640, 480, Alpha::Opaque), true},
      {"opaque above, alpha below", graded(300, 1001, Alpha::LowerThird), true},
      {"clear", graded(40, 40, Alpha::Clear), true},
      {"flat", filled(300, 300, 90, 140, 30, 255), true},
      {"flat half transparent", filled(64, 64, 90, 140, 30, 128), true},
      {"one pixel", filled(1, 1, 1, 2, 3, 4), true},
      {"three by two", graded(3, 2, Alpha::Soft), true},
      {"tall and thin", graded(5, 1001, Alpha::Soft), true},
      {"large, soft alpha", graded(1600, 1200, Alpha::Soft), false},
      {"large, opaque", graded(1601, 1199, Alpha::Opaque), false},
  };
  struct Setting {
    Json options;
    bool lossy;
    float quality;
  };
  const Setting settings[] = {
      {Json::object(), false, 0},
      {Json{{"webp_lossy", true}}, true, 90},
      {Json{{"webp_lossy", true}, {"quality", 0.05}}, true, 5},
      {Json{{"webp_lossy", true}, {"quality", 1}}, true, 100},
  };
  for (const auto& c : cases) {
    for (const auto& s : settings) {
      if (!s.lossy && !c.lossless_too) continue;
      SCOPED_TRACE(std::string(c.what) + " " + s.options.dump());
      const Bytes got = encode_ok(c.image, "webp", s.options);
      EXPECT_TRUE(got == one_thread_webp(c.image, s.lossy, s.quality)) << got.size() << " bytes";
    }
  }
}

TEST(EncodeImage, DdsHeaderAndPixels) {
  const Rgba8Image img = gradient(2, 1);
  const Bytes dds = encode_ok(img, "dds");
  ASSERT_EQ(dds.size(), 136u);
  EXPECT_EQ(fourcc_at(dds, 0), "DDS ");
  struct Field {
    std::size_t offset;
    std::uint32_t value;
  };
  const Field fields[] = {{4, 124},     {8, 0x100F},     {12, 1},           {16, 2},
                          {20, 8},      {24, 0},         {28, 0},           {76, 32},
                          {80, 0x41},   {84, 0},         {88, 32},          {92, 0xFF},
                          {96, 0xFF00}, {100, 0xFF0000}, {104, 0xFF000000}, {108, 0x1000},
                          {112, 0},     {116, 0},        {120, 0},          {124, 0}};
  for (const auto& f : fields) EXPECT_EQ(u32_at(dds, f.offset), f.value) << "offset " << f.offset;
  for (std::size_t off = 32; off < 76; off += 4) EXPECT_EQ(u32_at(dds, off), 0u) << off;
  EXPECT_TRUE(std::equal(img.pixels.begin(), img.pixels.end(), dds.begin() + 128));
}

class EncodeFiles : public ::testing::Test {
 protected:
  fs::path write(const std::string& name, const Bytes& bytes) { return tmp_.write(name, bytes); }

  const testing::TempDir tmp_{"encode"};
};

TEST_F(EncodeFiles, ExrIsFloatRgbaWithTheDefaultCompression) {
  const Rgba8Image img = gradient(19, 35);
  const fs::path path = write("a.exr", encode_ok(img, "exr"));

  exr_context_t ctx = nullptr;
  exr_context_initializer_t init = EXR_DEFAULT_CONTEXT_INITIALIZER;
  ASSERT_EQ(exr_start_read(&ctx, path.c_str(), &init), EXR_ERR_SUCCESS);
  exr_attr_box2i_t window{};
  ASSERT_EQ(exr_get_data_window(ctx, 0, &window), EXR_ERR_SUCCESS);
  EXPECT_EQ(window.min.x, 0);
  EXPECT_EQ(window.min.y, 0);
  EXPECT_EQ(window.max.x, 18);
  EXPECT_EQ(window.max.y, 34);
  exr_compression_t compression{};
  ASSERT_EQ(exr_get_compression(ctx, 0, &compression), EXR_ERR_SUCCESS);
  EXPECT_EQ(compression, EXR_COMPRESSION_ZIP);
  const exr_attr_chlist_t* channels = nullptr;
  ASSERT_EQ(exr_get_channels(ctx, 0, &channels), EXR_ERR_SUCCESS);
  ASSERT_EQ(channels->num_channels, 4);
  std::string names;
  for (int i = 0; i < channels->num_channels; ++i) {
    names += channels->entries[i].name.str;
    EXPECT_EQ(channels->entries[i].pixel_type, EXR_PIXEL_FLOAT);
  }
  EXPECT_EQ(names, "ABGR");
  exr_finish(&ctx);
}

// Every output format decoded again by the engine's own loader.
TEST_F(EncodeFiles, LoaderReadsEveryLosslessFormatBack) {
  // Taller than the OpenEXR writer's 64-row steps, so several steps and a partial one are read.
  const Rgba8Image img = gradient(23, 141, 1);
  for (const char* format : {"png", "webp", "exr", "dds"}) {
    SCOPED_TRACE(format);
    const fs::path path = write(std::string("a.") + format, encode_ok(img, format));
    auto loaded = load_image(path);
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    ASSERT_EQ(loaded->width, img.width);
    ASSERT_EQ(loaded->height, img.height);
    EXPECT_TRUE(std::equal(img.pixels.begin(), img.pixels.end(), loaded->pixels.begin()));
  }
  auto jpeg = load_image(
      write("a.jpg", encode_ok(filled(8, 8, 0, 0, 0, 128), "jpg", Json{{"quality", 1}})));
  ASSERT_TRUE(jpeg.ok()) << jpeg.error();
  EXPECT_NEAR(jpeg->pixels[0], 127, 1);
  EXPECT_EQ(jpeg->pixels[3], 255);
}

}  // namespace
}  // namespace morvane
