#include "effects/pot.hpp"

#include "lib/not_available.hpp"

namespace morvane {

std::uint32_t pot_target_side(std::string_view, std::uint32_t, std::uint32_t) { return 0; }

Result<ImageWithExtras> make_pot(const Rgba8Image&, const RequestOptions&) {
  return tool_not_available("pot");
}

Result<Rgba8Image> scale_pot(const Rgba8Image&, const RequestOptions&) {
  return tool_not_available("scale-pot");
}

}  // namespace morvane
