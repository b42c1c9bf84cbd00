#pragma once

#include <cstdint>
#include <span>

#include "base/result.hpp"
#include "image/rgba8_image.hpp"
#include "tools/request.hpp"

namespace morvane {

// The "inspect" tool: the loaded image's size, the file's byte count and whether any pixel is
// transparent. Writes nothing.
Result<NativeReply> run_inspect(const ParsedRequest& request, const Rgba8Image& image,
                                std::span<const std::uint8_t> raw_input);

}  // namespace morvane
