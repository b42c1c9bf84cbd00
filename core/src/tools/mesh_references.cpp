#include "tools/mesh_references.hpp"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_set>
#include <vector>

#include "base/ascii_case.hpp"
#include "base/file_descriptor.hpp"
#include "base/file_read.hpp"
#include "base/limits.hpp"
#include "base/os_error.hpp"
#include "base/pixel_buffer.hpp"
#include "base/utf8_lossy.hpp"
#include "tools/mesh_reference_scan.hpp"

namespace morvane {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMaxNames = 65'536;
constexpr char kTooManyNames[] = "Mesh input names more than 65536 files";
constexpr char kLibrariesTooLarge[] = "Mesh material libraries exceed 256 MiB";

enum class InputKind { Other, Obj, Gltf };

// gltfpack's choice of reader: the text after the last point of the whole path.
InputKind input_kind(const fs::path& input) {
  const std::string_view text = input.native();
  const std::size_t dot = text.rfind('.');
  if (dot == std::string_view::npos) return InputKind::Other;
  const std::string_view extension = text.substr(dot);
  if (ascii_equal_ignoring_case(extension, ".obj")) return InputKind::Obj;
  if (ascii_equal_ignoring_case(extension, ".gltf") ||
      ascii_equal_ignoring_case(extension, ".glb")) {
    return InputKind::Gltf;
  }
  return InputKind::Other;
}

std::string_view cut_at_nul(std::string_view s) {
  return s.substr(0, std::min(s.size(), s.find('\0')));
}

// A reference as a refusal shows it: quoted, at most 200 bytes of it, valid UTF-8 with U+FFFD in
// place of control characters.
std::string quoted(std::string_view name) {
  constexpr std::size_t kShown = 200;
  std::string text(1, '"');
  for (char c : utf8_lossy(name.substr(0, kShown))) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
      text += "\uFFFD";
    } else {
      text += c;
    }
  }
  if (name.size() > kShown) text += "\u2026";
  text += '"';
  return text;
}

Failure outside(std::string_view name) {
  return fail("Mesh input refers to a file outside its folder: " + quoted(name));
}

// A URI scheme (RFC 3986): a letter, then letters, digits, "+", "-" or ".", then ":".
bool has_scheme(std::string_view uri) {
  if (uri.empty() || !std::isalpha(static_cast<unsigned char>(uri[0]))) return false;
  for (std::size_t i = 1; i < uri.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(uri[i]);
    if (c == ':') return true;
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
  }
  return false;
}

// `path` is `folder` or lies below it (both in canonical form).
bool is_within(const fs::path& path, const fs::path& folder) {
  auto p = path.begin();
  for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
    if (p == path.end() || *p != *f) return false;
  }
  return true;
}

// A ".." that climbs above the start, with "/" and "\" both taken as separators.
bool climbs_out(std::string_view name) {
  int depth = 0;
  std::size_t at = 0;
  while (at <= name.size()) {
    std::size_t end = name.find_first_of("/\\", at);
    if (end == std::string_view::npos) end = name.size();
    const std::string_view part = name.substr(at, end - at);
    if (part == "..") {
      if (--depth < 0) return true;
    } else if (!part.empty() && part != ".") {
      ++depth;
    }
    at = end + 1;
  }
  return false;
}

// Where a name leads once links are followed.
struct Resolution {
  enum Kind { Missing, Regular, Other, Outside } kind = Missing;
  fs::path file;  // a path to the regular file
  dev_t device = 0;
  ino_t inode = 0;
};

Resolution resolution_of(Resolution::Kind kind) {
  Resolution resolution;
  resolution.kind = kind;
  return resolution;
}

Resolution regular_or_other(const struct stat& st, fs::path file) {
  if (!S_ISREG(st.st_mode)) return resolution_of(Resolution::Other);
  return {Resolution::Regular, std::move(file), st.st_dev, st.st_ino};
}

