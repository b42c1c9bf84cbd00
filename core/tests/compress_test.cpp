#include "codecs/compress.hpp"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "codecs/encode_image.hpp"
#include "image_fixtures.hpp"
#include "tools/dispatch.hpp"

namespace morvane {
namespace {

Rgba8Image opaque(std::uint32_t w, std::uint32_t h) {
  Rgba8Image img = Rgba8Image::uninitialized(w, h);
  for (std::size_t i = 0; i < img.pixels.size(); ++i) {
    img.pixels[i] = (i % 4 == 3) ? 255 : static_cast<std::uint8_t>(i * 7);
  }
  return img;
}

// A stand-in encoder: each candidate's output length comes from a table, and every call is
// recorded as "<format>" or "webp-lossy".
struct FakeEncoder {
  std::map<std::string, std::size_t> sizes;  // png, webp, webp-lossy, jpg
  std::string failing;                       // a candidate that fails, if any
  std::vector<std::string> calls;
  std::vector<Json> seen_options;

  CandidateEncoder encoder() {
    return [this](const Rgba8Image&, std::string_view format,
                  const RequestOptions& options) -> Result<Bytes> {
      std::string key(format);
      if (format == "webp" && options.at("webp_lossy").get<bool>()) key = "webp-lossy";
      calls.push_back(key);
      seen_options.push_back(options);
      if (key == failing) return fail("encoder broke on " + key);
      return Bytes(sizes.at(key), static_cast<std::uint8_t>(key.size()));
    };
  }
};

const Bytes kRaw1000(1000, 0xAB);

TEST(CompressChoice, Decisions) {
  struct Case {
    const char* what;
    Json options;
    bool transparent;
    std::map<std::string, std::size_t> sizes;
    std::vector<std::string> want_calls;
    std::string want_format;
    std::size_t want_size;
    bool want_raw;
  };
  const std::map<std::string, std::size_t> typical = {
      {"png", 900}, {"webp", 700}, {"webp-lossy", 300}, {"jpg", 350}};
  const std::vector<std::string> all = {"png", "webp", "webp-lossy", "jpg"};
  const Case cases[] = {
      {"auto tries all four, shortest wins",
       {{"quality", 0.8}},
       false,
       typical,
       all,
       "webp",
       300,
       false},
      {"png and lossless WebP tie: png",
       Json::object(),
       false,
       {{"png", 100}, {"webp", 100}, {"webp-lossy", 150}, {"jpg", 120}},
       all,
       "png",
       100,
       false},
      {"lossy WebP and JPEG tie: the earlier",
       Json::object(),
       false,
       {{"png", 500}, {"webp", 400}, {"webp-lossy", 200}, {"jpg", 200}},
       all,
       "webp",
       200,
       false},
      {"transparent: no JPEG under auto",
       Json::object(),
       true,
       {{"png", 900}, {"webp", 700}, {"webp-lossy", 600}, {"jpg", 10}},
       {"png", "webp", "webp-lossy"},
       "webp",
       600,
       false},
      {"named jpg on a transparent image is encoded",
       {{"type", "jpg_lossy"}},
       true,
       typical,
       {"jpg"},
       "jpg",
       350,
       false},
      {"named png",
       {{"compression_type", "png_lossless"}},
       false,
       typical,
       {"png"},
       "png",
       900,
       false},
      {"type replaces compression_type",
       {{"compression_type", "png_lossless"}, {"type", "webp_lossless"}},
       false,
       typical,
       {"webp"},
       "webp",
       700,
       false},
      {"type of another JSON type is ignored",
       {{"compression_type", "png_lossless"}, {"type", 3}},
       false,
       typical,
       {"png"},
       "png",
       900,
       false},
      {"compression_type of another JSON type is ignored",
       {{"compression_type", true}},
       false,
       typical,
       all,
       "webp",
       300,
       false},
      {"webp_lossy option does not reach the encoder",
       {{"type", "webp_lossless"}, {"webp_lossy", true}},
       false,
       typical,
       {"webp"},
       "webp",
       700,
       false},
      {"best as long as the input: the input",
       Json::object(),
       false,
       {{"png", 1000}, {"webp", 1200}, {"webp-lossy", 1001}, {"jpg", 1000}},
       all,
       "png",
       1000,
       true},
      {"best longer than the input: the input",
       {{"never_increase", true}},
       false,
       {{"png", 1500}, {"webp", 1200}, {"webp-lossy", 1001}, {"jpg", 1100}},
       all,
       "png",
       1000,
       true},
      {"never_increase false: the encoding even when as long",
       {{"never_increase", false}},
       false,
       {{"png", 1000}, {"webp", 1200}, {"webp-lossy", 1001}, {"jpg", 1000}},
       all,
       "png",
       1000,
       false},
      {"never_increase false: the encoding even when longer",
       {{"never_increase", false}, {"type", "webp_lossy"}},
       false,
       {{"webp-lossy", 4000}},
       {"webp-lossy"},
       "webp",
       4000,
       false},
      {"never_increase given as text stays on",
       {{"never_increase", "false"}},
       false,
       {{"png", 1000}, {"webp", 1200}, {"webp-lossy", 1001}, {"jpg", 1000}},
       all,
       "png",
       1000,
       true},
      {"one byte shorter than the input is taken",
       Json::object(),
       false,
       {{"png", 999}, {"webp", 1200}, {"webp-lossy", 1001}, {"jpg", 1000}},
       all,
       "png",
       999,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Rgba8Image img = opaque(8, 8);
    if (c.transparent) img.at(7, 7)[3] = 254;
    FakeEncoder fake{c.sizes, "", {}, {}};
    // The input's own format text is "tga" so that a kept input is told apart from a png.
    auto got = run_compress_with(img, kRaw1000, "art/brick.TGA", c.options, fake.encoder());
    ASSERT_TRUE(got.ok()) << got.error();
    EXPECT_EQ(fake.calls, c.want_calls);
    EXPECT_EQ(got->bytes.size(), c.want_size);
    if (c.want_raw) {
      EXPECT_EQ(got->bytes, kRaw1000);
      EXPECT_EQ(got->format, "tga");
    } else {
      EXPECT_NE(got->bytes, kRaw1000);
      EXPECT_EQ(got->format, c.want_format);
    }
  }
}

TEST(CompressChoice, OptionsReachTheEncoderWithTheCandidatesWebpFlag) {
  FakeEncoder fake{{{"png", 9}, {"webp", 9}, {"webp-lossy", 9}, {"jpg", 9}}, "", {}, {}};
  Json options = {{"quality", 0.8}, {"webp_lossy", "yes"}, {"extra", 1}};
  auto got = run_compress_with(opaque(4, 4), kRaw1000, "a.png", options, fake.encoder());
  ASSERT_TRUE(got.ok());
  ASSERT_EQ(fake.seen_options.size(), 4u);
  const bool want_lossy[] = {false, false, true, false};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(fake.seen_options[i]["quality"], 0.8);
    EXPECT_EQ(fake.seen_options[i]["extra"], 1);
    EXPECT_EQ(fake.seen_options[i]["webp_lossy"], want_lossy[i]);
  }
}

TEST(CompressChoice, KeepReturnsTheInputWithoutEncoding) {
  struct Case {
    const char* path;
    const char* format;
  };
  const Case cases[] = {{"photo.JPEG", "jpeg"}, {"dir/no_extension", "png"}};
  for (const auto& c : cases) {
    FakeEncoder fake{{}, "", {}, {}};
    auto got = run_compress_with(opaque(2, 2), kRaw1000, c.path,
                                 Json{{"type", "keep"}, {"never_increase", false}}, fake.encoder());
    ASSERT_TRUE(got.ok());
    EXPECT_TRUE(fake.calls.empty());
    EXPECT_EQ(got->bytes, kRaw1000);
    EXPECT_EQ(got->format, c.format);
  }
}

TEST(CompressChoice, Refusals) {
  struct Case {
    const char* what;
    std::uint32_t w, h;
    Json options;
    std::string failing;
    std::vector<std::string> want_calls;
    std::string message;
  };
  const std::string webp_side = "WebP output is limited to 16383 pixels per side";
  const Case cases[] = {
      {"KEEP", 2, 2, {{"type", "KEEP"}}, "", {}, "Unsupported compression type"},
      {"empty type", 2, 2, {{"compression_type", ""}}, "", {}, "Unsupported compression type"},
      {"jpeg", 2, 2, {{"type", "jpeg_lossy"}}, "", {}, "Unsupported compression type"},
      {"wide webp_lossless", 16384, 10, {{"type", "webp_lossless"}}, "", {}, webp_side},
      {"tall webp_lossy", 10, 16384, {{"type", "webp_lossy"}}, "", {}, webp_side},
      {"a failing candidate ends the choice",
       2,
       2,
       Json::object(),
       "webp",
       {"png", "webp"},
       "encoder broke on webp"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeEncoder fake{{{"png", 1}, {"webp", 1}, {"webp-lossy", 1}, {"jpg", 1}}, c.failing, {}, {}};
    auto got = run_compress_with(opaque(c.w, c.h), kRaw1000, "a.png", c.options, fake.encoder());
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error(), c.message);
    EXPECT_EQ(fake.calls, c.want_calls);
  }
}

TEST(CompressChoice, WebpIsSkippedUnderAutoWhenASideIsTooLong) {
  struct Case {
    std::uint32_t w, h;
    bool transparent;
    std::vector<std::string> want_calls;
  };
  const Case cases[] = {
      {16384, 10, false, {"png", "jpg"}},
      {16384, 10, true, {"png"}},
      {10, 16384, false, {"png", "jpg"}},
      {16383, 2, false, {"png", "webp", "webp-lossy", "jpg"}},
  };
  for (const auto& c : cases) {
    Rgba8Image img = opaque(c.w, c.h);
    if (c.transparent) img.at(c.w / 2, 1)[3] = 0;
    FakeEncoder fake{{{"png", 5}, {"webp", 4}, {"webp-lossy", 3}, {"jpg", 2}}, "", {}, {}};
    auto got = run_compress_with(img, kRaw1000, "a.png", Json::object(), fake.encoder());
    ASSERT_TRUE(got.ok());
    EXPECT_EQ(fake.calls, c.want_calls) << c.w << "x" << c.h;
  }
}

TEST(CompressChoice, InputFormatText) {
  struct Case {
    std::string path, want;
  };
  const Case cases[] = {
      {"photo.JPEG", "jpeg"},
      {"/a/b/Brick.PnG", "png"},
      {"archive.tar.GZ", "gz"},
      {"no_extension", "png"},
      {".hidden", "png"},  // the only point is the first character
      {"dir.d/file", "png"},
      {"photo.", "png"},
      {"x.\xC3\x80\xC3\x89", "\xC3\xA0\xC3\xA9"},  // ÀÉ -> àé
      {"x.\xC4\xB0MG", "i\xCC\x87mg"},             // İ -> i + combining dot above
      {"x.\xCE\xA3\xCE\xA3", "\xCF\x83\xCF\x82"},  // ΣΣ -> σς (final sigma)
      {"x.\xFFpng", "png"},                        // not valid UTF-8
      {"x.ABC\xED\xA0\x80", "png"},                // an encoded surrogate is not valid
  };
  for (const auto& c : cases) {
    EXPECT_EQ(input_format_text(c.path), c.want) << c.path;
  }
}

// The real encoders: the choice writes what encode_image made, and a flat image compresses.
TEST(CompressImage, RealEncodersOnAFlatImage) {
  Rgba8Image img = Rgba8Image::uninitialized(64, 64);
  for (std::size_t i = 0; i < img.pixels.size(); i += 4) {
    img.pixels[i] = 90;
    img.pixels[i + 1] = 140;
    img.pixels[i + 2] = 30;
    img.pixels[i + 3] = 255;
  }
  const Bytes big(100000, 1);
  for (const char* type : {"png_lossless", "webp_lossless", "webp_lossy", "jpg_lossy", "auto"}) {
    auto got = run_compress(img, big, "in.bmp", Json{{"type", type}});
    ASSERT_TRUE(got.ok()) << type << ": " << got.error();
    EXPECT_LT(got->bytes.size(), big.size());
    if (std::string(type) != "auto") {
      Json options = {{"webp_lossy", std::string(type) == "webp_lossy"}};
      auto direct = encode_image(img, got->format, options);
      ASSERT_TRUE(direct.ok());
      EXPECT_EQ(got->bytes, *direct) << type;
    }
  }
  // The same image with a tiny "input": nothing is shorter, so the input is kept.
  const Bytes tiny(3, 7);
  auto kept = run_compress(img, tiny, "in.bmp", Json::object());
  ASSERT_TRUE(kept.ok());
  EXPECT_EQ(kept->bytes, tiny);
  EXPECT_EQ(kept->format, "bmp");
}

// Candidates encoded at once are judged as if encoded one after another: the same winner, the
// earlier candidate on a tie, and the first failure in list order.
TEST(CompressChoice, CandidatesEncodedAtOnceChooseAsOneAfterAnother) {
  struct Case {
    const char* what;
    std::map<std::string, std::size_t> sizes;
    std::set<std::string> failing;
    Json options;
  };
  const Case cases[] = {
      {"lossy webp wins", {{"png", 900}, {"webp", 700}, {"webp-lossy", 300}, {"jpg", 350}}, {}, {}},
      {"png and webp tie",
       {{"png", 500}, {"webp", 500}, {"webp-lossy", 600}, {"jpg", 700}},
       {},
       {}},
      {"three tie below png",
       {{"png", 900}, {"webp", 400}, {"webp-lossy", 400}, {"jpg", 400}},
       {},
       {}},
      {"never larger than the input",
       {{"png", 1000}, {"webp", 1200}, {"webp-lossy", 1001}, {"jpg", 1000}},
       {},
       {}},
      {"larger allowed",
       {{"png", 1000}, {"webp", 1200}, {"webp-lossy", 1001}, {"jpg", 1000}},
       {},
       {{"never_increase", false}}},
      {"two fail: the earlier is reported",
       {{"png", 9}, {"webp", 9}, {"webp-lossy", 9}, {"jpg", 9}},
       {"jpg", "webp"},
       {}},
      {"only the last fails",
       {{"png", 9}, {"webp", 9}, {"webp-lossy", 9}, {"jpg", 9}},
       {"jpg"},
       {}},
      {"named type",
       {{"png", 9}, {"webp", 5}, {"webp-lossy", 9}, {"jpg", 9}},
       {},
       {{"type", "webp_lossless"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::mutex m;
    std::set<std::string> calls;
    const CandidateEncoder encoder = [&](const Rgba8Image&, std::string_view format,
                                         const RequestOptions& options) -> Result<Bytes> {
      std::string key(format);
      if (format == "webp" && options.at("webp_lossy").get<bool>()) key = "webp-lossy";
      {
        std::lock_guard lock(m);
        calls.insert(key);
      }
      if (c.failing.count(key) != 0) return fail("encoder broke on " + key);
      return Bytes(c.sizes.at(key), static_cast<std::uint8_t>(key.size()));
    };
    const Rgba8Image img = opaque(4, 4);
    auto want = run_compress_with(img, kRaw1000, "a.png", c.options, encoder,
                                  CandidateRun::OneAfterAnother);
    calls.clear();
    auto got = run_compress_with(img, kRaw1000, "a.png", c.options, encoder, CandidateRun::AtOnce);
    ASSERT_EQ(got.ok(), want.ok());
    if (!want.ok()) {
      EXPECT_EQ(got.error(), want.error());
      // Encoded at once, the candidates after a failing one have been tried as well.
      EXPECT_EQ(calls.size(), 4u);
      continue;
    }
    EXPECT_EQ(got->format, want->format);
    EXPECT_EQ(got->bytes, want->bytes);
  }

  // The real encoders, "auto" on a textured opaque image: the tool's choice is the one made one
  // candidate after another.
  Rgba8Image img = opaque(96, 80);
  const Bytes big(1 << 20, 1);
  for (const Json& options : {Json::object(), Json{{"quality", 0.5}}}) {
    auto want = run_compress_with(img, big, "in.bmp", options, encode_image);
    auto got = run_compress(img, big, "in.bmp", options);
    ASSERT_TRUE(want.ok() && got.ok());
    EXPECT_EQ(got->format, want->format);
    EXPECT_EQ(got->bytes, want->bytes);
  }
}

// The whole road: the reply names the chosen format, and "keep" writes the input's own bytes.
TEST(CompressRequest, ReplyNamesTheChoice) {
  morvane::testing::TempDir dir;
  Rgba8Image img = Rgba8Image::uninitialized(64, 64);
  for (std::size_t i = 0; i < img.pixels.size(); ++i) img.pixels[i] = (i % 4 == 3) ? 255 : 77;
  auto dds = encode_image(img, "dds", Json::object());  // uncompressed: every encoding is shorter
  ASSERT_TRUE(dds.ok());
  const auto input = dir.write("Flat.DDS", *dds);

  struct Case {
    Json options;
    bool kept;
  };
  for (const auto& c : {Case{Json::object(), false}, Case{{{"type", "keep"}}, true}}) {
    const auto output = dir / "out.bin";
    Json reply = run_native_request(Json{{"tool", "compress"},
                                         {"input", input.string()},
                                         {"output", output.string()},
                                         {"options", c.options}},
                                    std::nullopt);
    ASSERT_TRUE(reply["ok"].get<bool>()) << reply.dump();
    const std::string format = reply["format"];
    EXPECT_EQ(reply["name"], "Flat-compress." + format);
    EXPECT_EQ(reply["original_size"], dds->size());
    EXPECT_EQ(reply["kept_original"], c.kept);
    EXPECT_EQ(reply["output_size"], Json::array({64, 64}));
    if (c.kept) {
      EXPECT_EQ(format, "dds");
      EXPECT_EQ(reply["bytes"], dds->size());
      EXPECT_EQ(reply["savings"].get<double>(), 0.0);
    } else {
      EXPECT_NE(format, "dds");
      EXPECT_LT(reply["bytes"].get<std::size_t>(), dds->size());
      EXPECT_GT(reply["savings"].get<double>(), 0.9);
    }
    EXPECT_EQ(std::filesystem::file_size(output), reply["bytes"].get<std::size_t>());
  }
}

}  // namespace
}  // namespace morvane
