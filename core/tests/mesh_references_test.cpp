// The guard that keeps a mesh input to its own files: glTF URIs (a GLB's JSON chunk included), an
// OBJ's material libraries and their textures, against a folder of real files and links made
// here, with a secret beside the input's folder.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"
#include "tools/mesh_reference_scan.hpp"
#include "tools/mesh_references.hpp"

namespace morvane {
namespace {

namespace fs = std::filesystem;

// A glTF document whose "images" (or "buffers") hold one element with the given uri (JSON text).
std::string gltf_naming(const std::string& uri_json, const char* array = "images") {
  return std::string(R"({"asset":{"version":"2.0"},")") + array + R"(":[{"uri":)" + uri_json +
         "}]}";
}

// A GLB holding `json` as its JSON chunk and an empty binary chunk.
std::string glb_of(std::string json) {
  while (json.size() % 4 != 0) json += ' ';
  auto u32 = [](std::uint32_t v) {
    return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 24)};
  };
  const auto total = static_cast<std::uint32_t>(12 + 8 + json.size() + 8);
  return "glTF" + u32(2) + u32(total) + u32(static_cast<std::uint32_t>(json.size())) + "JSON" +
         json + u32(0) + std::string("BIN\0", 4);
}

constexpr char kOutside[] = "Mesh input refers to a file outside its folder: ";
constexpr char kNonLocal[] = "Mesh input refers to a non-local resource: ";
constexpr char kNotRegular[] = "Mesh input refers to something other than a regular file: ";

class MeshReferences : public ::testing::Test {
 protected:
  // <tmp>/secret.png beside the input's folder <tmp>/model, which holds inside.bin, sub/tex.png,
  // a fifo, links that stay (link-in -> sub, absolute-in.png -> <model>/sub/tex.png) and links that
  // leave (link-out -> .., escape.png -> ../secret.png, absolute-out.png -> <tmp>/secret.png), and
  // mats/ok.mtl.
  void SetUp() override {
    tmp_.write("secret.png", "TOP SECRET");
    fs::create_directories(model_ / "sub");
    fs::create_directories(model_ / "mats");
    tmp_.write("model/inside.bin", "bytes");
    tmp_.write("model/sub/tex.png", "texture");
    ASSERT_EQ(::mkfifo((model_ / "fifo").c_str(), 0600), 0);
    fs::create_directory_symlink("sub", model_ / "link-in");
    fs::create_directory_symlink("..", model_ / "link-out");
    fs::create_symlink("../secret.png", model_ / "escape.png");
    fs::create_symlink(model_ / "sub" / "tex.png", model_ / "absolute-in.png");
    fs::create_symlink(tmp_ / "secret.png", model_ / "absolute-out.png");
    tmp_.write("model/mats/ok.mtl", "newmtl m\nmap_Kd sub/tex.png\n");
  }

  Status check(const std::string& name, const std::string& content) {
    return check_mesh_references(tmp_.write("model/" + name, content));
  }

