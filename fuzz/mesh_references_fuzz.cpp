// The guard that keeps a mesh input to its own files, on hostile text. The first byte picks the
// reader (glTF or GLB, OBJ, MTL), the rest is the file. Each scan ends without a crash, a decoded
// URI is never longer than as written, and every OBJ or MTL name is a piece of the text; then the
// whole guard runs on the text as a file in a private folder that holds a subfolder, a file and
// links that stay or leave, so that its resolution of every name is exercised as well (an MTL is
// reached through an OBJ naming it).

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "tools/mesh_reference_scan.hpp"
#include "tools/mesh_references.hpp"

namespace {

namespace fs = std::filesystem;

// <tmp>/morvane-mesh-refs-fuzz-XXXXXX/{secret.png, model/{sub/tex.png, link-in -> sub,
// link-out -> .., escape.png -> ../secret.png}}; the input goes into model.
const fs::path& model_folder() {
  static const fs::path folder = [] {
    std::string pattern = (fs::temp_directory_path() / "morvane-mesh-refs-fuzz-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    const fs::path root(pattern);
    std::ofstream(root / "secret.png") << "secret";
    fs::create_directories(root / "model" / "sub");
    std::ofstream(root / "model" / "sub" / "tex.png") << "texture";
    fs::create_directory_symlink("sub", root / "model" / "link-in");
    fs::create_directory_symlink("..", root / "model" / "link-out");
    fs::create_symlink("../secret.png", root / "model" / "escape.png");
    return root / "model";
  }();
  return folder;
}

void write_file(const fs::path& path, std::string_view text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(text.data(), static_cast<std::streamsize>(text.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const int reader = data[0] % 3;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

  auto piece_of_text = [text](std::string_view name) {
    if (text.find(name) == std::string_view::npos) std::abort();
    return true;
  };
  switch (reader) {
    case 0:
      // Decoding never makes a URI longer.
      (void)morvane::scan_gltf_uris({data + 1, size - 1}, [](std::string_view uri) {
        if (morvane::percent_decoded(uri).size() > uri.size()) std::abort();
        return true;
      });
      break;
    case 1:
      if (!morvane::scan_obj_libraries(text, piece_of_text)) std::abort();
      break;
    default:
      if (!morvane::scan_mtl_textures(text, piece_of_text)) std::abort();
      break;
  }

  const fs::path& folder = model_folder();
  fs::path input;
  if (reader == 0) {
    input = folder / "in.gltf";
    write_file(input, text);
  } else if (reader == 1) {
    input = folder / "in.obj";
    write_file(input, text);
  } else {
    input = folder / "in.obj";
    write_file(input, "mtllib lib.mtl\n");
    write_file(folder / "lib.mtl", text);
  }
  (void)morvane::check_mesh_references(input);
  return 0;
}
