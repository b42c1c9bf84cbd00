// Cleaning and rendering in the confined helper: this process never parses a document; documents
// that crash the renderer, make it work for ever or grow without bound each end in a Message and
// this process goes on; the request and the helper's answer are checked as they arrive; the
// clamps keep harmless documents with absurd filter settings fast.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <chrono>
#include <fstream>
#include <string>

#include "base/confined_process.hpp"
#include "codecs/load_image.hpp"
#include "codecs/svg/svg_render_client.hpp"
#include "codecs/svg/svg_render_protocol.hpp"
#include "image_fixtures.hpp"

namespace morvane {
namespace {

using testing::pixel;
using testing::TempDir;
using Clock = std::chrono::steady_clock;

constexpr char kPrefix[] = "Failed to decode SVG: ";

std::span<const std::uint8_t> bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string svg(int w, int h, const std::string& body) {
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(w) + "\" height=\"" +
         std::to_string(h) + "\">" + body + "</svg>";
}

// After each hostile document this process still loads an ordinary one.
void expect_still_working(const TempDir& dir) {
  auto ok = load_image(dir.write("plain.svg", svg(2, 2,
                                                  "<rect width=\"2\" height=\"2\" "
                                                  "fill=\"lime\"/>")));
  ASSERT_TRUE(ok.ok()) << ok.error();
  EXPECT_EQ(pixel(*ok, 1, 1), (std::array<int, 4>{0, 255, 0, 255}));
}

// This process's resident-size peak (VmHWM) in bytes.
std::uint64_t peak_resident_bytes() {
  std::ifstream status("/proc/self/status");
  std::string key;
  std::uint64_t kib = 0;
  while (status >> key) {
    if (key == "VmHWM:") {
      status >> kib;
      return kib * 1024;
    }
  }
  return 0;
}

// Sets the peak back to the present resident size.
bool reset_peak_resident() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  clear.flush();
  return clear.good();
}

// A flat document of a million empty elements is 7 MB of text but a tree of ten times that. The
// elements are text, which the cleaning removes, so the renderer has little to do. The tree is
// built in the helper: this process holds the file and the answer, nothing more.
TEST(SvgConfinement, ThisProcessNeverParsesTheDocument) {
  TempDir dir;
  std::string doc = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\">";
  for (int i = 0; i < 1'000'000; ++i) doc += "<text/>";
  doc += "<rect width=\"16\" height=\"16\" fill=\"lime\"/></svg>";
  const auto path = dir.write("flat.svg", doc);
  const std::uint64_t file_bytes = doc.size();
  std::string().swap(doc);
  if (!reset_peak_resident()) GTEST_SKIP() << "the resident-size peak cannot be reset here";
  const std::uint64_t before = peak_resident_bytes();

  auto img = load_image(path);
  const std::uint64_t growth = peak_resident_bytes() - before;
  ASSERT_TRUE(img.ok()) << img.error();
  EXPECT_EQ(pixel(*img, 8, 8), (std::array<int, 4>{0, 255, 0, 255}));
  EXPECT_LT(growth, file_bytes + (std::uint64_t{16} << 20))
      << "this process grew by " << growth << " bytes for a file of " << file_bytes;
}

TEST(SvgConfinement, HostileDocumentsEndInAMessage) {
  TempDir dir;
  std::string long_path = "M0 0";
  for (int i = 0; i < 500000; ++i) {
    long_path += " L" + std::to_string(i % 1000) + " " + std::to_string(i * 7 % 1000);
  }
  std::string many_rects;
  many_rects.reserve(56'000'000);
  for (int i = 0; i < 2'000'000; ++i) many_rects += "<rect width=\"1\" height=\"1\"/>";
  // The last three end at the helper's memory limit, which a sanitizer build (with its huge
  // shadow mappings) cannot set; there they would only grow until the deadline.
  const struct {
    const char* what;
    std::string doc;
    bool needs_memory_limit;
  } cases[] = {
      {"a stroke scaled by 1e30 (crashes cairo)",
       svg(16, 16,
           "<rect transform=\"scale(1e30)\" y=\"8\" width=\"16\" height=\"8\" "
           "stroke=\"yellow\"/>"),
       false},
      {"a filter chain on the largest canvas",
       svg(8192, 8192,
           "<filter id=\"f\"><feGaussianBlur stdDeviation=\"50\"/><feMorphology radius=\"20\"/>"
           "<feTurbulence baseFrequency=\"0.05\"/><feComposite operator=\"arithmetic\" k1=\"1\" "
           "k2=\"1\"/></filter><rect width=\"8192\" height=\"8192\" fill=\"red\" "
           "filter=\"url(#f)\"/>"),
       true},
      {"500,000 segments dashed every 0.01",
       svg(1000, 1000,
           "<path d=\"" + long_path +
               "\" stroke=\"black\" fill=\"none\" stroke-dasharray=\"0.01\"/>"),
       true},
      {"2,000,000 rectangles", svg(64, 64, many_rects), true},
  };
  const SvgRenderer renderer = default_svg_renderer();
  const auto limit = renderer.limits.deadline + std::chrono::seconds(10);
  for (const auto& c : cases) {
    if (c.needs_memory_limit && renderer.limits.address_space_bytes == 0) continue;
    auto start = Clock::now();
    auto r = load_image(dir.write("hostile.svg", c.doc));
    auto took = Clock::now() - start;
    ASSERT_FALSE(r.ok()) << c.what;
    EXPECT_FALSE(r.error().empty()) << c.what;
    EXPECT_LT(took, limit) << c.what << ": " << r.error();
    expect_still_working(dir);
  }
}

TEST(SvgConfinement, AbsurdFilterSettingsAreClampedAndRender) {
  TempDir dir;
  const std::string docs[] = {
      svg(64, 64,
          "<filter id=\"f\"><feTurbulence baseFrequency=\"0.01\" numOctaves=\"1000000\"/>"
          "</filter><rect width=\"64\" height=\"64\" filter=\"url(#f)\"/>"),
      svg(256, 256,
          "<filter id=\"f\"><feMorphology radius=\"1e9\"/></filter>"
          "<rect width=\"256\" height=\"256\" fill=\"red\" filter=\"url(#f)\"/>"),
  };
  for (const auto& doc : docs) {
    auto r = load_image(dir.write("clamped.svg", doc));
    ASSERT_TRUE(r.ok()) << r.error();
  }
}

// A document that keeps the real helper busy for seconds: a morphology on 2048 x 2048.
std::string slow_document() {
  return svg(2048, 2048,
             "<filter id=\"f\"><feMorphology radius=\"5\"/><feMorphology radius=\"5\"/>"
             "<feMorphology radius=\"5\"/></filter><rect width=\"2048\" height=\"2048\" "
             "fill=\"red\" filter=\"url(#f)\"/>");
}

TEST(SvgConfinement, DeadlineAndProcessorTimeStopTheHelper) {
  const std::string slow = slow_document();
  SvgRenderer renderer = default_svg_renderer();
  renderer.limits.deadline = std::chrono::milliseconds(1000);
  auto start = Clock::now();
  auto late = render_svg_confined(bytes(slow), renderer);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
  ASSERT_FALSE(late.ok());
  EXPECT_EQ(late.error(), std::string(kPrefix) + "rendering took longer than 1 second");

  renderer.limits.deadline = std::chrono::seconds(60);
  renderer.limits.cpu_seconds = 1;
  auto busy = render_svg_confined(bytes(slow), renderer);
  ASSERT_FALSE(busy.ok());
  EXPECT_EQ(busy.error(),
            std::string(kPrefix) + "rendering used more than 1 second of processor time");
}

// A stand-in helper: a shell script that answers as told.
std::filesystem::path fake_helper(const TempDir& dir, const std::string& name,
                                  const std::string& body) {
  auto path = dir.write(name, "#!/bin/sh\n" + body + "\n");
  ::chmod(path.c_str(), 0700);
  return path;
}

TEST(SvgConfinement, TheHelpersAnswerIsChecked) {
  TempDir dir;
  const std::string doc = svg(1, 1, "");
  const struct {
    const char* script;
    std::string message;
  } cases[] = {
      // 1 x 1 with its four bytes, after reading the whole input.
      {"cat >/dev/null; printf 'I\\001\\0\\0\\0\\001\\0\\0\\0\\377\\0\\0\\377'", ""},
      {"printf 'E%s' 'No SVG here'", "No SVG here"},
      {"printf 'F%s' 'out of room'", "out of room"},
      {"printf 'I\\001\\0\\0\\0\\001\\0\\0\\0\\377'", "the renderer's answer was incomplete"},
      {"printf 'I\\001\\0\\0\\0\\001\\0\\0\\0\\377\\0\\0\\377\\0'",
       "the renderer's answer was longer than its image"},
      {"printf 'I\\377\\377\\377\\377\\377\\377\\377\\377'",
       "the renderer answered with a size beyond the limits"},
      {"printf 'X'", "the renderer's answer was malformed"},
      {"", "the renderer's answer was incomplete"},
      {"exit 3", "the renderer ended with status 3"},
      {"kill -SEGV $$",
       "the renderer crashed or ran out of memory (signal 11: Segmentation fault)"},
      {"exec sleep 60", "rendering took longer than 1 second"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SvgRenderer renderer = default_svg_renderer();
    renderer.program = fake_helper(dir, "helper" + std::to_string(n++), c.script);
    renderer.limits.deadline = std::chrono::seconds(1);
    auto r = render_svg_confined(bytes(doc), renderer);
    if (c.message.empty()) {
      ASSERT_TRUE(r.ok()) << c.script << ": " << r.error();
      EXPECT_EQ(pixel(*r, 0, 0), (std::array<int, 4>{255, 0, 0, 255}));
      continue;
    }
    ASSERT_FALSE(r.ok()) << c.script;
    std::string expected = c.message == "No SVG here" ? c.message : kPrefix + c.message;
    EXPECT_EQ(r.error(), expected) << c.script;
  }
  // The helper receives the file's bytes as they are, after the request header; this one
  // answers with what it received.
  const std::string raw = "<?xml version=\"1.0\"?><!-- kept --><svg><text>kept</text></svg>";
  SvgRenderer echo = default_svg_renderer();
  echo.program = fake_helper(dir, "echo", "printf E; cat");
  const std::string header = {'R', 1, static_cast<char>(raw.size()), 0, 0, 0};
  EXPECT_EQ(render_svg_confined(bytes(raw), echo).error(), header + raw);

  SvgRenderer missing = default_svg_renderer();
  missing.program = dir / "no-such-helper";
  auto r = render_svg_confined(bytes(doc), missing);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), std::string(kPrefix) +
                           "the renderer could not be started: No such file or directory (os "
                           "error 2)");
}

