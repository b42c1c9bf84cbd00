#include "effects/remove_background.hpp"

#include "lib/not_available.hpp"

namespace morvane {

Result<Rgba8Image> remove_background(const Rgba8Image&, const RequestOptions&) {
  return tool_not_available("remove-background");
}

}  // namespace morvane
