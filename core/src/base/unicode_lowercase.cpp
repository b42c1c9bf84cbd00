#include "base/unicode_lowercase.hpp"

#include <locale.h>
#include <wctype.h>

namespace morvane {

namespace {

// The C library's Unicode case tables (C.UTF-8). Without that locale only ASCII is mapped.
locale_t unicode_locale() {
  static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  return locale;
}

char32_t simple_lower(char32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
  const locale_t locale = unicode_locale();
  if (locale == static_cast<locale_t>(0)) return c;
  return static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), locale));
}

bool is_cased(char32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  const locale_t locale = unicode_locale();
  if (locale == static_cast<locale_t>(0)) return false;
  const wint_t w = static_cast<wint_t>(c);
  return iswupper_l(w, locale) || iswlower_l(w, locale) || towlower_l(w, locale) != w ||
         towupper_l(w, locale) != w;
}

// Characters that do not break a word for the final-sigma rule: the common word-internal
// punctuation, modifier letters and combining marks.
bool is_case_ignorable(char32_t c) {
  switch (c) {
    case U'\'':
    case U'.':
    case U':':
    case U'^':
    case U'`':
    case 0x00A8:
    case 0x00AD:
    case 0x00AF:
    case 0x00B4:
    case 0x00B7:
    case 0x00B8:
    case 0x2018:
    case 0x2019:
    case 0x2024:
    case 0x2027:
      return true;
    default:
      break;
  }
  return (c >= 0x02B0 && c <= 0x036F) || (c >= 0x0483 && c <= 0x0489) ||
         (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) ||
         (c >= 0x200B && c <= 0x200F) || (c >= 0x20D0 && c <= 0x20FF) ||
         (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xFE20 && c <= 0xFE2F);
}

// A capital sigma at i ends a word when a cased letter comes before it and none after it
// (case-ignorable characters skipped on both sides).
bool sigma_is_final(std::u32string_view text, std::size_t i) {
  bool cased_before = false;
  for (std::size_t k = i; k-- > 0;) {
    if (is_case_ignorable(text[k])) continue;
    cased_before = is_cased(text[k]);
    break;
  }
  if (!cased_before) return false;
  for (std::size_t k = i + 1; k < text.size(); ++k) {
    if (is_case_ignorable(text[k])) continue;
    return !is_cased(text[k]);
  }
  return true;
}

}  // namespace

std::u32string unicode_lowercase(std::u32string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char32_t c = text[i];
    if (c == 0x0130) {  // capital I with dot above
      out.push_back(U'i');
      out.push_back(0x0307);
    } else if (c == 0x03A3) {  // capital sigma
      out.push_back(sigma_is_final(text, i) ? char32_t{0x03C2} : char32_t{0x03C3});
    } else {
      out.push_back(simple_lower(c));
    }
  }
  return out;
}

}  // namespace morvane
