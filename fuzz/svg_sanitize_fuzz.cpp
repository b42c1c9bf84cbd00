// The layer in front of the SVG renderer: any bytes in, text or a Message out. Cleaning the
// cleaned text again must give the same text: anything else means the written document reads
// back as a different one, which the renderer would then see uncleaned. (A document whose every
// element was left out has nothing left to read.)

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "codecs/svg_sanitize.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  (void)morvane::embedded_image_refused(bytes);
  auto cleaned = morvane::sanitize_svg(bytes);
  if (!cleaned) return 0;
  const auto* text = reinterpret_cast<const std::uint8_t*>(cleaned->data());
  auto again = morvane::sanitize_svg(std::span(text, cleaned->size()));
  if (!again) {
    if (again.error().find("No document element") == std::string::npos) std::abort();
  } else if (*again != *cleaned) {
    std::abort();
  }
  return 0;
}
