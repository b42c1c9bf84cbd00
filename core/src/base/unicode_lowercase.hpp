#pragma once
// Lower-casing text the way Unicode defines it for whole strings: every cased letter, not only
// A to Z, with the special mappings of U+0130 (to "i" and a combining dot above) and of the
// capital sigma at the end of a word (to the final sigma).

#include <string>
#include <string_view>

namespace morvane {

std::u32string unicode_lowercase(std::u32string_view text);

}  // namespace morvane
