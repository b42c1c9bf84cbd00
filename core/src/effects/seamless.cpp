#include "effects/seamless.hpp"

#include "lib/not_available.hpp"

namespace morvane {

Result<Rgba8Image> make_seamless(const Rgba8Image&, const RequestOptions&) {
  return tool_not_available("seamless");
}

}  // namespace morvane
