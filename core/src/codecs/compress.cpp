// The "compress" tool's choice: keep the input's own bytes, encode one named compression type,
// or encode the candidates and keep the shortest, the earlier in a fixed order on a tie; by
// default never return more bytes than the input had.

#include "codecs/compress.hpp"

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "base/limits.hpp"
#include "base/unicode_lowercase.hpp"
#include "base/utf8_lossy.hpp"
#include "base/worker_pool.hpp"
#include "codecs/encode_image.hpp"
#include "codecs/encoders.hpp"

namespace morvane {

namespace {

struct Candidate {
  std::string_view name;
  std::string_view format;
  bool webp_lossy;
};

// In this order; the order decides ties.
constexpr Candidate kAutoCandidates[] = {
    {"png_lossless", "png", false},
    {"webp_lossless", "webp", false},
    {"webp_lossy", "webp", true},
    {"jpg_lossy", "jpg", false},
};

bool is_webp(const Candidate& c) {
  return c.format == "webp";
}

EncodedFile keep_input(std::span<const std::uint8_t> raw, const std::filesystem::path& in) {
  return {Bytes(raw.begin(), raw.end()), input_format_text(in)};
}

}  // namespace

std::string input_format_text(const std::filesystem::path& input) {
  const std::string name = input.filename().native();
  const std::size_t dot = name.rfind('.');
  // A name without a point, or whose only point is its first character, has no extension; an
  // empty extension ("photo.") counts as none.
  if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) return "png";
  const std::string_view ext = std::string_view(name).substr(dot + 1);
  const std::u32string code_points = decode_utf8_lossy(ext);
  if (encode_utf8(code_points) != ext) return "png";  // not valid UTF-8
  return encode_utf8(unicode_lowercase(code_points));
}

Result<EncodedFile> run_compress_with(const Rgba8Image& image,
                                      std::span<const std::uint8_t> raw_input,
                                      const std::filesystem::path& input,
                                      const RequestOptions& options, const CandidateEncoder& encode,
                                      CandidateRun run) {
  std::string type = text_option(options, "compression_type", "auto");
  type = text_option(options, "type", type);

  if (type == "keep") return keep_input(raw_input, input);

  const bool automatic = type == "auto";
  std::span<const Candidate> candidates;
  if (automatic) {
    candidates = kAutoCandidates;
  } else {
    for (const Candidate& c : kAutoCandidates) {
      if (c.name == type) candidates = std::span<const Candidate>(&c, 1);
    }
    if (candidates.empty()) return fail("Unsupported compression type");
  }

  const bool transparent = automatic && has_transparency(image);
  const Status webp_fits = check_webp_size(image.width, image.height);
  if (!automatic && is_webp(candidates.front()) && !webp_fits) return webp_fits.failure();

  std::vector<const Candidate*> chosen;
  for (const Candidate& c : candidates) {
    if (automatic && transparent && c.name == "jpg_lossy") continue;
    if (is_webp(c) && !webp_fits) continue;
    chosen.push_back(&c);
  }
  const RequestOptions base_options = options.is_object() ? options : Json::object();
  auto encode_candidate = [&](const Candidate& c) {
    RequestOptions candidate_options = base_options;
    candidate_options["webp_lossy"] = c.webp_lossy;
    return encode(image, c.format, candidate_options);
  };

  // Encoded at once, the candidates are still judged in list order below, so the winner, the
  // tie rule and the failure reported are those of encoding one after another.
  std::vector<std::optional<Result<Bytes>>> at_once(chosen.size());
  if (run == CandidateRun::AtOnce) {
    WorkerPool::shared().run(chosen.size(), [&](std::size_t i) {
      try {
        at_once[i] = encode_candidate(*chosen[i]);
      } catch (const std::bad_alloc&) {
        at_once[i].emplace(fail(limits::kMemoryExceeded));
      }
    });
  }

  std::optional<Bytes> best;
  std::string_view best_format;
  for (std::size_t i = 0; i < chosen.size(); ++i) {
    Result<Bytes> encoded =
        run == CandidateRun::AtOnce ? std::move(*at_once[i]) : encode_candidate(*chosen[i]);
    if (!encoded) return encoded.failure();
    if (!best || encoded->size() < best->size()) {
      best = std::move(encoded).value();
      best_format = chosen[i]->format;
    }
  }

  // Unreachable: png_lossless is never skipped and a named type is encoded or refused above.
  if (!best) return fail("Unsupported compression type");
  const bool never_increase = bool_option(options, "never_increase", true);
  if (never_increase && best->size() >= raw_input.size()) return keep_input(raw_input, input);
  return EncodedFile{std::move(*best), std::string(best_format)};
}

Result<EncodedFile> run_compress(const Rgba8Image& image, std::span<const std::uint8_t> raw_input,
                                 const std::filesystem::path& input,
                                 const RequestOptions& options) {
  auto file =
      run_compress_with(image, raw_input, input, options, encode_image, CandidateRun::AtOnce);
  if (!file) return file;
  // The reply tells how the result compares with the input.
  const std::size_t original = raw_input.size();
  const Bytes& bytes = file->bytes;
  const bool kept =
      bytes.size() == original && std::equal(bytes.begin(), bytes.end(), raw_input.begin());
  const double denominator = original == 0 ? 1.0 : static_cast<double>(original);
  file->extras = Json{{"original_size", original},
                      {"kept_original", kept},
                      {"savings", 1.0 - static_cast<double>(bytes.size()) / denominator}};
  return file;
}

}  // namespace morvane
