// Image and mesh previews: which files go as they are, which are converted, and that converted
// results do not stay behind.

#include <gtest/gtest.h>

#include "backend/previews.hpp"
#include "backend/sidecar.hpp"
#include "backend_fixtures.hpp"
#include "base/base64.hpp"

namespace morvane {
namespace {

using testing::BackendTest;
namespace fs = std::filesystem;

// A plain reference encoder, bit by bit, as a second opinion on the fast one.
std::string reference_base64(std::string_view bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::uint32_t bits = 0;
  int count = 0;
  for (unsigned char c : bytes) {
    bits = (bits << 8) | c;
    count += 8;
    while (count >= 6) {
      out += kAlphabet[(bits >> (count - 6)) & 63];
      count -= 6;
    }
  }
  if (count > 0) out += kAlphabet[(bits << (6 - count)) & 63];
  while (out.size() % 4 != 0) out += '=';
  return out;
}

TEST(Base64, MatchesTheReferenceAtEveryLength) {
  std::string bytes;
  std::uint32_t seed = 12345;
  for (std::size_t n = 0; n < 300; ++n) {
    SCOPED_TRACE(n);
    std::string text = "prefix:";
    base64_append(text,
                  std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    EXPECT_EQ(text, "prefix:" + reference_base64(bytes));
    seed = seed * 1103515245u + 12345u;
    bytes += static_cast<char>(seed >> 24);
  }
  std::string known;
  base64_append(known, std::span(reinterpret_cast<const std::uint8_t*>("foobar"), 6));
  EXPECT_EQ(known, "Zm9vYmFy");
}

class Previews : public BackendTest {
 protected:
  std::string data_url(const char* mime, const fs::path& file) {
    return std::string("data:") + mime + ";base64," + reference_base64(testing::read_text(file));
  }
};

TEST_F(Previews, WebViewFormatsGoAsTheyAre) {
  struct Case {
    const char* name;
    const char* format;
    const char* mime;
  };
  const Case cases[] = {{"photo.PNG", "png", "image/png"},
                        {"photo.png", "png", "image/png"},
                        {"photo.JPEG", "jpeg", "image/jpeg"},
                        {"photo.jpg", "jpeg", "image/jpeg"},
                        {"photo.WebP", "webp", "image/webp"},
                        // The extension decides the mime type, the probe only that it is an image.
                        {"actually-png.jpg", "png", "image/jpeg"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path file = write_image(c.name, 9, 5, c.format);
    auto answer = image_preview_task(file.string());
    ASSERT_TRUE(answer.ok()) << answer.error();
    EXPECT_EQ(*answer, data_url(c.mime, file));
  }
  EXPECT_FALSE(fs::exists(results()));  // nothing converted
}

TEST_F(Previews, OtherImagesAreConvertedAndTheirResultDeleted) {
  const fs::path tga = write_tga("texture.TGA", 3, 2);
  const fs::path svg = write("logo.svg",
                             "<svg xmlns='http://www.w3.org/2000/svg' width='4' height='3'>"
                             "<rect width='4' height='3' fill='red'/></svg>");
  for (const fs::path& file : {tga, svg}) {
    SCOPED_TRACE(file.string());
    auto answer = image_preview_task(file.string());
    ASSERT_TRUE(answer.ok()) << answer.error();
    // "iVBORw0KGgo" is the PNG signature in base64.
    EXPECT_TRUE(answer->starts_with("data:image/png;base64,iVBORw0KGgo")) << answer->substr(0, 40);
    EXPECT_TRUE(testing::files_in(results()).empty());
  }
}

TEST_F(Previews, ImageRefusals) {
  std::string wide_png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
  // 20000 x 10, 8-bit RGBA; the probe stops at the header.
  wide_png += std::string("\0\0\x4e\x20\0\0\0\x0a\x08\x06\0\0\0", 13);
  const char crc[] = {0, 0, 0, 0};
  wide_png += std::string(crc, 4);
  std::string gzip("\x1f\x8b\x08\0\0\0\0\0", 8);
  struct Case {
    fs::path file;
    const char* error;  // nullptr: any Message
  };
  const Case cases[] = {
      {write("model.glb", "glTF"), "Unsupported image format"},
      {write("README", "text"), "Unsupported image format"},
      {write(".png", "hidden"), "Unsupported image format"},
      {write("photo.gif", "GIF89a"), "Unsupported image format"},
      {write("wide.png", wide_png), nullptr},
      {write("logo2.svg", gzip), "Compressed SVG is not supported"},
      {write("fake.tga", "GIF89a not a targa"), nullptr},
      {write("notes.png", "plain text"), nullptr},
      {dir_ / "missing.png", nullptr},
      {dir_ / "missing.dds", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file.string());
    auto answer = image_preview_task(c.file.string());
    ASSERT_FALSE(answer.ok());
    if (c.error) {
      EXPECT_EQ(answer.error(), c.error);
    } else {
      EXPECT_FALSE(answer.error().empty());
    }
  }
  const std::string nul_path = (dir_ / "wide.png").string() + std::string(1, '\0') + ".tga";
  for (auto task : {image_preview_task, mesh_preview_task}) {
    auto answer = task(nul_path);
    EXPECT_EQ(answer.ok() ? "" : answer.error(), "Paths must not contain NUL characters");
  }
  auto wide = image_preview_task((dir_ / "wide.png").string());
  EXPECT_EQ(wide.ok() ? "" : wide.error(), "Image dimensions exceed safety limits");
}

TEST_F(Previews, MeshFilesAndConversions) {
  // A .glb in any letter case goes as it is, whatever it holds.
  const fs::path glb = write("Mesh.GLB", "not really a GLB \xff");
  auto direct = mesh_preview_task(glb.string());
  ASSERT_TRUE(direct.ok()) << direct.error();
  EXPECT_EQ(*direct, reference_base64(testing::read_text(glb)));
  auto empty = mesh_preview_task(write("x.glb", "").string());
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(*empty, "");

  // Anything else is converted by the verified gltfpack; the conversion does not stay.
  ASSERT_TRUE(locate_sidecar(testing::shipped_resources()).ok());
  ASSERT_TRUE(sidecar_path().has_value());
  const fs::path obj = write("scene.obj", testing::kTriangleObj);
  auto converted = mesh_preview_task(obj.string());
  ASSERT_TRUE(converted.ok()) << converted.error();
  EXPECT_TRUE(converted->starts_with(reference_base64("glTF").substr(0, 4)));
  EXPECT_TRUE(testing::files_in(results()).empty());

  // gltfpack's refusal comes back as the Message, and leaves nothing behind either.
  auto broken = mesh_preview_task(write("broken.gltf", "{ not json").string());
  ASSERT_FALSE(broken.ok());
  EXPECT_FALSE(broken.error().empty());

  // A mesh naming a file outside its folder never reaches the page.
  write("secret.png", "TOP SECRET");
  fs::create_directory(dir_ / "model");
  auto leaking = mesh_preview_task(
      write("model/scene.gltf", R"({"asset":{"version":"2.0"},"images":[{"uri":"../secret.png"}]})")
          .string());
  ASSERT_FALSE(leaking.ok());
  EXPECT_EQ(leaking.error(), "Mesh input refers to a file outside its folder: \"../secret.png\"");
  EXPECT_TRUE(testing::files_in(results()).empty());
}

TEST_F(Previews, SourceReadingLimits) {
  fs::create_directory(dir_ / "folder.glb");
  auto folder = read_preview_source(dir_ / "folder.glb");
  ASSERT_FALSE(folder.ok());
  EXPECT_EQ(folder.error(), "Preview source must be a regular file");

  auto missing = read_preview_source(dir_ / "missing.glb");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");

  // Sparse files: exactly the limit is read, one byte more is refused before reading.
  const fs::path big = write("big.glb", "");
  fs::resize_file(big, 268'435'457);
  auto over = read_preview_source(big);
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.error(), "Preview source exceeds 256 MiB");
  fs::resize_file(big, 268'435'456);
  auto exact = read_preview_source(big);
  ASSERT_TRUE(exact.ok()) << exact.error();
  EXPECT_EQ(exact->size(), 268'435'456u);
}

}  // namespace
}  // namespace morvane
