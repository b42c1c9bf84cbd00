#include "codecs/webp_picture.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>
#include <webp/encode.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "base/worker_pool.hpp"
#include "codecs/encoders.hpp"
#include "support/address_space_cap.hpp"
#include "support/test_images.hpp"

namespace morvane {
namespace {

using testing::Alpha;
using testing::filled;
using testing::graded;
using testing::noise_image;

// The planes of a YUVA picture without their row gaps, for comparison.
struct Planes {
  int colorspace = 0;
  std::vector<std::uint8_t> y, u, v, a;
  bool operator==(const Planes&) const = default;
};

void append_rows(std::vector<std::uint8_t>& out, const std::uint8_t* plane, int stride, int width,
                 int rows) {
  for (int r = 0; r < rows; ++r) {
    out.insert(out.end(), plane + static_cast<std::ptrdiff_t>(r) * stride,
               plane + static_cast<std::ptrdiff_t>(r) * stride + width);
  }
}

Planes planes_of(const WebPPicture& p) {
  Planes out;
  out.colorspace = p.colorspace;
  const int uv_w = (p.width + 1) / 2, uv_h = (p.height + 1) / 2;
  append_rows(out.y, p.y, p.y_stride, p.width, p.height);
  append_rows(out.u, p.u, p.uv_stride, uv_w, uv_h);
  append_rows(out.v, p.v, p.uv_stride, uv_w, uv_h);
  if (p.a != nullptr) append_rows(out.a, p.a, p.a_stride, p.width, p.height);
  return out;
}

// libwebp's own import of the whole image in one call.
Planes whole_import(const Rgba8Image& img) {
  WebPPicture p;
  EXPECT_TRUE(WebPPictureInit(&p));
  p.use_argb = 0;
  p.width = static_cast<int>(img.width);
  p.height = static_cast<int>(img.height);
  EXPECT_TRUE(WebPPictureImportRGBA(&p, img.pixels.data(), static_cast<int>(img.stride())));
  Planes planes = planes_of(p);
  WebPPictureFree(&p);
  return planes;
}

// Bands of any height, odd last bands, opaque bands beside bands with alpha, and images too
// small to split all give the planes of one import of the whole image.
TEST(WebpPicture, BandsGiveTheWholeImportsPlanes) {
  struct Case {
    const char* what;
    Rgba8Image image;
  };
  const Case cases[] = {
      {"soft alpha, odd sides", graded(37, 29, Alpha::Soft)},
      {"opaque above, alpha below", graded(64, 61, Alpha::LowerThird)},
      {"opaque", graded(33, 200, Alpha::Opaque)},
      {"clear", graded(16, 16, Alpha::Clear)},
      {"one column", graded(1, 9, Alpha::LowerThird)},
      {"one row", graded(7, 1, Alpha::Soft)},
      {"flat half transparent", filled(20, 12, 200, 10, 60, 128)},
      {"noise", noise_image(301, 257, 3)},
  };
  for (const auto& c : cases) {
    const Planes want = whole_import(c.image);
    for (const std::uint32_t bands : {1u, 2u, 3u, 7u, 64u}) {
      SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(bands) + " bands");
      OwnedWebPPicture got;
      ASSERT_TRUE(import_yuva_in_bands(c.image, bands, got).ok());
      EXPECT_EQ(got.picture.width, static_cast<int>(c.image.width));
      EXPECT_EQ(got.picture.height, static_cast<int>(c.image.height));
      EXPECT_EQ(got.picture.use_argb, 0);
      EXPECT_TRUE(planes_of(got.picture) == want);
    }
  }
}

// Encodes a lossy WebP of `img` with the address space capped `headroom` bytes above what the
// process holds (the shared pool's threads started before), and ends the process with 0 when the
// encoder answered with its bytes or with "Memory limit exceeded", else with 1 after printing the
// Message.
[[noreturn]] void encode_under_cap(const Rgba8Image& img, std::size_t headroom) {
  WorkerPool::shared();
  morvane::testing::cap_address_space(headroom);
  auto webp = encode_webp(img, true, 0.9);
  if (!webp.ok()) std::fprintf(stderr, "%s\n", webp.error().c_str());  // shown on a failure
  std::_Exit(webp.ok() || webp.error() == "Memory limit exceeded" ? 0 : 1);
}

// Running out of memory while the bands are imported, the whole picture is made or libwebp
// encodes is a Message, not the end of the process.
TEST(WebpPictureDeathTest, RunningOutOfMemoryIsAMessage) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "the address sanitizer ends the process when its own allocations fail";
#endif
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const Rgba8Image img = graded(1024, 1024, Alpha::Soft);
  for (const std::size_t mib : {1, 3, 5, 8, 16, 40}) {
    EXPECT_EXIT(encode_under_cap(img, mib << 20), ::testing::ExitedWithCode(0), "")
        << mib << " MiB of headroom";
  }
}

}  // namespace
}  // namespace morvane
