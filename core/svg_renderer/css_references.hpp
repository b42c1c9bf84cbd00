#pragma once
// References in CSS text (presentation attributes, style attributes, <style> text) that make the
// SVG renderer load another resource: url(...) in any spelling (letter case, escapes, quoted or
// not) and @import. Only a url whose target starts with "#" (an element of the same document)
// is local.

#include <string>
#include <string_view>

namespace morvane {

// True when `css` holds a url(...) that is not local, or an @import.
bool has_outside_reference(std::string_view css);

// `css` without each declaration or rule part that holds a url(...) that is not local or an
// @import: the text between two of ";", "{" and "}" (outside brackets, strings and comments) is
// left out whole, the separators stay.
std::string drop_outside_references(std::string_view css);

}  // namespace morvane
