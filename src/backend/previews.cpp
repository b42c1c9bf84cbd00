#include "backend/previews.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "backend/request_preparation.hpp"
#include "base/ascii_case.hpp"
#include "base/base64.hpp"
#include "base/file_descriptor.hpp"
#include "base/file_read.hpp"
#include "base/os_error.hpp"
#include "base/path_nul.hpp"
#include "base/utf8_lossy.hpp"
#include "codecs/load_image.hpp"

namespace morvane {

namespace {

// A file read for a preview, and the message that refuses a larger one.
constexpr std::uint64_t kMaxPreviewBytes = 268'435'456;
constexpr char kPreviewTooLarge[] = "Preview source exceeds 256 MiB";

enum class ImageHandling { Direct, Convert, Refuse };

struct ImageKind {
  ImageHandling handling;
  std::string_view mime;
};

// The path's extension, lower-cased. Every extension the table knows is ASCII, and no character
// outside ASCII lower-cases to one of its letters except the Kelvin sign (to "k", which none
// holds), so ASCII lower-casing decides exactly as the full Unicode mapping would. An extension
// that is not valid UTF-8 counts as none.
std::string lowered_extension(const std::filesystem::path& path) {
  std::string ext = path.extension().string();
  if (ext.empty()) return {};
  ext.erase(0, 1);  // the point
  if (utf8_lossy(ext) != ext) return {};
  return ascii_lowercase(ext);
}

ImageKind image_kind(const std::filesystem::path& path) {
  const std::string ext = lowered_extension(path);
  if (ext == "png") return {ImageHandling::Direct, "image/png"};
  if (ext == "jpg" || ext == "jpeg") return {ImageHandling::Direct, "image/jpeg"};
  if (ext == "webp") return {ImageHandling::Direct, "image/webp"};
  if (ext == "svg" || ext == "tga" || ext == "exr" || ext == "dds") {
    return {ImageHandling::Convert, "image/png"};
  }
  return {ImageHandling::Refuse, {}};
}

// "glb" in any ASCII letter case, exactly three characters.
bool is_glb(const std::filesystem::path& path) {
  return ascii_equal_ignoring_case(path.extension().string(), ".glb");
}

// Runs a conversion and answers the path of its result file.
Result<std::filesystem::path> convert_for_preview(Json request, const char* missing_output,
                                                  const char* failed) {
  auto reply = prepare_and_run_request(std::move(request));
  if (!reply) return reply.failure();
  const Json& r = *reply;
  auto ok = r.find("ok");
  if (ok != r.end() && ok->is_boolean() && ok->get<bool>()) {
    auto output = r.find("output");
    if (output == r.end() || !output->is_string()) return fail(missing_output);
    return std::filesystem::path(output->get<std::string>());
  }
  auto error = r.find("error");
  if (error != r.end() && error->is_string()) return fail(error->get<std::string>());
  return fail(failed);
}

// An open preview source that passed its checks; closed when it goes out of scope.
struct OpenSource {
  FileDescriptor file;
  std::size_t size = 0;
};

// The checks before reading: the metadata (links followed), a regular file, the size limit.
Result<OpenSource> open_preview_source(const std::filesystem::path& path) {
  if (has_nul(path)) return fail(kNulInPath);
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return fail(os_error_text(errno));
  if (!S_ISREG(st.st_mode)) return fail("Preview source must be a regular file");
  if (static_cast<std::uint64_t>(st.st_size) > kMaxPreviewBytes) {
    return fail(kPreviewTooLarge);
  }
  // Non-blocking: a file swapped for a pipe after the test above cannot stall the read.
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!file.is_open()) return fail(os_error_text(errno));
  return OpenSource{std::move(file), static_cast<std::size_t>(st.st_size)};
}

// The answer text: `prefix` and the base64 of the file, in one pass. The file streams through a
// small buffer straight into the answer, so the only large memory is the answer itself. The
// limit holds for what is read, also when the file grows after its size was tested.
Result<std::string> encode_preview_source(const std::filesystem::path& path,
                                          std::string_view prefix) {
  auto source = open_preview_source(path);
  if (!source) return source.failure();
  std::string text;
  text.reserve(prefix.size());
  text.append(prefix);
  base64_reserve(text, source->size);

  constexpr std::size_t kChunk = 3 * 256 * 1024;  // a multiple of 3: no padding mid-stream
  std::vector<std::uint8_t> chunk(kChunk);
  auto read =
      read_in_chunks(source->file.get(), chunk, kMaxPreviewBytes, kPreviewTooLarge,
                     [&](std::span<const std::uint8_t> part) { base64_append(text, part); });
  if (!read) return read.failure();
  return text;
}

// Encodes the file to preview; a temporary one is deleted once it has been read (a failed read
// leaves it where it is).
Result<std::string> encode_and_release(const std::filesystem::path& path, bool temporary,
                                       std::string_view prefix) {
  auto text = encode_preview_source(path, prefix);
  if (!text) return text.failure();
  if (temporary) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
  }
  return text;
}

}  // namespace

Result<PixelBuffer> read_preview_source(const std::filesystem::path& path) {
  auto source = open_preview_source(path);
  if (!source) return source.failure();
  // The file may still grow up to the limit after its size was tested.
  return read_whole_fd_as<PixelBuffer>(source->file.get(), source->size, kMaxPreviewBytes,
                                       kPreviewTooLarge);
}

Result<std::string> image_preview_task(std::string_view path_text) {
  const std::filesystem::path path(path_text);
  if (has_nul(path)) return fail(kNulInPath);
  const ImageKind kind = image_kind(path);
  std::filesystem::path source = path;
  bool temporary = false;
  switch (kind.handling) {
    case ImageHandling::Refuse:
      return fail("Unsupported image format");
    case ImageHandling::Direct: {
      auto probed = probe_image_dimensions(path);
      if (!probed) return probed.failure();
      break;
    }
    case ImageHandling::Convert: {
      Json request{
          {"tool", "convert"}, {"input", std::string(path_text)}, {"options", {{"format", "png"}}}};
      auto converted = convert_for_preview(std::move(request), "Missing preview output",
                                           "Preview conversion failed");
      if (!converted) return converted.failure();
      source = std::move(converted).value();
      temporary = true;
      break;
    }
  }

  std::string prefix = "data:";
  prefix += kind.mime;
  prefix += ";base64,";
  return encode_and_release(source, temporary, prefix);
}

Result<std::string> mesh_preview_task(std::string_view path_text) {
  const std::filesystem::path path(path_text);
  if (has_nul(path)) return fail(kNulInPath);
  std::filesystem::path source = path;
  bool temporary = false;
  if (!is_glb(path)) {
    Json request{{"tool", "mesh-optimize"},
                 {"input", std::string(path_text)},
                 {"options", {{"simplify_ratio", 1.0}}}};
    auto converted = convert_for_preview(std::move(request), "Missing mesh output",
                                         "Mesh preview conversion failed");
    if (!converted) return converted.failure();
    source = std::move(converted).value();
    temporary = true;
  }
  return encode_and_release(source, temporary, "");
}

}  // namespace morvane
