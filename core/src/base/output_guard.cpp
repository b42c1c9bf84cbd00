// The output-path guard: no parent-directory traversal, and never the input file itself unless
// the request says so.

#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/os_error.hpp"
#include "base/output_guard.hpp"
#include "base/path_nul.hpp"
#include "base/unicode_lowercase.hpp"
#include "base/utf8_lossy.hpp"

namespace morvane {

namespace fs = std::filesystem;

namespace {

// Both "/" and "\" separate components, so a ".." written either way is found.
bool has_parent_component(std::string_view path) {
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = path.size();
    if (path.substr(start, end - start) == "..") return true;
    start = end + 1;
  }
  return false;
}

bool exists_following_links(const fs::path& path, struct stat* st) {
  return ::stat(path.c_str(), st) == 0;
}

Result<fs::path> canonical_path(const fs::path& path) {
  std::unique_ptr<char, decltype(&::free)> resolved(::realpath(path.c_str(), nullptr), ::free);
  if (!resolved) return fail(os_error_text(errno));
  return fs::path(resolved.get());
}

// The path without trailing separators and trailing "." components, so that its last component
// is a name ("a/b/" and "a/b/." both end in "b").
fs::path without_trailing_dots(const fs::path& path) {
  std::string text = path.native();
  for (;;) {
    if (text.size() > 1 && text.back() == '/') {
      text.pop_back();
    } else if (text == "." || (text.size() > 1 && text.ends_with("/."))) {
      text.pop_back();
    } else {
      break;
    }
  }
  return fs::path(text);
}

// The canonical form of an output that may not exist yet: the nearest existing ancestor,
// canonicalised, followed by the names below it.
Result<fs::path> canonical_output(const fs::path& output) {
  struct stat st;
  if (exists_following_links(output, &st)) return canonical_path(output);

  fs::path current = output;
  if (!output.is_absolute()) {
    std::error_code ec;
    fs::path cwd = fs::current_path(ec);
    if (ec) return fail(os_error_text(ec));
    current = cwd / output;
  }

  std::vector<fs::path> names;
  while (!exists_following_links(current, &st)) {
    current = without_trailing_dots(current);
    fs::path name = current.filename();
    if (name.empty() || name == "." || name == "..") return fail("Invalid output");
    names.push_back(std::move(name));
    fs::path parent = current.parent_path();
    if (parent.empty() || parent == current) return fail("Invalid output");
    current = std::move(parent);
  }

  auto result = canonical_path(current);
  if (!result) return result;
  for (auto it = names.rbegin(); it != names.rend(); ++it) *result /= *it;
  return result;
}

std::u32string folded_name(const fs::path& path) {
  return unicode_lowercase(decode_utf8_lossy(path.native()));
}

// The identity of a path, links followed.
std::optional<FileIdentity> identity_of(const fs::path& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileIdentity{st.st_dev, st.st_ino};
}

}  // namespace

Result<OutputGuard> check_output_path(const fs::path& input, const fs::path& output,
                                      bool overwrite_input) {
  if (has_parent_component(output.native())) {
    return fail("Output paths must not contain parent-directory traversal");
  }
  // A NUL would cut the path short in every system call, so the file written would not be the
  // one named.
  if (has_nul(output) || has_nul(input)) return fail(kNulInPath);
  if (overwrite_input) return OutputGuard{};

  auto canonical_input = canonical_path(input);
  if (!canonical_input) return canonical_input.failure();
  auto canonical_out = canonical_output(output);
  if (!canonical_out) return canonical_out.failure();

  if (folded_name(*canonical_input) == folded_name(*canonical_out)) return fail(kRefuseInput);

  // Equal device and inode: the same file whatever the names. An output that cannot be read (not
  // yet written) is a different file.
  const std::optional<FileIdentity> input_identity = identity_of(*canonical_input);
  if (!input_identity) return fail(os_error_text(errno));
  if (identity_of(*canonical_out) == input_identity) return fail(kRefuseInput);
  return OutputGuard{input_identity};
}

}  // namespace morvane
