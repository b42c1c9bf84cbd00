// The layer in front of the SVG renderer: any bytes in, text or a Message out. Cleaning the
// cleaned text again must settle: the second cleaning and a third give the same text (the first
// may still write an element it emptied as <a></a>, which reads back as <a/>). Anything else
// means the written document reads back as a different one, which the renderer would then see
// uncleaned. A document whose every element was left out has nothing left to read.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "svg_sanitize.hpp"

namespace {

morvane::Result<std::string> clean_text(const std::string& text) {
  return morvane::sanitize_svg(
      std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  (void)morvane::embedded_image_refused(bytes);
  auto first = morvane::sanitize_svg(bytes);
  if (!first) return 0;
  auto second = clean_text(*first);
  if (!second) {
    if (second.error().find("No document element") == std::string::npos) std::abort();
    return 0;
  }
  auto third = clean_text(*second);
  if (!third || *third != *second) std::abort();
  return 0;
}
