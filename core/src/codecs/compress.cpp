#include "codecs/compress.hpp"

#include "lib/not_available.hpp"

namespace morvane {

Result<CompressionResult> compress_image(const Rgba8Image&, std::span<const std::uint8_t>,
                                         const std::filesystem::path&, const RequestOptions&) {
  return tool_not_available("compress");
}

}  // namespace morvane
