// The engine's request road: the input is a request's JSON text, a NUL byte, then the bytes of
// the input file. The request's own "input" only lends its extension (so every format and tool
// is reached); the file, "output" and "output_dir" all live in a private folder emptied after
// each run. The reply is never a crash, whatever the request or the file.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "tools/dispatch.hpp"

namespace {

namespace fs = std::filesystem;
using morvane::Json;

const fs::path& work_folder() {
  static const fs::path folder = [] {
    std::string pattern = (fs::temp_directory_path() / "morvane-fuzz-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    return fs::path(pattern);
  }();
  return folder;
}

// Letters and digits of the extension only, at most eight: no path can be made from it. SVG
// input is left to the sanitiser's own target: rendering it belongs to the renderer's process.
std::string plain_extension(const Json& value) {
  if (!value.is_string()) return "png";
  const std::string ext = fs::path(value.get<std::string>()).extension().string();
  std::string out, lower;
  for (char c : ext) {
    if (std::isalnum(static_cast<unsigned char>(c)) && out.size() < 8) {
      out.push_back(c);
      lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
  }
  return lower == "svg" ? "png" : out;
}

void empty_folder(const fs::path& folder) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) fs::remove_all(entry.path(), ec);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view all(reinterpret_cast<const char*>(data), size);
  const std::size_t nul = all.find('\0');
  const std::string_view request_text = all.substr(0, nul);
  const std::string_view file = nul == std::string_view::npos ? "" : all.substr(nul + 1);

  Json request = Json::parse(request_text, nullptr, false);
  if (request.is_discarded()) return 0;
  const fs::path& folder = work_folder();
  if (request.is_object()) {
    const std::string ext = plain_extension(request.value("input", Json()));
    const fs::path input = folder / ("in." + ext);
    std::ofstream(input, std::ios::binary)
        .write(file.data(), static_cast<std::streamsize>(file.size()));
    request["input"] = input.string();
    if (auto it = request.find("output"); it != request.end() && it->is_string()) {
      *it = (folder / ("out." + plain_extension(*it))).string();
    }
    if (auto it = request.find("output_dir"); it != request.end() && it->is_string()) {
      *it = (folder / "maps").string();
    }
  }
  (void)morvane::run_native_request(request, std::nullopt);
  empty_folder(folder);
  return 0;
}