  testing::TempDir tmp_{"mesh-refs"};
  const fs::path model_ = tmp_ / "model";
};

TEST_F(MeshReferences, GltfUris) {
  struct Case {
    std::string content;
    std::string error;  // empty: accepted
  };
  const std::string q = "\"";
  const Case cases[] = {
      // Files of its own, inline data, a missing file (gltfpack reports that itself).
      {gltf_naming(R"("inside.bin")", "buffers"), ""},
      {gltf_naming(R"("sub/tex.png")"), ""},
      {gltf_naming(R"("sub%2Ftex.png")"), ""},
      {gltf_naming(R"("link-in/tex.png")"), ""},
      {gltf_naming(R"("absolute-in.png")"), ""},
      {gltf_naming(R"("missing.png")"), ""},
      {gltf_naming(R"("sub/../inside.bin")"), ""},
      {gltf_naming(R"("data:application/octet-stream;base64,AAAA")", "buffers"), ""},
      // A "uri" anywhere else is nobody's file.
      {R"({"extras":{"uri":"../secret.png"},"images":[{"extras":{"uri":"/etc/passwd"}}]})", ""},
      // Everything after a NUL byte is unseen by the glTF reader.
      {gltf_naming(R"("inside.bin")") + std::string(1, '\0') + "garbage", ""},
      // Leaving the folder: by "..", encoded or not, by an absolute path, by a link.
      {gltf_naming(R"("../secret.png")"), kOutside + q + "../secret.png" + q},
      {gltf_naming(R"("../../../../etc/passwd")", "buffers"),
       kOutside + q + "../../../../etc/passwd" + q},
      {gltf_naming(R"("%2e%2e/secret.png")"), kOutside + q + "%2e%2e/secret.png" + q},
      {gltf_naming(R"("..%2Fsecret.png")"), kOutside + q + "..%2Fsecret.png" + q},
      {gltf_naming(R"("..\\secret.png")"), kOutside + q + "..\\secret.png" + q},
      {gltf_naming(R"("sub/../../secret.png")"), kOutside + q + "sub/../../secret.png" + q},
      {gltf_naming(R"("/etc/passwd")"), kOutside + q + "/etc/passwd" + q},
      {gltf_naming(R"("%2Fetc/passwd")"), kOutside + q + "%2Fetc/passwd" + q},
      {gltf_naming(R"("link-out/secret.png")"), kOutside + q + "link-out/secret.png" + q},
      {gltf_naming(R"("escape.png")"), kOutside + q + "escape.png" + q},
      {gltf_naming(R"("absolute-out.png")"), kOutside + q + "absolute-out.png" + q},
      {gltf_naming(R"("link-in/../../secret.png")"), kOutside + q + "link-in/../../secret.png" + q},
      // JSON escapes are the reader's too; a NUL ends the name the reader opens.
      {gltf_naming(R"("\u002e\u002e/secret.png")"), kOutside + q + "../secret.png" + q},
      {gltf_naming(R"("../secret.png\u0000.png")"), kOutside + q + "../secret.png\uFFFD.png" + q},
      // The last of two keys is not the only one read.
      {R"({"images":[{"uri":"inside.bin","uri":"../secret.png"}]})",
       kOutside + q + "../secret.png" + q},
      {R"({"images":[{"uri":"sub/tex.png"}],"images":[{"uri":"../secret.png"}]})",
       kOutside + q + "../secret.png" + q},
      // Other schemes, and a drive letter, which reads as one.
      {gltf_naming(R"("file:///etc/passwd")"), kNonLocal + q + "file:///etc/passwd" + q},
      {gltf_naming(R"("https://example.invalid/t.png")"),
       kNonLocal + q + "https://example.invalid/t.png" + q},
      {gltf_naming(R"("DATA:,x")"), kNonLocal + q + "DATA:,x" + q},
      {gltf_naming(R"("C:\\x.png")"), kNonLocal + q + "C:\\x.png" + q},
      // Something other than a file.
      {gltf_naming(R"("fifo")"), kNotRegular + q + "fifo" + q},
      {gltf_naming(R"("sub")"), kNotRegular + q + "sub" + q},
      {gltf_naming(R"("")"), kNotRegular + q + q},
      // A document that cannot be read is refused, since gltfpack might read it otherwise.
      {"{ not json", "Mesh input is not valid glTF JSON (byte 4)"},
      {gltf_naming(R"("\xff")"), "Mesh input is not valid glTF JSON (byte 47)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    Status verdict = check("scene.gltf", c.content);
    EXPECT_EQ(verdict.ok() ? "" : verdict.error(), c.error);
  }
}

TEST_F(MeshReferences, GlbJsonChunk) {
  // The reader looks for the GLB magic whatever the extension says.
  for (const char* name : {"scene.glb", "scene.GLTF"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(check(name, glb_of(gltf_naming(R"("inside.bin")", "buffers"))).ok());
    Status out = check(name, glb_of(gltf_naming(R"("../secret.png")", "buffers")));
    EXPECT_EQ(out.ok() ? "" : out.error(), std::string(kOutside) + "\"../secret.png\"");
  }
  std::string truncated = glb_of(gltf_naming(R"("inside.bin")"));
  truncated.resize(30);
  for (const std::string& bad : {truncated, std::string("glTF\2\0\0\0", 8)}) {
    Status verdict = check("scene.glb", bad);
    EXPECT_EQ(verdict.ok() ? "" : verdict.error(), "Mesh input is not a valid GLB");
  }
  // A JSON document named .glb is read as JSON.
  Status json = check("scene.glb", gltf_naming(R"("../secret.png")"));
  EXPECT_FALSE(json.ok());
}

TEST_F(MeshReferences, ObjLibrariesAndTheirTextures) {
  tmp_.write("x.mtl", "newmtl m\nmap_Kd sub/tex.png\n");
  struct Case {
    std::string obj;
    std::string mtl;  // written to model/mats/m.mtl when not empty
    std::string error;
  };
  const std::string q = "\"";
  const Case cases[] = {
      {"mtllib mats/ok.mtl\nv 0 0 0\n", "", ""},
      {"mtllib mats/m.mtl\n", "newmtl a\nmap_Kd sub/tex.png\nmap_Ks -s 1 1 1 sub/tex.png\n", ""},
      {"mtllib missing.mtl\n", "", ""},
      {"# mtllib ../x.mtl\nusemtl ../x.mtl\n", "", ""},
      // The library itself must be one of the input's files.
      {"mtllib ../x.mtl\n", "", kOutside + q + "../x.mtl" + q},
      {"v 0 0 0\n  mtllib   ../x.mtl  \r\n", "", kOutside + q + "../x.mtl" + q},
      {"MTLLIB ../x.mtl\n", "", kOutside + q + "../x.mtl" + q},
      {"mtllib mats/ok.mtl ../x.mtl\n", "", kOutside + q + "../x.mtl" + q},
      {"mtllib ..\\x.mtl\n", "", kOutside + q + "..\\x.mtl" + q},
      {"mtllib /etc/passwd\n", "", kOutside + q + "/etc/passwd" + q},
      {"v 0 0 0\rmtllib ../x.mtl\n", "", kOutside + q + "../x.mtl" + q},
      {"mtllib fifo\n", "", kNotRegular + q + "fifo" + q},
      // So must the textures of every library it loads, however the statement is written.
      {"mtllib mats/m.mtl\n", "newmtl a\nmap_Kd ../secret.png\n",
       kOutside + q + "../secret.png" + q},
      {"mtllib mats/m.mtl\n", "newmtl a\n\tmap_Kd -o 0 0 0 -bm 1 ../secret.png\n",
       kOutside + q + "../secret.png" + q},
      {"mtllib mats/m.mtl\n", "newmtl a\nbump /etc/passwd\n", kOutside + q + "/etc/passwd" + q},
      {"mtllib mats/m.mtl\n", "newmtl a\ndisp escape.png\n", kOutside + q + "escape.png" + q},
      {"mtllib mats/m.mtl\n", "newmtl a\nmap_d %2e%2e/secret.png\n",
       kOutside + q + "%2e%2e/secret.png" + q},
      {"mtllib mats/m.mtl\n", "newmtl a\nrefl -type sphere http://example.invalid/s.png\n",
       kNonLocal + q + "http://example.invalid/s.png" + q},
      {"mtllib mats\\m.mtl\n", "newmtl a\nnorm ../secret.png\n",
       kOutside + q + "../secret.png" + q},
      {"mtllib mats/m.mtl\n", "newmtl a\nmap_Kd sub/tex.png\rdecal ../secret.png\n",
       kOutside + q + "../secret.png" + q},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.obj + " / " + c.mtl);
    if (!c.mtl.empty()) tmp_.write("model/mats/m.mtl", c.mtl);
    Status verdict = check("scene.obj", c.obj);
    EXPECT_EQ(verdict.ok() ? "" : verdict.error(), c.error);
  }
}

TEST_F(MeshReferences, WhichInputsAreRead) {
  const std::string escaping_obj = "mtllib ../x.mtl\n";
  // gltfpack picks its reader by the text after the last point of the path: a file named ".obj"
  // is an OBJ, a name in any letter case counts, and it refuses other inputs itself.
  EXPECT_FALSE(check(".obj", escaping_obj).ok());
  EXPECT_FALSE(check("scene.OBJ", escaping_obj).ok());
  EXPECT_TRUE(check("scene.stl", escaping_obj).ok());
  EXPECT_TRUE(check("scene", escaping_obj).ok());

  // A relative input resolves against the working folder.
  const fs::path old = fs::current_path();
  fs::current_path(model_);
  tmp_.write("model/rel.gltf", gltf_naming(R"("../secret.png")"));
  Status relative = check_mesh_references("rel.gltf");
  tmp_.write("model/rel-ok.gltf", gltf_naming(R"("sub/tex.png")"));
  Status relative_ok = check_mesh_references("rel-ok.gltf");
  fs::current_path(old);
  EXPECT_FALSE(relative.ok());
  EXPECT_TRUE(relative_ok.ok()) << relative_ok.error();

  // An input reached through a link is judged by the folder it was named in.
  fs::create_directory_symlink(model_, tmp_ / "via");
  tmp_.write("model/via.gltf", gltf_naming(R"("sub/tex.png")"));
  EXPECT_TRUE(check_mesh_references(tmp_ / "via" / "via.gltf").ok());
}

TEST_F(MeshReferences, ManyNamesAndLargeLibraries) {
  // One name per line, each distinct: the guard stops counting at 65,536.
  std::string many;
  for (int i = 0; i <= 65'536; ++i) many += "mtllib m" + std::to_string(i) + ".mtl\n";
  Status verdict = check("many.obj", many);
  EXPECT_EQ(verdict.ok() ? "" : verdict.error(), "Mesh input names more than 65536 files");
  // The same name many times over is one name.
  std::string same;
  for (int i = 0; i <= 100'000; ++i) same += "mtllib mats/ok.mtl\n";
  EXPECT_TRUE(check("same.obj", same).ok());

  // Libraries are read within one 256 MiB budget (sparse files: nothing is written).
  const fs::path big = model_ / "big.mtl";
  tmp_.write("model/big.mtl", "");
  fs::resize_file(big, 268'435'457);
  verdict = check("big.obj", "mtllib big.mtl\n");
  EXPECT_EQ(verdict.ok() ? "" : verdict.error(), "Mesh material libraries exceed 256 MiB");
}

TEST(MeshReferenceScan, ReadingsOfOneStatement) {
  std::vector<std::string> names;
  auto collect = [&names](std::string_view name) {
    names.emplace_back(name);
    return true;
  };
  // The whole rest, the rest up to a tab (older readers), and each word.
  ASSERT_TRUE(scan_obj_libraries("mtllib  a b.mtl\tc \r\n", collect));
  EXPECT_EQ(names,
            (std::vector<std::string>{"a b.mtl\tc", "a b.mtl", "a b.mtl\tc", "a", "b.mtl", "c"}));
  names.clear();
  ASSERT_TRUE(scan_mtl_textures("map_Kd -s 1 2 3 t.png\nKd 1 1 1\nmap_Ka\n", collect));
  EXPECT_EQ(names, (std::vector<std::string>{"-s 1 2 3 t.png", "-s 1 2 3 t.png", "-s 1 2 3 t.png",
                                             "-s", "1", "2", "3", "t.png"}));
  // A sink that says stop ends the scan.
  int calls = 0;
  EXPECT_FALSE(scan_obj_libraries("mtllib a\nmtllib b\n", [&calls](std::string_view) {
    ++calls;
    return false;
  }));
  EXPECT_EQ(calls, 1);
}

// Lines of numbers are passed over quickly; a library statement is found wherever it sits: at
// the start, behind lines of any length (so at every offset within a block of bytes), after a
// carriage return, in capitals, on a last line without a line feed, or beside other "b"s.
TEST(MeshReferenceScan, LibrariesAmongLinesOfNumbers) {
  struct Case {
    std::string_view statement;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"mtllib a.mtl\n", {"a.mtl", "a.mtl", "a.mtl", "a.mtl"}},
      {"MtlLib B.mtl", {"B.mtl", "B.mtl", "B.mtl", "B.mtl"}},
      {"v 1 2 3\rmtllib c.mtl\n", {"c.mtl", "c.mtl", "c.mtl", "c.mtl"}},
      {"f 1 2 3 b\n  mtllib d.mtl\nbb\n", {"d.mtl", "d.mtl", "d.mtl", "d.mtl"}},
      {"g mesh\nusemtl lib\n", {}},
  };
  for (const Case& c : cases) {
    for (std::size_t pad = 0; pad < 40; ++pad) {
      const std::string text =
          "v " + std::string(pad, '1') + " 0 0\nf 1 2 3\n" + std::string(c.statement);
      std::vector<std::string> names;
      ASSERT_TRUE(scan_obj_libraries(text, [&names](std::string_view name) {
        names.emplace_back(name);
        return true;
      }));
      EXPECT_EQ(names, c.names) << c.statement << " after " << pad;
    }
  }
}

TEST(MeshReferenceScan, PercentDecoding) {
  EXPECT_EQ(percent_decoded("%2e%2E/a%20b%"), "../a b%");
  EXPECT_EQ(percent_decoded("%zz%4"), "%zz%4");
  EXPECT_EQ(percent_decoded("%00x"), std::string(1, '\0') + "x");
}

}  // namespace
}  // namespace morvane
