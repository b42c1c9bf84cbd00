#include "tools/mesh_reference_scan.hpp"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/ascii_case.hpp"

namespace morvane {

namespace {

using Json = nlohmann::json;

// Reads a glTF document as a stream of events, never building it, and hands on the "uri" strings
// of the elements of the top-level "buffers" and "images" arrays, duplicate keys included.
class UriCollector final : public nlohmann::json_sax<Json> {
 public:
  explicit UriCollector(const NameSink& sink) : sink_(sink) {}

  bool stopped() const { return stopped_; }
  std::size_t error_at() const { return error_at_; }

  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }

  bool string(string_t& value) override {
    if (!frames_.empty() && frames_.back().role == Role::Element && frames_.back().key == "uri") {
      if (!sink_(value)) {
        stopped_ = true;
        return false;
      }
    }
    return true;
  }
  bool key(string_t& name) override {
    frames_.back().key = name;
    return true;
  }
  bool start_object(std::size_t) override {
    Role role = Role::Other;
    if (frames_.empty()) {
      role = Role::Root;
    } else if (frames_.back().role == Role::ReferenceArray) {
      role = Role::Element;
    }
    frames_.push_back({role, {}});
    return true;
  }
  bool start_array(std::size_t) override {
    const bool references = !frames_.empty() && frames_.back().role == Role::Root &&
                            (frames_.back().key == "buffers" || frames_.back().key == "images");
    frames_.push_back({references ? Role::ReferenceArray : Role::Other, {}});
    return true;
  }
  bool end_object() override {
    frames_.pop_back();
    return true;
  }
  bool end_array() override {
    frames_.pop_back();
    return true;
  }
  bool parse_error(std::size_t position, const std::string&,
                   const nlohmann::detail::exception&) override {
    error_at_ = position;
    return false;
  }

 private:
  enum class Role { Root, ReferenceArray, Element, Other };
  struct Frame {
    Role role;
    std::string key;  // the last key read, in an object
  };

  const NameSink& sink_;
  std::vector<Frame> frames_;
  bool stopped_ = false;
  std::size_t error_at_ = 0;
};

std::uint32_t u32le(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// Space, tab and carriage return: what OBJ and MTL readers skip around words.
bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\r';
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return s;
}

std::string_view cut_at_any(std::string_view s, const char* stops) {
  return s.substr(0, std::min(s.size(), s.find_first_of(stops)));
}

// Every reading of a statement's rest of line `rest` (without its line feed).
bool emit_readings(std::string_view rest, const NameSink& sink) {
  const std::string_view whole = trimmed(rest);
  std::string_view leading = rest;
  while (!leading.empty() && is_blank(leading.front())) leading.remove_prefix(1);
  const std::string_view readings[] = {
      whole,
      cut_at_any(leading, "\t\r"),
      trimmed(cut_at_any(whole, "\r")),
  };
  for (std::string_view reading : readings) {
    if (!reading.empty() && !sink(reading)) return false;
  }
  std::size_t at = 0;
  while (at < whole.size()) {
    while (at < whole.size() && is_blank(whole[at])) ++at;
    std::size_t end = at;
    while (end < whole.size() && !is_blank(whole[end])) ++end;
    if (end > at && !sink(whole.substr(at, end - at))) return false;
    at = end;
  }
  return true;
}

// Calls `statement(keyword, rest)` for each statement of an OBJ or MTL text. A statement starts
// at the beginning of a line, and also after a carriage return inside one (some readers end
// lines there); its rest runs to the line feed.
template <class Statement>
bool for_each_statement(std::string_view text, Statement statement) {
  // The next carriage return at or after the current position, found once for many lines.
  std::size_t next_cr = text.find('\r');
  std::size_t line = 0;
  while (line < text.size()) {
    std::size_t end = text.find('\n', line);
    if (end == std::string_view::npos) end = text.size();
    std::size_t start = line;
    for (;;) {
      std::size_t word = start;
      while (word < end && is_blank(text[word])) ++word;
      std::size_t word_end = word;
      while (word_end < end && !is_blank(text[word_end])) ++word_end;
      if (word_end > word &&
          !statement(text.substr(word, word_end - word), text.substr(word_end, end - word_end))) {
        return false;
      }
      if (next_cr < start) next_cr = text.find('\r', start);
      if (next_cr == std::string_view::npos || next_cr >= end) break;
      start = next_cr + 1;
    }
    line = end + 1;
  }
  return true;
}

// The first "b" or "B" at or after `from`.
std::size_t find_letter_b(std::string_view text, std::size_t from) {
  const char* p = text.data();
  std::size_t i = from;
  const __m128i lower = _mm_set1_epi8(0x20);
  const __m128i b = _mm_set1_epi8('b');
  for (; i + 16 <= text.size(); i += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const int hits = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_or_si128(bytes, lower), b));
    if (hits != 0) return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(hits)));
  }
  for (; i < text.size(); ++i) {
    if ((text[i] | 0x20) == 'b') return i;
  }
  return std::string_view::npos;
}