// The input's folder as the readers see it.
class ReferenceFolder {
 public:
  static Result<ReferenceFolder> of(const fs::path& input) {
    ReferenceFolder folder;
    const std::string& text = input.native();
    const std::size_t slash = text.find_last_of("/\\");
    folder.prefix_ = slash == std::string::npos ? std::string() : text.substr(0, slash + 1);
    const fs::path parent = input.parent_path().empty() ? fs::path(".") : input.parent_path();
    std::error_code ec;
    folder.canonical_ = fs::canonical(parent, ec);
    if (ec) return fail(os_error_text(ec));
    // Without a "\" in the input's path, its prefix is exactly the parent folder, and names
    // without one can be resolved by the kernel beneath that folder.
    if (folder.prefix_.find('\\') == std::string::npos) {
      folder.fd_ = FileDescriptor(::open(parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    }
    return folder;
  }

  // A name a reader takes as a plain file name. Gives the regular files it leads to.
  Result<std::vector<Resolution>> check_file_name(std::string_view name) const {
    return check_path(cut_at_nul(name), name);
  }

  // A name a reader takes as a URI: inline data, or a file name once percent-decoded (the raw
  // form is checked too, for a reader that does not decode).
  Status check_uri(std::string_view uri) const {
    const std::string_view raw = cut_at_nul(uri);
    if (raw.starts_with("data:")) return {};
    const std::string decoded = percent_decoded(raw);
    for (std::string_view form : {raw, cut_at_nul(decoded)}) {
      if (has_scheme(form)) {
        return fail("Mesh input refers to a non-local resource: " + quoted(uri));
      }
      if (auto checked = check_path(form, uri); !checked) return checked.failure();
    }
    return {};
  }

 private:
  Result<std::vector<Resolution>> check_path(std::string_view name, std::string_view shown) const {
    if (!name.empty() && (name[0] == '/' || name[0] == '\\')) return outside(shown);
    if (climbs_out(name)) return outside(shown);
    std::vector<Resolution> files;
    for (const std::string& variant : variants(name)) {
      Resolution resolution = resolve(variant, name);
      switch (resolution.kind) {
        case Resolution::Outside:
          return outside(shown);
        case Resolution::Other:
          return fail("Mesh input refers to something other than a regular file: " + quoted(shown));
        case Resolution::Regular:
          files.push_back(std::move(resolution));
          break;
        case Resolution::Missing:
          break;
      }
    }
    return files;
  }

  // The paths readers open for a name: joined to the input path up to its last separator, with
  // each "\" kept, and with each "\" made a "/" (as the OBJ reader does to the whole path).
  std::vector<std::string> variants(std::string_view name) const {
    std::string joined = prefix_;
    joined += name;
    std::string separated = joined;
    for (char& c : separated) {
      if (c == '\\') c = '/';
    }
    if (separated == joined) return {joined};
    return {joined, separated};
  }

  Resolution resolve(const std::string& variant, std::string_view name) const {
    if (fd_.is_open() && name.find('\\') == std::string_view::npos) {
      if (auto beneath = resolve_beneath(name)) return *beneath;
    }
    return resolve_by_path(variant);
  }

  // The kernel's own walk, which refuses to leave the folder by "..", by an absolute path or by
  // a link. Nothing when it cannot tell (no openat2, a link to an absolute path).
  std::optional<Resolution> resolve_beneath(std::string_view name) const {
    struct open_how how {};
    how.flags = O_PATH | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    const std::string relative = name.empty() ? std::string(".") : std::string(name);
    FileDescriptor fd(
        static_cast<int>(::syscall(SYS_openat2, fd_.get(), relative.c_str(), &how, sizeof how)));
    if (!fd.is_open()) {
      if (errno == ENOENT || errno == ENOTDIR) return resolution_of(Resolution::Missing);
      return std::nullopt;
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return std::nullopt;
    return regular_or_other(st, canonical_ / relative);
  }

  Resolution resolve_by_path(const std::string& variant) const {
    std::error_code ec;
    fs::path resolved = fs::weakly_canonical(variant, ec);
    if (ec || !is_within(resolved, canonical_)) return resolution_of(Resolution::Outside);
    struct stat st {};
    if (::stat(resolved.c_str(), &st) == 0) return regular_or_other(st, std::move(resolved));
    if (errno == ENOENT || errno == ENOTDIR) return resolution_of(Resolution::Missing);
    return resolution_of(Resolution::Outside);
  }

  std::string prefix_;
  fs::path canonical_;
  FileDescriptor fd_;
};

// Checks each distinct name once, stopping at the first refusal or past kMaxNames names.
class NameChecks {
 public:
  // A sink for the scanners; `check` gives the name's verdict.
  template <class Check>
  NameSink sink(char kind, Check check) {
    return [this, kind, check](std::string_view name) {
      std::string key(1, kind);
      key += name;
      if (seen_.contains(key)) return true;
      if (seen_.size() >= kMaxNames) {
        refusal_ = fail(kTooManyNames);
        return false;
      }
      seen_.insert(std::move(key));
      if (auto verdict = check(name); !verdict) {
        refusal_ = verdict;
        return false;
      }
      return true;
    };
  }
  const Status& refusal() const { return refusal_; }

 private:
  std::unordered_set<std::string> seen_;
  Status refusal_;
};

// Hands an OBJ or MTL file to `scan` in blocks of whole lines (statements never span lines),
// read through one small reused buffer: the file is never held whole, only a line longer than the
// buffer. False when the scan stopped; more than `max_bytes` fails with `too_large`.
Result<bool> scan_lines(const fs::path& path, std::uint64_t max_bytes, const char* too_large,
                        const std::function<bool(std::string_view)>& scan,
                        std::uint64_t* bytes_read = nullptr) {
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.is_open()) return fail(os_error_text(errno));
  struct stat st {};
  if (::fstat(file.get(), &st) != 0) return fail(os_error_text(errno));
  if (static_cast<std::uint64_t>(st.st_size) > max_bytes) return fail(too_large);
  constexpr std::size_t kChunk = 256 * 1024;
  std::unique_ptr<std::uint8_t[]> chunk(new std::uint8_t[kChunk]);
  std::string unfinished;  // the start of a line that has not ended yet
  bool going = true;
  std::uint64_t total = 0;
  auto take = [&](std::span<const std::uint8_t> part) {
    total += part.size();
    if (!going) return;
    std::string_view text(reinterpret_cast<const char*>(part.data()), part.size());
    if (!unfinished.empty()) {
      const std::size_t first = text.find('\n');
      unfinished.append(text.substr(0, first == std::string_view::npos ? text.size() : first + 1));
      if (first == std::string_view::npos) return;
      going = scan(unfinished);
      unfinished.clear();
      text.remove_prefix(first + 1);
    }
    const std::size_t last = text.rfind('\n');
    if (last != std::string_view::npos) {
      if (going) going = scan(text.substr(0, last + 1));
      text.remove_prefix(last + 1);
    }
    unfinished.assign(text);
  };
  auto read = read_in_chunks(file.get(), {chunk.get(), kChunk}, max_bytes, too_large, take);
  if (!read) return read.failure();
  if (going && !unfinished.empty()) going = scan(unfinished);
  if (bytes_read) *bytes_read = total;
  return going;
}

Status check_obj(const fs::path& input, const ReferenceFolder& folder) {
  NameChecks checks;
  std::map<std::pair<dev_t, ino_t>, fs::path> libraries;
  const NameSink library_names = checks.sink('f', [&](std::string_view name) -> Status {
    auto files = folder.check_file_name(name);
    if (!files) return files.failure();
    for (Resolution& file : *files) {
      libraries.emplace(std::pair(file.device, file.inode), std::move(file.file));
    }
    return {};
  });
  auto scanned = scan_lines(input, limits::kMaxMeshBytes, limits::kMeshInputTooLarge,
                            [&library_names](std::string_view lines) {
                              return scan_obj_libraries(lines, library_names);
                            });
  if (!scanned) return scanned.failure();
  if (!*scanned) return checks.refusal();

  // The textures of every library that the OBJ may load, within one budget for them all.
  const NameSink textures =
      checks.sink('u', [&folder](std::string_view name) { return folder.check_uri(name); });
  std::uint64_t budget = limits::kMaxMeshBytes;
  for (const auto& [identity, library] : libraries) {
    std::uint64_t used = 0;
    scanned = scan_lines(
        library, budget, kLibrariesTooLarge,
        [&textures](std::string_view lines) { return scan_mtl_textures(lines, textures); }, &used);
    if (!scanned) return scanned.failure();
    if (!*scanned) return checks.refusal();
    budget -= used;
  }
  return {};
}

Status check_gltf(std::span<const std::uint8_t> file, const ReferenceFolder& folder) {
  NameChecks checks;
  auto scanned = scan_gltf_uris(
      file, checks.sink('u', [&folder](std::string_view uri) { return folder.check_uri(uri); }));
  if (!scanned) return scanned;
  return checks.refusal();
}

// Reads up to `size` bytes from `offset` on; fewer when the file ends first.
Result<std::size_t> read_at(int fd, std::uint8_t* to, std::size_t size, off_t offset) {
  std::size_t filled = 0;
  while (filled < size) {
    const ssize_t n = ::pread(fd, to + filled, size - filled, offset + static_cast<off_t>(filled));
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(os_error_text(errno));
    }
    filled += static_cast<std::size_t>(n);
  }
  return filled;
}

// What the glTF reader looks at: a GLB's header and JSON chunk (its binary chunk is never read),
// or the whole JSON file, within the mesh size limit.
Result<PixelBuffer> read_gltf_json(const fs::path& input) {
  FileDescriptor file(::open(input.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.is_open()) return fail(os_error_text(errno));
  struct stat st {};
  if (::fstat(file.get(), &st) != 0) return fail(os_error_text(errno));
  const std::uint64_t size = S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : 0;
  PixelBuffer head(20);
  auto got = read_at(file.get(), head.data(), head.size(), 0);
  if (!got) return got.failure();
  if (*got == head.size() && std::memcmp(head.data(), "glTF", 4) == 0) {
    const std::uint64_t json_end =
        20 + (static_cast<std::uint64_t>(head[12]) | static_cast<std::uint64_t>(head[13]) << 8 |
              static_cast<std::uint64_t>(head[14]) << 16 |
              static_cast<std::uint64_t>(head[15]) << 24);
    head.resize(static_cast<std::size_t>(std::min({json_end, size, limits::kMaxMeshBytes})));
    got = read_at(file.get(), head.data(), head.size(), 0);
    if (!got) return got.failure();
    head.resize(*got);
    return head;
  }
  return read_whole_fd_as<PixelBuffer>(file.get(), size, limits::kMaxMeshBytes,
                                       limits::kMeshInputTooLarge);
}

}  // namespace

Status check_mesh_references(const fs::path& input) {
  const InputKind kind = input_kind(input);
  if (kind == InputKind::Other) return {};
  auto folder = ReferenceFolder::of(input);
  if (!folder) return folder.failure();
  if (kind == InputKind::Obj) return check_obj(input, *folder);
  auto json = read_gltf_json(input);
  if (!json) return json.failure();
  return check_gltf(*json, *folder);
}

}  // namespace morvane
