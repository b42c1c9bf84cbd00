#include "backend/sidecar.hpp"

#include <sys/stat.h>

#include <atomic>

#include "base/file_read.hpp"
#include "platform/os/resource_folder.hpp"
#include "platform/os/sha256.hpp"
#include "sidecar_digest.hpp"

namespace morvane {

namespace {

// Written once with a compare-and-swap; the stored path is never freed, so a reader may keep the
// pointer for the life of the process.
std::atomic<const std::filesystem::path*> sidecar_cell{nullptr};

bool names_regular_file(const std::filesystem::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::string_view sidecar_digest() {
  return SIDECAR_DIGEST;
}

void append_hex_digits(std::string& text, std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  for (std::uint8_t b : bytes) {
    text += kDigits[b >> 4];
    text += kDigits[b & 15];
  }
}

bool verify_sidecar(const std::filesystem::path& file, std::string_view expected) {
  auto bytes = read_whole_file(file);
  if (!bytes) return false;
  const os::Sha256Digest digest = os::sha256(*bytes);
  std::string text;
  text.reserve(64);
  append_hex_digits(text, std::span(digest).first(1));
  append_hex_digits(text, std::span(digest).subspan(1));
  return text.size() == 64 && text == expected;
}

bool verify_sidecar(const std::filesystem::path& file) {
  return verify_sidecar(file, sidecar_digest());
}

std::optional<std::filesystem::path> find_verified_sidecar(const std::filesystem::path& resources) {
  std::filesystem::path candidate = resources / kSidecarRelativePath;
  if (!names_regular_file(candidate) || !verify_sidecar(candidate)) return std::nullopt;
  return candidate;
}

Status locate_sidecar(const std::filesystem::path& resources) {
  if (auto found = find_verified_sidecar(resources)) remember_sidecar_path(*found);
  return {};
}

Status locate_sidecar() {
  auto resources = os::resource_folder();
  if (!resources) return resources.failure();
  return locate_sidecar(*resources);
}

std::optional<std::filesystem::path> sidecar_path() {
  const std::filesystem::path* p = sidecar_cell.load(std::memory_order_acquire);
  if (!p) return std::nullopt;
  return *p;
}

bool remember_sidecar_path(const std::filesystem::path& path) {
  auto* fresh = new std::filesystem::path(path);
  const std::filesystem::path* expected = nullptr;
  if (sidecar_cell.compare_exchange_strong(expected, fresh, std::memory_order_acq_rel)) return true;
  delete fresh;
  return false;
}

}  // namespace morvane