bool is_texture_keyword(std::string_view keyword) {
  if (keyword.size() > 4 && ascii_equal_ignoring_case(keyword.substr(0, 4), "map_")) return true;
  for (std::string_view name : {"bump", "disp", "decal", "refl", "norm"}) {
    if (ascii_equal_ignoring_case(keyword, name)) return true;
  }
  return false;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

Status scan_gltf_uris(std::span<const std::uint8_t> file, const NameSink& sink) {
  std::span<const std::uint8_t> json = file;
  static constexpr std::uint8_t kMagic[4] = {'g', 'l', 'T', 'F'};
  if (file.size() >= 4 && std::memcmp(file.data(), kMagic, 4) == 0) {
    // Header (magic, version, length), then the first chunk: its length, its type, the JSON.
    if (file.size() < 20) return fail("Mesh input is not a valid GLB");
    const std::uint64_t length = u32le(file.data() + 12);
    if (length > file.size() - 20) return fail("Mesh input is not a valid GLB");
    json = file.subspan(20, static_cast<std::size_t>(length));
  }
  const auto nul = std::find(json.begin(), json.end(), std::uint8_t{0});
  json = json.first(static_cast<std::size_t>(nul - json.begin()));

  UriCollector collector(sink);
  const char* begin = reinterpret_cast<const char*>(json.data());
  if (Json::sax_parse(begin, begin + json.size(), &collector)) return {};
  if (collector.stopped()) return {};
  return fail("Mesh input is not valid glTF JSON (byte " + std::to_string(collector.error_at()) +
              ")");
}

bool scan_obj_libraries(std::string_view text, const NameSink& sink) {
  auto statement = [&sink](std::string_view keyword, std::string_view rest) {
    return !ascii_equal_ignoring_case(keyword, "mtllib") || emit_readings(rest, sink);
  };
  // Statements never span lines, and only a line holding a "b" can hold "mtllib": the lines of
  // numbers between are passed over at memory speed.
  std::size_t from = 0;
  while (from < text.size()) {
    const std::size_t b = find_letter_b(text, from);
    if (b == std::string_view::npos) break;
    const std::size_t before = text.rfind('\n', b);
    const std::size_t start = before == std::string_view::npos ? 0 : before + 1;
    const std::size_t feed = text.find('\n', b);
    const std::size_t end = feed == std::string_view::npos ? text.size() : feed + 1;
    if (!for_each_statement(text.substr(start, end - start), statement)) return false;
    from = end;
  }
  return true;
}

bool scan_mtl_textures(std::string_view text, const NameSink& sink) {
  return for_each_statement(text, [&sink](std::string_view keyword, std::string_view rest) {
    return !is_texture_keyword(keyword) || emit_readings(rest, sink);
  });
}

std::string percent_decoded(std::string_view uri) {
  std::string out;
  out.reserve(uri.size());
  for (std::size_t i = 0; i < uri.size(); ++i) {
    if (uri[i] == '%' && i + 2 < uri.size()) {
      const int high = hex_value(uri[i + 1]);
      const int low = hex_value(uri[i + 2]);
      if (high >= 0 && low >= 0) {
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    out.push_back(uri[i]);
  }
  return out;
}

}  // namespace morvane
