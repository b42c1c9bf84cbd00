#pragma once
// The JPEG decoder's warnings that mean some pixels were never decoded: the file, or the data of
// a scan, ends before the last block ("Premature end of JPEG file", "Corrupt JPEG data: premature
// end of data segment"). The decoder then fills the rest of the image with flat grey, so such a
// file is damaged data, not an image.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace morvane {

// True when a decoder message says that the data ended early (letter case ignored).
bool says_data_ended_early(std::string_view message);

// Decodes `data` once more, watching every warning rather than only the first (which is all that
// TurboJPEG reports): the text of the first warning that says the data ended early, or nullopt
// when none does. A decode that fails outright gives its error text. Called only for files whose
// decode warned; the output is scaled to an eighth and discarded, so no image is made.
std::optional<std::string> jpeg_early_end_warning(std::span<const std::uint8_t> data);

}  // namespace morvane
