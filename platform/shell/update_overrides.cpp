#include <cstdlib>

#include "platform/shell/shell.hpp"

namespace morvane::shell {

UpdateOverrides automation_update_overrides() {
  UpdateOverrides overrides;
#ifdef MORVANE_AUTOMATION
  const auto take = [](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    return std::string(value);
  };
  overrides.endpoint = take("MORVANE_UPDATE_ENDPOINT");
  overrides.pubkey = take("MORVANE_UPDATE_PUBKEY");
  overrides.ca_file = take("MORVANE_UPDATE_CA_FILE");
#endif
  return overrides;
}

}  // namespace morvane::shell
