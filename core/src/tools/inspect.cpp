#include "tools/inspect.hpp"

namespace morvane {

Result<NativeReply> run_inspect(const ParsedRequest&, const Rgba8Image& image,
                                std::span<const std::uint8_t> raw_input) {
  return Json{{"ok", true},
              {"tool", "inspect"},
              {"width", image.width},
              {"height", image.height},
              {"bytes", raw_input.size()},
              {"has_alpha", has_transparency(image)}};
}

}  // namespace morvane