// The real helper refuses a request it cannot read as a failed render, before parsing anything.
TEST(SvgConfinement, TheHelperRefusesRequestsItCannotRead) {
  auto header = [](std::uint8_t version, std::uint32_t length) {
    std::string h = {static_cast<char>(kSvgRequest), static_cast<char>(version), 0, 0, 0, 0};
    put_u32le(reinterpret_cast<std::uint8_t*>(h.data()) + 2, length);
    return h;
  };
  const struct {
    const char* what;
    std::string request;
    std::string answer;
  } cases[] = {
      {"nothing", "", "the renderer received no request"},
      {"a bare document", "<svg/>", "the renderer received no request"},
      {"another version", header(2, 6) + "<svg/>",
       "the renderer speaks protocol version 1, the request version 2"},
      {"a document cut short", header(1, 100) + "<svg/>", "the request ended before its document"},
      {"a document over 128 MiB", header(1, (128u << 20) + 1),
       "the request's document is over 128 MiB"},
  };
  const SvgRenderer renderer = default_svg_renderer();
  for (const auto& c : cases) {
    std::string out;
    const InputPart input[] = {bytes(c.request)};
    auto outcome = run_confined_process(renderer.program, input, renderer.limits, [&](auto part) {
      out.append(part.begin(), part.end());
      return true;
    });
    ASSERT_TRUE(outcome.ok()) << c.what << ": " << outcome.error();
    EXPECT_EQ(outcome->end, ConfinedEnd::Exited) << c.what;
    EXPECT_EQ(out, "F" + c.answer) << c.what;
  }
}

}  // namespace
}  // namespace morvane
