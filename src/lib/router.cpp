#include "lib/router.hpp"

namespace morvane {

bool route_command(Invocation invocation) {
  // The back end's commands are not part of this build yet.
  (void)invocation;
  return false;
}

}  // namespace morvane
