// PNG decoding with our own reader of 8-bit RGB and RGBA image data against libspng alone: every
// file here must give the same pixels both ways, or the same message. The reader is run as
// shipped and looking for the writer's stripes in 3 and 4 stripes, so that small files also go
// through the stripe road, or are declined by it, also one and two stripes at a time (of 3, the
// last wave is short), so that later waves start from rows already in the image and damage found
// after some waves leaves those rows behind.

#include <gtest/gtest.h>
#include <spng.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/worker_pool.hpp"
#include "codecs/codec_decoders.hpp"
#include "codecs/png_decode.hpp"
#include "codecs/png_image_data.hpp"
#include "codecs/png_writer.hpp"
#include "image_fixtures.hpp"
#include "support/deflate_bits.hpp"
#include "support/png_builder.hpp"
#include "support/test_images.hpp"

namespace morvane {
namespace {

using testing::PngBytes;
using testing::PngChunk;

// The reader's settings tried on every file.
std::vector<PngDecodeSettings> reader_settings() {
  std::vector<PngDecodeSettings> all(1);
  for (std::uint32_t count : {3u, 4u}) {
    for (std::size_t wave : {0, 1, 2}) all.push_back({true, {count, wave}});
  }
  return all;
}

std::string name(const PngDecodeSettings& s) {
  return "stripes " + std::to_string(s.read.stripe_count) + ", " +
         std::to_string(s.read.wave_stripes) + " at a time";
}

std::string describe(const Result<Rgba8Image>& r) {
  if (!r) return "error: " + r.error();
  return std::to_string(r->width) + " x " + std::to_string(r->height);
}

// Decodes `png` with libspng alone and with the reader in each setting, and expects the same.
// Returns libspng's answer.
Result<Rgba8Image> expect_same_both_ways(const PngBytes& png) {
  PngDecodeSettings libspng_only;
  libspng_only.own_reader = false;
  Result<Rgba8Image> reference = decode_png(png, kLoadLimits, libspng_only);
  for (const PngDecodeSettings& s : reader_settings()) {
    SCOPED_TRACE(name(s));
    const Result<Rgba8Image> ours = decode_png(png, kLoadLimits, s);
    EXPECT_EQ(describe(ours), describe(reference));
    if (ours && reference) {
      EXPECT_TRUE(ours->pixels == reference->pixels) << "the pixels differ";
    }
  }
  return reference;
}

// How our reader takes the file's image data with `settings`: Declined unless it is an 8-bit
// RGBA or RGB file without a colour key, which libspng has read up to its image data.
PngImageRead road(const PngBytes& png, const PngReadSettings& settings = {}) {
  if (png.size() < 33 || png[24] != 8 || (png[25] != 2 && png[25] != 6) || png[28] != 0) {
    return PngImageRead::Declined;
  }
  const unsigned channels = png[25] == 6 ? 4 : 3;
  Rgba8Image image =
      Rgba8Image::uninitialized(testing::be32_at(png, 16), testing::be32_at(png, 20));
  return read_png_image_data(png, channels, image, WorkerPool::shared(), settings);
}

PngBytes to_bytes(const Bytes& b) {
  return PngBytes(b.begin(), b.end());
}

TEST(PngDecode, SameAsLibspng) {
  struct Case {
    std::string what;
    PngBytes png;
    std::uint32_t stripes = 0;  // our reader takes it when looking for this many; 0: libspng
  };
  using testing::photo_samples;
  using testing::simple_png;
  const PngBytes rgba = photo_samples(61, 47, 4, 1);
  const PngBytes rgb = photo_samples(61, 47, 3, 2);
  std::vector<Case> cases = {
      {"libspng, RGBA 1 x 1", testing::encode_png({10, 20, 30, 40}, 1, 1, 4)},
      {"libspng, RGB 1 x 1", testing::encode_png({10, 20, 30}, 1, 1, 3)},
      {"libspng, RGBA odd sides", testing::encode_png(photo_samples(33, 17, 4, 3), 33, 17, 4)},
      {"libspng, RGB odd sides", testing::encode_png(photo_samples(33, 17, 3, 4), 33, 17, 3)},
      {"libspng, RGBA 16384 x 1", testing::encode_png(photo_samples(16384, 1, 4, 5), 16384, 1, 4)},
      {"libspng, RGB 1 x 2000", testing::encode_png(photo_samples(1, 2000, 3, 6), 1, 2000, 3)},
      {"libspng, RGBA 300 x 200", testing::encode_png(photo_samples(300, 200, 4, 7), 300, 200, 4)},
      {"grey: libspng alone", testing::encode_png(photo_samples(9, 9, 1, 8), 9, 9, 1)},
      {"16-bit: libspng alone", testing::encode_png(photo_samples(9, 9, 8, 9), 9, 9, 4, 16)},
      {"interlaced: libspng alone",
       testing::encode_png(photo_samples(9, 9, 4, 10), 9, 9, 4, 8, true)},
  };
  for (std::uint8_t type = 0; type <= 4; ++type) {
    const std::string t = std::to_string(type);
    cases.push_back({"RGBA, filter " + t, simple_png(rgba, 61, 47, 4, {type}, 6)});
    cases.push_back({"RGB, filter " + t, simple_png(rgb, 61, 47, 3, {type}, 6)});
  }
  const std::vector<std::uint8_t> mixed = {4, 0, 3, 1, 2, 2, 4, 3};
  for (int level : {0, 1, 9}) {
    cases.push_back({"RGBA, every filter, zlib level " + std::to_string(level),
                     simple_png(rgba, 61, 47, 4, mixed, level)});
  }
  // Tall enough for many bands, some of whose first rows read the row above and some not.
  for (unsigned channels : {3u, 4u}) {
    cases.push_back(
        {"every filter, 200 rows, " + std::to_string(channels) + " channels",
         simple_png(photo_samples(61, 200, channels, 12), 61, 200, channels, mixed, 6)});
  }
  for (std::size_t piece : {1, 7, 1000}) {
    cases.push_back({"RGB, IDAT chunks of " + std::to_string(piece) + " bytes",
                     simple_png(rgb, 61, 47, 3, mixed, 6, piece)});
  }
  for (int strategy : {Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED}) {
    const auto stream =
        testing::zlib_stream(testing::filter_rows(rgba, 61, 47, 4, mixed), 6, strategy);
    std::vector<PngChunk> chunks{{"IHDR", testing::ihdr_data(61, 47, 8, 6)}};
    for (auto& c : testing::idat_chunks(stream, 0)) chunks.push_back(c);
    chunks.push_back({"IEND", {}});
    cases.push_back({"zlib strategy " + std::to_string(strategy), testing::assemble_png(chunks)});
  }
  {
    // Full flushes make stored blocks in the middle of the stream, as our writer's joins do.
    const auto stream =
        testing::zlib_stream(testing::filter_rows(rgba, 61, 47, 4, mixed), 6, 0, 700);
    std::vector<PngChunk> chunks{{"IHDR", testing::ihdr_data(61, 47, 8, 6)}};
    for (auto& c : testing::idat_chunks(stream, 0)) chunks.push_back(c);
    chunks.push_back({"IEND", {}});
    cases.push_back({"full flushes every 700 bytes", testing::assemble_png(chunks)});
  }
  {
    // Our writer, in one stripe and in many, on noise and on smooth content.
    const Rgba8Image noise = testing::noise_image(97, 131, 11);
    const Rgba8Image smooth = Rgba8Image{61, 47, PixelBuffer(rgba.begin(), rgba.end())};
    for (std::uint32_t stripes : {1u, 5u, 131u}) {
      const std::string s = std::to_string(stripes);
      cases.push_back({"our writer, noise, " + s + " stripes",
                       to_bytes(*write_png(noise, WorkerPool::shared(), {stripes})), stripes});
      cases.push_back({"our writer, smooth, " + s + " stripes",
                       to_bytes(*write_png(smooth, WorkerPool::shared(), {stripes})), stripes});
    }
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_FALSE(c.png.empty());
    const auto reference = expect_same_both_ways(c.png);
    EXPECT_TRUE(reference.ok()) << reference.error();
    if (c.stripes != 0) {
      for (std::size_t wave : {0, 1, 2, 3}) {
        SCOPED_TRACE("waves of " + std::to_string(wave));
        const PngDecodeSettings ours{true, {c.stripes, wave}};
        EXPECT_EQ(road(c.png, ours.read), PngImageRead::Stripes);
        const auto decoded = decode_png(c.png, kLoadLimits, ours);
        ASSERT_TRUE(decoded.ok() && reference.ok());
        EXPECT_TRUE(decoded->pixels == reference->pixels) << "the pixels differ";
      }
    }
  }
}

TEST(PngDecode, ProjectFixtures) {
  const std::filesystem::path icons = std::filesystem::path(MORVANE_SOURCE_DIR) / "icons";
  int seen = 0;
  for (const auto& entry : std::filesystem::directory_iterator(icons)) {
    if (entry.path().extension() != ".png") continue;
    SCOPED_TRACE(entry.path().filename().string());
    std::ifstream in(entry.path(), std::ios::binary);
    const PngBytes png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(expect_same_both_ways(png).ok());
    ++seen;
  }
  EXPECT_GT(seen, 0);
}

// Damaged and unusual files: the same answer both ways, success or libspng's message.
TEST(PngDecode, DamagedFilesAnswerAsLibspngDoes) {
  const std::uint32_t w = 40, h = 30;
  const PngBytes samples = testing::photo_samples(w, h, 4, 21);
  const std::vector<std::uint8_t> mixed = {1, 4, 3, 2, 0};
  const PngBytes rows = testing::filter_rows(samples, w, h, 4, mixed);
  const PngBytes stream = testing::zlib_stream(rows, 6);
  const PngChunk ihdr{"IHDR", testing::ihdr_data(w, h, 8, 6)};
  const PngChunk iend{"IEND", {}};
  // The stream in three IDAT chunks: the last holds only the Adler-32.
  const std::size_t cut = stream.size() / 2;
  const PngChunk idat1{"IDAT", PngBytes(stream.begin(), stream.begin() + cut)};
  const PngChunk idat2{"IDAT", PngBytes(stream.begin() + cut, stream.end() - 4)};
  const PngChunk adler{"IDAT", PngBytes(stream.end() - 4, stream.end())};
  auto with = [&](std::vector<PngChunk> chunks) { return testing::assemble_png(chunks); };
  auto bad = [](PngChunk c) {
    c.bad_crc = true;
    return c;
  };
  auto changed = [](PngChunk c, std::size_t at, std::uint8_t value) {
    c.data[at] = value;
    return c;
  };
  const PngBytes whole = with({ihdr, idat1, idat2, adler, iend});

  // Rows compressed with one row too many, and one too few.
  PngBytes longer = rows;
  longer.insert(longer.end(), rows.end() - (w * 4 + 1), rows.end());
  const PngBytes too_short(rows.begin(), rows.end() - (w * 4 + 1));
  PngBytes filter5 = rows;
  filter5[7 * (w * 4 + 1)] = 5;
  auto from_rows = [&](const PngBytes& r) {
    return with({ihdr, {"IDAT", testing::zlib_stream(r, 6)}, iend});
  };
  PngBytes text_chunk = {'k', 'e', 'y', 0, 'v'};
  PngBytes big_rgb_key;
  testing::put_be32(big_rgb_key, 0);
  big_rgb_key.resize(6, 0);

  struct Case {
    const char* what;
    PngBytes png;
    bool decodes;
  };
  const Case cases[] = {
      {"as made", whole, true},
      {"CRC wrong in the first IDAT", with({ihdr, bad(idat1), idat2, adler, iend}), false},
      {"CRC wrong in the IDAT after the data (never read)",
       with({ihdr, idat1, idat2, bad(adler), iend}), true},
      {"CRC wrong in IHDR", with({bad(ihdr), idat1, idat2, adler, iend}), false},
      {"Adler-32 wrong, in a chunk of its own",
       with({ihdr, idat1, idat2, changed(adler, 3, 0), iend}), true},
      {"Adler-32 wrong, beside the data",
       with({ihdr, idat1,
             changed({"IDAT", PngBytes(stream.begin() + cut, stream.end())},
                     stream.size() - cut - 1, stream.back() ^ 1),
             iend}),
       false},
      {"no IEND", with({ihdr, idat1, idat2, adler}), true},
      {"cut inside the image data",
       PngBytes(whole.begin(), whole.begin() + 8 + 25 + 12 + static_cast<std::ptrdiff_t>(cut) / 2),
       false},
      {"cut inside the IDAT of the Adler-32 (never read)",
       PngBytes(whole.begin(), whole.end() - 12 - 6), true},
      {"a chunk between the IDATs, data not done",
       with({ihdr, idat1, {"tEXt", text_chunk}, idat2, adler, iend}), false},
      {"empty IDATs between the others",
       with({ihdr, {"IDAT", {}}, idat1, {"IDAT", {}}, idat2, adler, {"IDAT", {}}, iend}), true},
      {"junk after IEND",
       [&] {
         PngBytes p = whole;
         p.insert(p.end(), {1, 2, 3, 4, 5, 6, 7, 8, 9});
         return p;
       }(),
       true},
      {"one row too many", from_rows(longer), true},
      {"one row too few", from_rows(too_short), false},
      {"filter type 5", from_rows(filter5), false},
      {"preset dictionary flag", with({ihdr, changed(idat1, 1, 0xBB), idat2, adler, iend}), false},
      {"window of 64 KiB",
       with({ihdr, changed(changed(idat1, 0, 0x88), 1, 0x1C), idat2, adler, iend}), false},
      {"unknown critical chunk before the data",
       with({ihdr, {"ABCD", {1}}, idat1, idat2, adler, iend}), false},
      {"ancillary chunks before and after, one with a wrong CRC",
       with({ihdr,
             {"gAMA", {0, 0, 0xB1, 0x8F}},
             bad({"tEXt", text_chunk}),
             {"pHYs", PngBytes(9, 0)},
             idat1,
             idat2,
             adler,
             {"tEXt", text_chunk},
             iend}),
       true},
      {"tRNS on RGBA (not allowed, dropped)",
       with({ihdr, {"tRNS", big_rgb_key}, idat1, idat2, adler, iend}), true},
      {"only IHDR and IEND", with({ihdr, iend}), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto reference = expect_same_both_ways(c.png);
    EXPECT_EQ(reference.ok(), c.decodes) << describe(reference);
  }
}

// Files laid out in stripes as our writer lays them out are inflated one stripe per task; files
// that only look so, or whose stripes are not exact and independent, are left to libspng, with
// the same answer every way.
TEST(PngDecode, StripesAreReadOnlyWhenExact) {
  const std::uint32_t w = 31, h = 40;  // 4 stripes of 10 rows
  const std::size_t row = w * 4 + 1, stripe = 10 * row;
  const std::vector<std::size_t> sizes(4, stripe);
  const PngBytes samples = testing::photo_samples(w, h, 4, 31);
  const PngBytes rows = testing::filter_rows(samples, w, h, 4, {1, 4, 3, 2, 0});
  // Every row the same, so that a stripe allowed to refer to the one before does.
  PngBytes repeated;
  for (std::uint32_t y = 0; y < h; ++y) {
    repeated.insert(repeated.end(), samples.begin(), samples.begin() + w * 4);
  }
  const PngBytes repeated_rows = testing::filter_rows(repeated, w, h, 4, {0});

  // IDAT chunks of a stripe each, all in one, or of `piece` bytes.
  auto png_of = [&](const std::vector<PngBytes>& stripes, std::size_t piece = 1) {
    std::vector<PngChunk> chunks{{"IHDR", testing::ihdr_data(w, h, 8, 6)}};
    PngBytes all;
    for (const PngBytes& s : stripes) all.insert(all.end(), s.begin(), s.end());
    if (piece == 1) {
      for (const PngBytes& s : stripes) chunks.push_back({"IDAT", s});
    } else {
      for (auto& c : testing::idat_chunks(all, piece)) chunks.push_back(c);
    }
    chunks.push_back({"IEND", {}});
    return testing::assemble_png(chunks);
  };
  auto stripes = testing::striped_stream(rows, sizes);
  auto wrong_adler = stripes;
  wrong_adler.back().back() ^= 1;
  PngBytes wrong_crc = png_of(stripes);
  wrong_crc[8 + 25 + 8 + stripes[0].size()] ^= 1;  // the first IDAT's CRC, after IHDR's 25 bytes
  const Rgba8Image image{w, h, PixelBuffer(samples.begin(), samples.end())};

  using enum PngImageRead;
  struct Case {
    const char* what;
    PngBytes png;
    PngImageRead expected;
    bool decodes = true;
  };
  const Case cases[] = {
      {"a chunk each", png_of(stripes), Stripes},
      {"all in one chunk", png_of(stripes, 0), Stripes},
      {"in chunks of 100 bytes", png_of(stripes, 100), Declined},
      {"our writer, 4 stripes", to_bytes(*write_png(image, WorkerPool::shared(), {4})), Stripes},
      {"our writer, 1 stripe", to_bytes(*write_png(image, WorkerPool::shared(), {1})), Declined},
      {"our writer, 5 stripes", to_bytes(*write_png(image, WorkerPool::shared(), {5})), Declined},
      {"3 stripes", png_of(testing::striped_stream(rows, {stripe, 2 * stripe, stripe})), Declined},
      {"5 stripes",
       png_of(testing::striped_stream(rows, {stripe, stripe, stripe, stripe / 2, stripe / 2})),
       Declined},
      {"a stripe one row longer, the next one shorter",
       png_of(testing::striped_stream(rows, {stripe + row, stripe - row, stripe, stripe})),
       Declined},
      {"stripes that refer to the one before",
       png_of(testing::striped_stream(repeated_rows, sizes, true)), Declined},
      {"a stripe that ends the stream early",
       png_of(testing::striped_stream(rows, sizes, false, 1)), Declined, false},
      {"Adler-32 wrong", png_of(wrong_adler), Declined, false},
      {"the first IDAT's CRC wrong", wrong_crc, Declined, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto reference = expect_same_both_ways(c.png);
    EXPECT_EQ(reference.ok(), c.decodes) << describe(reference);
    for (std::size_t wave : {0, 1, 3}) EXPECT_EQ(road(c.png, {4, wave}), c.expected) << wave;
  }

  // Large enough for the writer to choose several stripes: read as it wrote them.
  const PngBytes smooth_samples = testing::photo_samples(256, 1024, 4, 5);
  const Rgba8Image smooth{256, 1024, PixelBuffer(smooth_samples.begin(), smooth_samples.end())};
  for (const Rgba8Image& big : {testing::noise_image(256, 1024, 3), smooth}) {
    const PngBytes png = to_bytes(*write_png(big, WorkerPool::shared()));
    const auto reference = expect_same_both_ways(png);
    ASSERT_TRUE(reference.ok()) << reference.error();
    EXPECT_TRUE(reference->pixels == big.pixels);
    EXPECT_EQ(road(png), Stripes);
  }
}

// Image data whose zlib stream uses codes that zlib refuses but a more lenient decoder (such as
// libdeflate) reads as something: libspng refuses these files, and so must we.
TEST(PngDecode, CodesZlibRefusesAreRefused) {
  using testing::BitWriter;
  using testing::canonical;
  // A 1 x 1 RGBA file of the rows `meant` (what a lenient decoder makes of the stream).
  auto png_of = [](const PngBytes& deflate, const PngBytes& meant, std::uint32_t w) {
    PngBytes stream = {0x78, 0x9C};
    stream.insert(stream.end(), deflate.begin(), deflate.end());
    testing::put_be32(stream, static_cast<std::uint32_t>(
                                  adler32(1, meant.data(), static_cast<uInt>(meant.size()))));
    return testing::assemble_png(
        {{"IHDR", testing::ihdr_data(w, 1, 8, 6)}, {"IDAT", stream}, {"IEND", {}}});
  };
  // Literals 0 and 'a', the end of the block and length 3, two bits each.
  std::vector<unsigned> lit(258, 0);
  lit[0] = lit['a'] = lit[256] = lit[257] = 2;
  const auto codes = canonical(lit);
  auto dynamic = [&](const std::vector<unsigned>& dist, unsigned dist_bits) {
    BitWriter w;
    testing::dynamic_header(w, true, lit, dist);
    w.code(codes[0], 2);
    w.code(codes['a'], 2);
    w.code(codes[257], 2);                     // length 3 ...
    if (dist_bits != 0) w.bits(1, dist_bits);  // ... at a distance whose code is not in use
    w.code(codes[256], 2);
    return w.finish();
  };
  // A fixed-code block: 0, 'x', 'x', then length code 286 (not in use) and distance code 0.
  BitWriter fixed;
  fixed.bits(1, 1);
  fixed.bits(1, 2);
  for (unsigned literal : {0u, unsigned{'x'}, unsigned{'x'}}) fixed.code(0x30 + literal, 8);
  fixed.code(0xC6, 8);
  fixed.code(0, 5);
  fixed.code(0, 7);
  PngBytes x_row(260, 'x');
  x_row[0] = 0;

  const struct {
    const char* what;
    PngBytes png;
  } cases[] = {
      {"a lone one-bit distance code, its unused code 1 used",
       png_of(dynamic({1}, 1), {0, 'a', 'a', 'a', 'a'}, 1)},
      {"no distance codes, a length used all the same",
       png_of(dynamic({0}, 0), {0, 'a', 'a', 'a', 'a'}, 1)},
      {"length code 286 in a fixed-code block", png_of(fixed.finish(), x_row, 65)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto reference = expect_same_both_ways(c.png);
    EXPECT_EQ(describe(reference), "error: Failed to decode PNG: IDAT stream error");
  }
}

// An RGB file with a tRNS colour key is left to libspng, which makes that colour transparent.
TEST(PngDecode, ColourKeyIsLibspngs) {
  const PngBytes samples = {1, 2, 3, 9, 9, 9, 1, 2, 3};
  PngBytes key;
  for (std::uint8_t v : {1, 2, 3}) key.insert(key.end(), {0, v});
  const PngBytes png = testing::simple_png(samples, 3, 1, 3, {0}, 6, 0, {{"tRNS", key}});
  const auto img = expect_same_both_ways(png);
  ASSERT_TRUE(img.ok()) << img.error();
  EXPECT_EQ(img->pixels[3], 0);
  EXPECT_EQ(img->pixels[7], 255);
}

}  // namespace
}  // namespace morvane
