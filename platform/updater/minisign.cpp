#include "platform/updater/minisign.hpp"

#include <sodium.h>

#include <array>
#include <string>
#include <vector>

#include "base/shortened_text.hpp"

namespace morvane::updater {

namespace {

constexpr std::size_t kKeyIdBytes = 8;
constexpr std::string_view kUntrusted = "untrusted comment:";
constexpr std::string_view kTrusted = "trusted comment: ";

struct PublicKey {
  std::array<std::uint8_t, kKeyIdBytes> key_id{};
  std::array<std::uint8_t, crypto_sign_PUBLICKEYBYTES> key{};
};

struct Signature {
  bool prehashed = false;
  std::array<std::uint8_t, kKeyIdBytes> key_id{};
  std::array<std::uint8_t, crypto_sign_BYTES> signature{};
  std::string trusted_comment;
  std::array<std::uint8_t, crypto_sign_BYTES> global_signature{};
};

bool sodium_ready() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

// Base64 (standard alphabet, padded) that decodes to exactly `size` bytes (any size when
// `size` is 0); blanks and line ends are skipped.
bool decode_base64(std::string_view text, std::vector<std::uint8_t>& out, std::size_t size = 0) {
  out.assign(text.size() / 4 * 3 + 3, 0);
  std::size_t length = 0;
  const char* end = nullptr;
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), " \t\r\n", &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size() || (size != 0 && length != size)) {
    return false;
  }
  out.resize(length);
  return true;
}

// The lines of a small text file, without their line ends; a last empty line is dropped.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

Result<PublicKey> read_public_key(std::string_view base64_file) {
  const Failure invalid = fail("The update public key is not a minisign public key");
  std::vector<std::uint8_t> file;
  if (base64_file.empty() || base64_file.size() > 4096 || !decode_base64(base64_file, file)) {
    return invalid;
  }
  const std::string_view text(reinterpret_cast<const char*>(file.data()), file.size());
  const auto lines = lines_of(text);
  if (lines.size() != 2 || !lines[0].starts_with(kUntrusted)) return invalid;
  std::vector<std::uint8_t> key;
  if (!decode_base64(lines[1], key, 2 + kKeyIdBytes + crypto_sign_PUBLICKEYBYTES) ||
      key[0] != 'E' || key[1] != 'd') {
    return invalid;
  }
  PublicKey out;
  std::copy(key.begin() + 2, key.begin() + 2 + kKeyIdBytes, out.key_id.begin());
  std::copy(key.begin() + 2 + kKeyIdBytes, key.end(), out.key.begin());
  return out;
}

Result<Signature> read_signature(std::string_view text) {
  const Failure invalid = fail("The release signature is not a minisign signature");
  const auto lines = lines_of(text);
  if (lines.size() != 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted)) {
    return invalid;
  }
  std::vector<std::uint8_t> bytes;
  if (!decode_base64(lines[1], bytes, 2 + kKeyIdBytes + crypto_sign_BYTES) || bytes[0] != 'E' ||
      (bytes[1] != 'd' && bytes[1] != 'D')) {
    return invalid;
  }
  Signature out;
  out.prehashed = bytes[1] == 'D';
  std::copy(bytes.begin() + 2, bytes.begin() + 2 + kKeyIdBytes, out.key_id.begin());
  std::copy(bytes.begin() + 2 + kKeyIdBytes, bytes.end(), out.signature.begin());
  out.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
  if (!decode_base64(lines[3], bytes, crypto_sign_BYTES)) return invalid;
  std::copy(bytes.begin(), bytes.end(), out.global_signature.begin());
  return out;
}

// True when one of the comment's blank- or tab-separated words is exactly `word`.
bool has_word(std::string_view comment, std::string_view word) {
  std::size_t at = 0;
  while (at <= comment.size()) {
    const std::size_t end = comment.find_first_of(" \t", at);
    if (comment.substr(at, end - at) == word) return true;
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
  return false;
}

bool names_some_version(std::string_view comment) {
  std::size_t at = 0;
  while (at < comment.size()) {
    const std::size_t end = comment.find_first_of(" \t", at);
    if (comment.substr(at, end - at).starts_with("version:")) return true;
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
  return false;
}

}  // namespace

Status verify_minisign(std::span<const std::uint8_t> data, std::string_view signature_file,
                       std::string_view public_key_base64,
                       std::optional<std::string_view> required_version) {
  if (!sodium_ready()) return fail("The signature library could not be initialised");
  auto key = read_public_key(public_key_base64);
  if (!key) return key.failure();
  auto signature = read_signature(signature_file);
  if (!signature) return signature.failure();
  if (signature->key_id != key->key_id) {
    return fail("The release is signed with another key than this build's update key");
  }

  int verified;
  if (signature->prehashed) {
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> hash{};
    crypto_generichash(hash.data(), hash.size(), data.data(), data.size(), nullptr, 0);
    verified = crypto_sign_verify_detached(signature->signature.data(), hash.data(), hash.size(),
                                           key->key.data());
  } else {
    verified = crypto_sign_verify_detached(signature->signature.data(), data.data(), data.size(),
                                           key->key.data());
  }
  if (verified != 0) return fail("The release signature does not match the downloaded installer");

  std::vector<std::uint8_t> global(signature->signature.begin(), signature->signature.end());
  global.insert(global.end(), signature->trusted_comment.begin(), signature->trusted_comment.end());
  if (crypto_sign_verify_detached(signature->global_signature.data(), global.data(), global.size(),
                                  key->key.data()) != 0) {
    return fail("The trusted comment of the release signature does not verify");
  }

  if (required_version) {
    const std::string word = "version:" + std::string(*required_version);
    if (!has_word(signature->trusted_comment, word)) {
      if (!names_some_version(signature->trusted_comment)) {
        return fail("The release signature names no version");
      }
      return fail("The release signature was made for another version than " +
                  shortened(*required_version));
    }
  }
  return {};
}

}  // namespace morvane::updater
