#include "css_references.hpp"

#include <optional>
#include <vector>

#include "base/ascii_case.hpp"

namespace morvane {

namespace {

// A scanner that follows the CSS tokenizer's rules wherever they decide whether a url(...) or
// an @import is there: comments, strings, escapes, names and the two forms of url. Everything
// else is read one character at a time. Where it cannot tell, it counts a reference (the text
// is then left out, never let through).
class Scanner {
 public:
  explicit Scanner(std::string_view css) : s_(css) {}

  struct Segment {
    std::size_t begin, end;  // end is the separator's offset, or the text's end
    bool outside;
  };

  // Splits the text at the separators outside brackets and marks each part.
  std::vector<Segment> segments() {
    std::vector<Segment> out;
    std::size_t begin = 0;
    bool outside = false;
    int depth = 0;
    while (i_ < s_.size()) {
      char c = s_[i_];
      if (c == '/' && at(i_ + 1) == '*') {
        std::size_t close = s_.find("*/", i_ + 2);
        i_ = close == std::string_view::npos ? s_.size() : close + 2;
      } else if (c == '"' || c == '\'') {
        string_token();
      } else if (c == '@' && starts_name(i_ + 1)) {
        ++i_;
        if (name() == "import") outside = true;
      } else if (starts_name(i_)) {
        std::string n = name();
        if (at(i_) == '(') {
          ++i_;
          if (n == "url") {
            if (!url_rest(depth)) outside = true;
          } else {
            ++depth;
          }
        }
      } else if (c == '(' || c == '[') {
        ++depth;
        ++i_;
      } else if (c == ')' || c == ']') {
        if (depth > 0) --depth;
        ++i_;
      } else if (depth == 0 && (c == ';' || c == '{' || c == '}')) {
        out.push_back({begin, i_, outside});
        begin = ++i_;
        outside = false;
      } else {
        ++i_;
      }
    }
    out.push_back({begin, s_.size(), outside});
    return out;
  }

 private:
  char at(std::size_t k) const { return k < s_.size() ? s_[k] : '\0'; }

  static bool name_start(char c) {
    auto u = static_cast<unsigned char>(c);
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '_' || u >= 0x80;
  }
  static bool name_char(char c) { return name_start(c) || (c >= '0' && c <= '9') || c == '-'; }
  static bool newline(char c) { return c == '\n' || c == '\r' || c == '\f'; }
  static bool blank(char c) { return c == ' ' || c == '\t' || newline(c); }
  static bool hex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  }

  bool escape_at(std::size_t k) const {
    return at(k) == '\\' && k + 1 < s_.size() && !newline(s_[k + 1]);
  }

  bool starts_name(std::size_t k) const {
    if (at(k) == '-') return name_start(at(k + 1)) || at(k + 1) == '-' || escape_at(k + 1);
    return name_start(at(k)) || escape_at(k);
  }

  // At a backslash that starts an escape: the character it stands for, ASCII letters lowered;
  // code points beyond ASCII become one byte 0x80, which no test below matches.
  char escape() {
    ++i_;
    if (i_ >= s_.size()) return '\x80';
    if (!hex(s_[i_])) {
      char c = s_[i_++];
      return ascii_lower(c);
    }
    unsigned long v = 0;
    for (int n = 0; n < 6 && i_ < s_.size() && hex(s_[i_]); ++n, ++i_) {
      char h = s_[i_];
      v = v * 16 + (h <= '9' ? h - '0' : (h | 0x20) - 'a' + 10);
    }
    if (at(i_) == '\r' && at(i_ + 1) == '\n') {
      i_ += 2;
    } else if (blank(at(i_))) {
      ++i_;
    }
    return v > 0 && v < 0x80 ? ascii_lower(static_cast<char>(v)) : '\x80';
  }

  // One character of a string or url: an escape (undone) or the character itself.
  char next_char() {
    if (s_[i_] == '\\') return escape();
    return s_[i_++];
  }

  // A name with its escapes undone and ASCII letters lowered.
  std::string name() {
    std::string n;
    while (i_ < s_.size()) {
      if (escape_at(i_)) {
        n += escape();
      } else if (name_char(s_[i_])) {
        n += ascii_lower(s_[i_++]);
      } else {
        break;
      }
    }
    return n;
  }

  // At a quote: reads to the matching quote (or an unescaped line break, or the end) and
  // returns the first character of the value (escapes undone), '\0' for an empty one.
  char string_token() {
    char quote = s_[i_++];
    std::optional<char> first;
    while (i_ < s_.size()) {
      char c = s_[i_];
      if (c == quote) {
        ++i_;
        break;
      }
      if (newline(c)) break;
      if (c == '\\' && i_ + 1 >= s_.size()) {
        ++i_;
        continue;
      }
      if (c == '\\' && newline(s_[i_ + 1])) {
        i_ += (s_[i_ + 1] == '\r' && at(i_ + 2) == '\n') ? 3 : 2;
        continue;
      }
      char v = next_char();
      if (!first) first = v;
    }
    return first.value_or('\0');
  }

  // After "url(": the quoted form (a function whose first argument is a string) or the unquoted
  // url token. True when the target is local.
  bool url_rest(int& depth) {
    std::size_t k = i_;
    while (blank(at(k))) ++k;
    if (at(k) == '"' || at(k) == '\'') {
      i_ = k;
      ++depth;  // the function's closing bracket comes later
      return string_token() == '#';
    }
    i_ = k;
    std::optional<char> first;
    bool bad = false;
    while (i_ < s_.size()) {
      char c = s_[i_];
      if (c == ')') {
        ++i_;
        return !bad && first == '#';
      }
      if (blank(c)) {
        std::size_t m = i_;
        while (blank(at(m))) ++m;
        if (at(m) != ')') bad = true;
        i_ = m;
        continue;
      }
      if (c == '"' || c == '\'' || c == '(' || (c == '\\' && !escape_at(i_))) {
        bad = true;
        ++i_;
        continue;
      }
      char v = next_char();
      if (!first) first = v;
    }
    return false;  // never closed
  }

  std::string_view s_;
  std::size_t i_ = 0;
};

}  // namespace

bool has_outside_reference(std::string_view css) {
  for (const auto& seg : Scanner(css).segments()) {
    if (seg.outside) return true;
  }
  return false;
}

std::string drop_outside_references(std::string_view css) {
  std::string out;
  out.reserve(css.size());
  for (const auto& seg : Scanner(css).segments()) {
    if (!seg.outside) out.append(css.substr(seg.begin, seg.end - seg.begin));
    if (seg.end < css.size()) out += css[seg.end];
  }
  // Leaving text out never joins what was around it (the separators stay), so a second look
  // finds nothing; should it, nothing of the text is kept.
  if (has_outside_reference(out)) return std::string();
  return out;
}

}  // namespace morvane
