// load_image, probe_image_dimensions and check_dimensions: each format with its pixels, the
// refusal texts, the size limits, and hostile files (truncated, lying headers, folders, links).

#include "codecs/load_image.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "base/limits.hpp"
#include "image/dimensions.hpp"
#include "image_fixtures.hpp"

namespace morvane {
namespace {

using testing::ByteVec;
using testing::pixel;
using testing::TempDir;

std::string load_error(const std::filesystem::path& path) {
  auto r = load_image(path);
  return r.ok() ? std::string("<loaded>") : r.error();
}

const ByteVec kRgba2x2 = {255, 0, 0,   255, 0,  255, 0,  128,   // row 0: red, half green
                          0,   0, 255, 0,   10, 20,  30, 255};  // row 1: clear blue, grey

TEST(LoadImageFormats, EachDecodedFormatGivesItsPixels) {
  TempDir dir;
  // PNG, RGBA.
  {
    auto img = load_image(dir.write("a.png", testing::encode_png(kRgba2x2, 2, 2, 4)));
    ASSERT_TRUE(img.ok()) << img.error();
    EXPECT_EQ(img->width, 2u);
    EXPECT_EQ(img->height, 2u);
    EXPECT_EQ(ByteVec(img->pixels.begin(), img->pixels.end()), kRgba2x2);
  }
  // PNG, grey: spread to red, green and blue, alpha 255.
  {
    auto img = load_image(dir.write("g.png", testing::encode_png({0, 77, 200}, 3, 1, 1)));
    ASSERT_TRUE(img.ok()) << img.error();
    EXPECT_EQ(pixel(*img, 1, 0), (std::array<int, 4>{77, 77, 77, 255}));
    EXPECT_EQ(pixel(*img, 2, 0), (std::array<int, 4>{200, 200, 200, 255}));
  }
  // WebP lossless: exact (the encoder may clear the colour of fully transparent pixels, so
  // this fixture has none).
  {
    ByteVec opaque = kRgba2x2;
    opaque[11] = 60;
    auto img = load_image(dir.write("a.webp", testing::encode_webp_lossless(opaque, 2, 2)));
    ASSERT_TRUE(img.ok()) << img.error();
    EXPECT_EQ(ByteVec(img->pixels.begin(), img->pixels.end()), opaque);
  }
  // JPEG, baseline and progressive: lossy, so close to the flat colour; alpha 255.
  for (bool progressive : {false, true}) {
    ByteVec rgb;
    for (int i = 0; i < 64; ++i) rgb.insert(rgb.end(), {200, 100, 50});
    auto img =
        load_image(dir.write("a.jpg", testing::encode_jpeg_rgb(rgb, 8, 8, 100, progressive)));
    ASSERT_TRUE(img.ok()) << img.error();
    auto p = pixel(*img, 3, 5);
    EXPECT_NEAR(p[0], 200, 2);
    EXPECT_NEAR(p[1], 100, 2);
    EXPECT_NEAR(p[2], 50, 2);
    EXPECT_EQ(p[3], 255);
  }
}

TEST(LoadImageFormats, TgaIsFoundByItsExtensionInAnyCaseAndKeepsItsOrientation) {
  TempDir dir;
  ByteVec rgb = {255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 8, 7};  // 2 x 2, top-down
  for (bool bottom_up : {true, false}) {
    auto img = load_image(dir.write("PHOTO.TGA", testing::tga_24(rgb, 2, 2, bottom_up)));
    ASSERT_TRUE(img.ok()) << img.error();
    EXPECT_EQ(pixel(*img, 0, 0), (std::array<int, 4>{255, 0, 0, 255})) << bottom_up;
    EXPECT_EQ(pixel(*img, 1, 1), (std::array<int, 4>{9, 8, 7, 255})) << bottom_up;
  }
  EXPECT_EQ(load_error(dir.write("photo.bin", testing::tga_24(rgb, 2, 2, true))),
            "The file extension bin was not recognized as an image format");
}

TEST(LoadImageFormats, OpenExrFloatsAreClampedScaledAndRounded) {
  TempDir dir;
  // 0.5 * 255 = 127.5 rounds away from zero to 128; values beyond 0 ... 1 clamp; no curve.
  std::vector<float> px = {0.5f, 2.0f, -1.0f, 1.0f, 0.2f, 0.0f, 1.0f, 0.25f};
  auto img = load_image(dir.write("a.exr", testing::exr_float(px, 2, 1)));
  ASSERT_TRUE(img.ok()) << img.error();
  EXPECT_EQ(pixel(*img, 0, 0), (std::array<int, 4>{128, 255, 0, 255}));
  EXPECT_EQ(pixel(*img, 1, 0), (std::array<int, 4>{51, 0, 255, 64}));

  // A luminance-only file is spread to grey, alpha 255.
  auto grey = load_image(dir.write("y.exr", testing::exr_float({0.4f, 0, 0, 0}, 1, 1, true)));
  ASSERT_TRUE(grey.ok()) << grey.error();
  EXPECT_EQ(pixel(*grey, 0, 0), (std::array<int, 4>{102, 102, 102, 255}));
}

TEST(LoadImageFormats, SixteenBitPngSamplesTakeTheNearestEightBitValue) {
  TempDir dir;
  // 16-bit grey samples (host order, as libspng takes them): v * 255 / 65535 to the nearest
  // integer, where taking the high byte would differ for the middle two.
  const std::uint16_t values[4] = {0x80FF, 0x8201, 0x0080, 0xFFFF};
  const int expected[4] = {128, 129, 0, 255};
  ByteVec samples(8);
  std::memcpy(samples.data(), values, 8);
  for (std::uint32_t x = 0; x < 4; ++x) {
    EXPECT_EQ(expected[x], (values[x] * 255 + 32767) / 65535) << "table entry " << x;
  }
  auto img = load_image(dir.write("d.png", testing::encode_png(samples, 4, 1, 1, 16)));
  ASSERT_TRUE(img.ok()) << img.error();
  for (std::uint32_t x = 0; x < 4; ++x) {
    EXPECT_EQ(pixel(*img, x, 0), (std::array<int, 4>{expected[x], expected[x], expected[x], 255}))
        << x;
  }
}

TEST(LoadImageFormats, InterlacedSixteenBitPngMatchesTheProgressiveOne) {
  TempDir dir;
  const std::uint32_t w = 11, h = 9;
  ByteVec samples;  // RGBA16, host order
  for (std::uint32_t i = 0; i < w * h * 4; ++i) {
    std::uint16_t v = static_cast<std::uint16_t>(i * 2731u + 77u);
    samples.push_back(static_cast<std::uint8_t>(v & 0xFF));
    samples.push_back(static_cast<std::uint8_t>(v >> 8));
  }
  auto plain = load_image(dir.write("p.png", testing::encode_png(samples, w, h, 4, 16, false)));
  ByteVec interlaced = testing::encode_png(samples, w, h, 4, 16, true);
  ASSERT_GT(interlaced.size(), 28u);
  ASSERT_EQ(interlaced[28], 1) << "the fixture is not interlaced";
  auto inter = load_image(dir.write("i.png", interlaced));
  ASSERT_TRUE(plain.ok()) << plain.error();
  ASSERT_TRUE(inter.ok()) << inter.error();
  for (std::uint32_t i = 0; i < w * h * 4; ++i) {
    std::uint32_t v = samples[2 * i] | samples[2 * i + 1] << 8;
    ASSERT_EQ(plain->pixels[i], (v * 255 + 32767) / 65535) << i;
  }
  EXPECT_TRUE(plain->pixels == inter->pixels);
}

TEST(LoadImageFormats, CmykJpegBecomesRgb) {
  TempDir dir;
  ByteVec cmyk;
  for (int i = 0; i < 64; ++i) cmyk.insert(cmyk.end(), {255, 0, 0, 255});  // no cyan ink: red
  auto img = load_image(dir.write("c.jpg", testing::encode_jpeg_cmyk(cmyk, 8, 8)));
  ASSERT_TRUE(img.ok()) << img.error();
  auto p = pixel(*img, 4, 4);
  EXPECT_NEAR(p[0], 255, 3);
  EXPECT_NEAR(p[1], 0, 3);
  EXPECT_NEAR(p[2], 0, 3);
  EXPECT_EQ(p[3], 255);
}

TEST(LoadImageFormats, ContentDecidesBeforeTheExtension) {
  TempDir dir;
  auto img = load_image(dir.write("photo.jpg", testing::encode_png(kRgba2x2, 2, 2, 4)));
  ASSERT_TRUE(img.ok()) << img.error();
  EXPECT_EQ(ByteVec(img->pixels.begin(), img->pixels.end()), kRgba2x2);
}

TEST(LoadImageRefusals, FormatTexts) {
  TempDir dir;
  struct Case {
    const char* name;
    ByteVec bytes;
    std::string message;
  };
  auto sig = [](std::string_view s) {
    ByteVec b(s.begin(), s.end());
    b.resize(64, 0);
    return b;
  };
  const std::vector<Case> cases = {
      {"a.png", sig("GIF89a"), "The image format Gif is not supported"},
      {"a.png", sig("BM"), "The image format Bmp is not supported"},
      {"a.png", sig(std::string_view("II*\0", 4)), "The image format Tiff is not supported"},
      {"a.png", sig(std::string_view("MM\0*", 4)), "The image format Tiff is not supported"},
      {"a.png", sig(std::string_view("\0\0\1\0", 4)), "The image format Ico is not supported"},
      {"a.png", sig("#?RADIANCE\n"), "The image format Hdr is not supported"},
      {"a.png", sig("P6\n1 1\n255\n"), "The image format Pnm is not supported"},
      {"a.png", sig("farbfeld"), "The image format Farbfeld is not supported"},
      {"a.png",
       sig(std::string_view("\0\0\0\x1C"
                            "ftypavif",
                            12)),
       "The image format Avif is not supported"},
      {"a.png", sig("qoif"), "The image format Qoi is not supported"},
      {"a.png", sig("\x0A\x05\x01"), "The image format Pcx is not supported"},
      // No signature: the extension names the format, in any letter case.
      {"a.GIF", sig("xx"), "The image format Gif is not supported"},
      {"a.tiff", sig("xx"), "The image format Tiff is not supported"},
      {"a.qoi", sig("xx"), "The image format Qoi is not supported"},
      {"noext", sig("xx"), "The image format could not be determined"},
      {"a.bin", sig("xx"), "The file extension bin was not recognized as an image format"},
      {"a.svgz",
       {0x1F, 0x8B, 8, 0, 0, 0},
       "The file extension svgz was not recognized as an image format"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(load_error(dir.write(c.name, c.bytes)), c.message) << c.name;
    std::filesystem::remove(dir / c.name);
  }
}

TEST(LoadImageRefusals, LyingHeadersStopBeforeAnyPixelBuffer) {
  TempDir dir;
  struct Case {
    std::uint32_t w, h;
    const char* message;
  };
  const Case cases[] = {
      {100000, 100000, "Image size exceeds limit"},
      {16385, 1, "Image size exceeds limit"},
      {16384, 16384, "Memory limit exceeded"},  // 1 GiB of RGBA
      {16384, 4097, "Image dimensions exceed safety limits"},
  };
  for (const auto& c : cases) {
    auto path = dir.write("big.png", testing::png_header_only(c.w, c.h));
    EXPECT_EQ(load_error(path), c.message) << c.w << "x" << c.h;
  }

  // JPEG frame headers claiming 65000 x 65000, and a progressive 16384 x 4096 whose
  // coefficient storage (6 bytes a pixel at 4:4:4) with the output is over 512 MiB.
  ByteVec rgb(8 * 8 * 3, 90);
  auto jpeg_claiming = [&](bool progressive, std::uint32_t w, std::uint32_t h) {
    ByteVec jpeg = testing::encode_jpeg_rgb(rgb, 8, 8, 90, progressive);
    for (std::size_t i = 2; i + 9 < jpeg.size(); ++i) {
      if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) {
        jpeg[i + 5] = h >> 8, jpeg[i + 6] = h & 0xFF, jpeg[i + 7] = w >> 8, jpeg[i + 8] = w & 0xFF;
        break;
      }
    }
    return jpeg;
  };
  EXPECT_EQ(load_error(dir.write("big.jpg", jpeg_claiming(false, 65000, 65000))),
            "Image size exceeds limit");
  EXPECT_EQ(load_error(dir.write("big.jpg", jpeg_claiming(true, 65000, 65000))),
            "Image size exceeds limit");
  EXPECT_EQ(load_error(dir.write("big.jpg", jpeg_claiming(true, 16384, 4096))),
            "Memory limit exceeded");

  // A TGA claiming 65535 x 65535 and an OpenEXR whose data window is 20000 wide.
  ByteVec tga(18, 0);
  tga[2] = 2;
  tga[16] = 32;
  testing::put_le16(tga, 12, 65535);
  testing::put_le16(tga, 14, 65535);
  EXPECT_EQ(load_error(dir.write("big.tga", tga)), "Image size exceeds limit");
  ByteVec exr = testing::exr_float({0, 0, 0, 1}, 1, 1);
  for (std::size_t i = 0; i + 10 < exr.size(); ++i) {
    if (std::memcmp(&exr[i], "dataWindow", 10) == 0) {
      testing::put_le32(exr, i + 11 + 6 + 4 + 8, 19999);  // max.x
      break;
    }
  }
  EXPECT_EQ(load_error(dir.write("big.exr", exr)), "Image size exceeds limit");
}

TEST(LoadImageRefusals, DamagedDataOfEveryFormatGivesAMessage) {
  TempDir dir;
  ByteVec rgb(16 * 16 * 3);
  ByteVec rgba(16 * 16 * 4);
  for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<std::uint8_t>(i * 7);
  for (std::size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<std::uint8_t>(i * 13);
  std::vector<float> fl(16 * 16 * 4, 0.5f);
  struct Sample {
    const char* name;
    ByteVec bytes;
  };
  const Sample samples[] = {
      {"d.png", testing::encode_png(rgba, 16, 16, 4)},
      {"d.jpg", testing::encode_jpeg_rgb(rgb, 16, 16, 90)},
      {"d.webp", testing::encode_webp_lossless(rgba, 16, 16)},
      {"d.tga", testing::tga_24(rgb, 16, 16, true)},
      {"d.exr", testing::exr_float(fl, 16, 16)},
  };
  for (const auto& s : samples) {
    ASSERT_TRUE(load_image(dir.write(s.name, s.bytes)).ok()) << s.name;
    // Cut short at several points: never a crash; an empty or header-less file always fails.
    for (std::size_t keep : {std::size_t{0}, std::size_t{1}, std::size_t{8}, std::size_t{30},
                             s.bytes.size() / 2, s.bytes.size() - 1}) {
      ByteVec cut(s.bytes.begin(), s.bytes.begin() + static_cast<std::ptrdiff_t>(keep));
      auto r = load_image(dir.write(s.name, cut));
      if (keep <= 8) {
        EXPECT_FALSE(r.ok()) << s.name << " kept " << keep;
      }
      if (!r.ok()) {
        EXPECT_FALSE(r.error().empty());
      }
      if (r.ok()) {
        EXPECT_EQ(r->pixels.size(), std::size_t{r->width} * r->height * 4);
      }
    }
    // Overwritten bytes across the file: a Message or an image, never a crash.
    const std::size_t step = std::max<std::size_t>(1, s.bytes.size() / 41);
    for (std::size_t at = 0; at < s.bytes.size(); at += step) {
      ByteVec bad = s.bytes;
      bad[at] ^= 0xA5;
      auto r = load_image(dir.write(s.name, bad));
      if (!r.ok()) {
        EXPECT_FALSE(r.error().empty());
      }
    }
  }
  // Truncated PNG and JPEG data say which codec failed.
  const auto& png = samples[0].bytes;
  EXPECT_EQ(load_error(dir.write("t.png", ByteVec(png.begin(), png.begin() + 60)))
                .rfind("Failed to decode PNG", 0),
            0u);
  const auto& jpg = samples[1].bytes;
  EXPECT_EQ(load_error(dir.write("t.jpg", ByteVec(jpg.begin(), jpg.end() - 40)))
                .rfind("Failed to decode JPEG", 0),
            0u);
}

// Where each scan's entropy-coded data begins and ends (at the next marker) in a JPEG file.
std::vector<std::pair<std::size_t, std::size_t>> jpeg_scans(const ByteVec& j) {
  std::vector<std::pair<std::size_t, std::size_t>> out;
  std::size_t pos = 2;
  while (pos + 4 <= j.size() && j[pos + 1] != 0xD9) {
    const std::size_t length = std::size_t{j[pos + 2]} << 8 | j[pos + 3];
    if (j[pos + 1] != 0xDA) {
      pos += 2 + length;
      continue;
    }
    std::size_t end = pos + 2 + length;
    auto is_marker = [&](std::size_t at) {
      return j[at] == 0xFF && j[at + 1] != 0 && (j[at + 1] < 0xD0 || j[at + 1] > 0xD7);
    };
    while (end + 1 < j.size() && !is_marker(end)) ++end;
    out.emplace_back(pos + 2 + length, end);
    pos = end;
  }
  return out;
}

// The file up to a quarter of the given scan's data, then the end-of-image marker.
ByteVec cut_scan_at_a_quarter(const ByteVec& j, std::pair<std::size_t, std::size_t> scan) {
  ByteVec cut(j.begin(),
              j.begin() + static_cast<std::ptrdiff_t>(scan.first + (scan.second - scan.first) / 4));
  cut.insert(cut.end(), {0xFF, 0xD9});
  return cut;
}

// A scan that ends before its last pixel leaves the rest of the image undecoded (flat grey): the
// file is refused with the decoder's warning, whatever other warning came first. Other warnings
// (stray bytes between segments) keep the image.
TEST(LoadImageRefusals, JpegDataEndingEarlyIsRefused) {
  TempDir dir;
  ByteVec rgb(64 * 64 * 3);
  for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<std::uint8_t>(i * 7 + i / 191);
  const ByteVec baseline = testing::encode_jpeg_rgb(rgb, 64, 64, 90);
  const ByteVec progressive = testing::encode_jpeg_rgb(rgb, 64, 64, 90, true);
  ASSERT_EQ(jpeg_scans(baseline).size(), 1u);
  ASSERT_GT(jpeg_scans(progressive).size(), 2u);
  // Stray bytes after the first scan of the progressive file: the decoder's first warning.
  ByteVec stray = progressive;
  stray.insert(stray.begin() + static_cast<std::ptrdiff_t>(jpeg_scans(progressive)[0].second), 16,
               0x11);
  ByteVec stray_at_end = baseline;
  stray_at_end.insert(stray_at_end.end() - 2, 16, 0x11);

  const std::string segment =
      "Failed to decode JPEG: Corrupt JPEG data: premature end of data segment";
  const struct {
    const char* what;
    ByteVec bytes;
    std::string error;  // empty: loads
  } cases[] = {
      {"baseline scan cut at a quarter, end marker appended",
       cut_scan_at_a_quarter(baseline, jpeg_scans(baseline)[0]), segment},
      {"progressive first scan cut at a quarter, end marker appended",
       cut_scan_at_a_quarter(progressive, jpeg_scans(progressive)[0]), segment},
      {"stray bytes after the first scan, last scan cut",
       cut_scan_at_a_quarter(stray, jpeg_scans(stray).back()), segment},
      {"baseline cut at a quarter without an end marker",
       ByteVec(baseline.begin(),
               baseline.begin() + static_cast<std::ptrdiff_t>(baseline.size() / 4)),
       "Failed to decode JPEG: Premature end of JPEG file"},
      {"stray bytes before the end marker", stray_at_end, ""},
      {"stray bytes after the first scan", stray, ""},
  };
  for (const auto& c : cases) {
    auto r = load_image(dir.write("cut.jpg", c.bytes));
    if (c.error.empty()) {
      ASSERT_TRUE(r.ok()) << c.what << ": " << r.error();
      EXPECT_EQ(r->width, 64u) << c.what;
      continue;
    }
    EXPECT_EQ(r.ok() ? std::string("<loaded>") : r.error(), c.error) << c.what;
  }
}

// Files that end early where the decoder would not notice: the pixels would be whatever memory
// held. A TGA must hold header, ID, colour map and every pixel (or, run-length encoded, at least
// the packets that could give them); an OpenEXR data
// window attribute of size 0 is an empty read that must never reach memcpy.
TEST(LoadImageRefusals, FilesEndingBeforeTheirDataAreRefused) {
  TempDir dir;
  ByteVec header_only(18, 0);
  header_only[2] = 2;
  header_only[16] = 32;
  testing::put_le16(header_only, 12, 16);
  testing::put_le16(header_only, 14, 16);

  ByteVec grey_with_id(18 + 10 + 4, 0x40);
  std::fill(grey_with_id.begin(), grey_with_id.begin() + 18, 0);
  grey_with_id[0] = 10;  // ID field
  grey_with_id[2] = 3;
  grey_with_id[16] = 8;
  testing::put_le16(grey_with_id, 12, 2);
  testing::put_le16(grey_with_id, 14, 2);

  // Two colour-map entries of 24 bits (blue, green), then four 8-bit indices.
  ByteVec mapped = {0, 1, 1, 0, 0,   2, 0, 24, 0,   0, 0, 0, 2, 0,
                    2, 0, 8, 0, 255, 0, 0, 0,  255, 0, 0, 1, 1, 0};
  const ByteVec rgb(4 * 3, 200);
  const ByteVec whole[] = {testing::tga_24(rgb, 2, 2, true), grey_with_id, mapped};
  for (const auto& tga : whole) {
    ASSERT_TRUE(load_image(dir.write("whole.tga", tga)).ok());
    ByteVec short_by_one(tga.begin(), tga.end() - 1);
    EXPECT_EQ(load_error(dir.write("short.tga", short_by_one)),
              "Failed to decode TGA: the file ends before its last pixel");
  }
  EXPECT_EQ(load_error(dir.write("header.tga", header_only)),
            "Failed to decode TGA: the file ends before its last pixel");

  // Run-length data gives at most 128 pixels per packet of a count byte and one pixel: 300 x 1
  // pixels need three packets. A fuzzer's 30-byte file declaring 8275 x 4097 pixels decoded for
  // seconds into an image of zeros.
  ByteVec runs(18, 0);
  runs[2] = 10;
  runs[16] = 24;
  runs[17] = 0x20;
  testing::put_le16(runs, 12, 300);
  testing::put_le16(runs, 14, 1);
  for (int packet : {127, 127, 43}) runs.insert(runs.end(), {std::uint8_t(0x80 | packet), 9, 8, 7});
  ASSERT_TRUE(load_image(dir.write("runs.tga", runs)).ok());
  EXPECT_EQ(load_error(dir.write("runs-short.tga", ByteVec(runs.begin(), runs.end() - 1))),
            "Failed to decode TGA: the file ends before its last pixel");
  ByteVec fuzzed(runs.begin(), runs.begin() + 30);
  testing::put_le16(fuzzed, 12, 8275);
  testing::put_le16(fuzzed, 14, 4097);
  EXPECT_EQ(load_error(dir.write("fuzzed-runs.tga", fuzzed)),
            "Failed to decode TGA: the file ends before its last pixel");

  ByteVec exr;
  testing::append_le32(exr, 20000630);
  testing::append_le32(exr, 2);
  for (const char* text : {"dataWindow", "box2i"}) {
    exr.insert(exr.end(), text, text + std::strlen(text) + 1);
  }
  testing::append_le32(exr, 0);
  exr.push_back(0);
  EXPECT_EQ(load_error(dir.write("empty.exr", exr)),
            "Failed to decode OpenEXR: invalid data window");
}

TEST(LoadImageFiles, InputSizeLimitIsExactly128MiB) {
  TempDir dir;
  auto path = dir / "big.raw";
  for (off_t extra : {0, 1}) {
    int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(limits::kMaxInputBytes) + extra), 0);
    ::close(fd);
    // At the limit the file is read and reaches format detection.
    EXPECT_EQ(load_error(path), extra == 0
                                    ? "The file extension raw was not recognized as an image format"
                                    : "Input exceeds 128 MiB");
  }
}

TEST(LoadImageFiles, FileSystemFailuresGiveTheSystemText) {
  TempDir dir;
  std::filesystem::create_directory(dir / "folder.png");
  EXPECT_EQ(load_error(dir / "folder.png"), "Is a directory (os error 21)");
  EXPECT_EQ(load_error(dir / "missing.png"), "No such file or directory (os error 2)");
  std::filesystem::create_symlink(dir / "loop_b", dir / "loop_a");
  std::filesystem::create_symlink(dir / "loop_a", dir / "loop_b");
  EXPECT_EQ(load_error(dir / "loop_a"), "Too many levels of symbolic links (os error 40)");
  EXPECT_EQ(load_error(dir.write("empty.png", ByteVec{})).rfind("Failed to decode PNG", 0), 0u);

  // A FIFO is refused without waiting for a writer.
  ASSERT_EQ(::mkfifo((dir / "pipe.png").c_str(), 0600), 0);
  EXPECT_FALSE(load_image(dir / "pipe.png").ok());
  EXPECT_FALSE(probe_image_dimensions(dir / "pipe.png").ok());
}

TEST(LoadImageFiles, NamesThatAreNotUtf8Load) {
  TempDir dir;
  auto path = dir.write(std::filesystem::path(std::string("\xff\xfe-art.png")),
                        testing::encode_png(kRgba2x2, 2, 2, 4));
  auto img = load_image(path);
  ASSERT_TRUE(img.ok()) << img.error();
  EXPECT_EQ(img->width, 2u);
  // An unknown extension that is not UTF-8 still gives the unrecognised-extension text.
  auto odd = dir.write(std::filesystem::path(std::string("x.\xff")), ByteVec{1, 2, 3});
  EXPECT_EQ(load_error(odd).rfind("The file extension ", 0), 0u);
}

TEST(CheckDimensions, Limits) {
  struct Case {
    std::uint32_t w, h;
    bool ok;
  };
  const Case cases[] = {
      {16384, 4096, true},  {4096, 16384, true}, {1, 1, true},
      {16384, 4097, false}, {0, 10, false},      {10, 0, false},
      {16385, 1, false},    {1, 16385, false},   {0xFFFFFFFF, 0xFFFFFFFF, false},
  };
  for (const auto& c : cases) {
    auto st = check_dimensions(c.w, c.h);
    EXPECT_EQ(st.ok(), c.ok) << c.w << "x" << c.h;
    if (!st.ok()) {
      EXPECT_EQ(st.error(), "Image dimensions exceed safety limits");
    }
  }
}

TEST(ProbeImageDimensions, ReadsHeaders) {
  TempDir dir;
  ByteVec rgb(5 * 3 * 3, 40);
  ByteVec rgba(7 * 2 * 4, 90);
  using Size = std::pair<std::uint32_t, std::uint32_t>;
  struct Case {
    const char* name;
    ByteVec bytes;
    Size size;
  };
  ByteVec jpeg = testing::encode_jpeg_rgb(rgb, 5, 3);
  // A large application segment before the frame header.
  ByteVec padded(jpeg.begin(), jpeg.begin() + 2);
  padded.insert(padded.end(), {0xFF, 0xE1, 0xFF, 0xFF});
  padded.resize(padded.size() + 0xFFFD, 0);
  padded.insert(padded.end(), jpeg.begin() + 2, jpeg.end());
  const Case cases[] = {
      {"p.png", testing::encode_png(rgba, 7, 2, 4), {7, 2}},
      {"p.jpg", jpeg, {5, 3}},
      {"pad.jpeg", padded, {5, 3}},
      {"p.webp", testing::encode_webp_lossless(rgba, 7, 2), {7, 2}},
      {"header_only.png", testing::png_header_only(640, 480), {640, 480}},
      {"p.exr", testing::exr_float(std::vector<float>(12, 1.0f), 3, 1), {3, 1}},
  };
  for (const auto& c : cases) {
    auto r = probe_image_dimensions(dir.write(c.name, c.bytes));
    ASSERT_TRUE(r.ok()) << c.name << ": " << r.error();
    EXPECT_EQ(*r, c.size) << c.name;
  }
}

TEST(ProbeImageDimensions, Refusals) {
  TempDir dir;
  struct Case {
    const char* name;
    ByteVec bytes;
    std::string message;
  };
  const Case cases[] = {
      // The probe has no side limit, only the dimension test.
      {"huge.png", testing::png_header_only(100000, 100000),
       "Image dimensions exceed safety limits"},
      {"a.gif",
       {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0},
       "The image format Gif is not supported"},
      {"noext", {1, 2, 3}, "The image format could not be determined"},
      {"a.svg",
       {'<', 's', 'v', 'g'},
       "The file extension svg was not recognized as an image format"},
  };
  for (const auto& c : cases) {
    auto r = probe_image_dimensions(dir.write(c.name, c.bytes));
    ASSERT_FALSE(r.ok()) << c.name;
    EXPECT_EQ(r.error(), c.message) << c.name;
  }
  EXPECT_EQ(probe_image_dimensions(dir / "missing.png").error(),
            "No such file or directory (os error 2)");
  std::filesystem::create_directory(dir / "folder.png");
  EXPECT_EQ(probe_image_dimensions(dir / "folder.png").error(), "Is a directory (os error 21)");
  // A truncated header is a Message.
  EXPECT_FALSE(probe_image_dimensions(dir.write("cut.png", ByteVec{0x89, 'P', 'N', 'G'})).ok());
}

}  // namespace
}  // namespace morvane
