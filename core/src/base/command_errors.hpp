#pragma once
// The error texts of a command whose arguments do not fit, the same for the router's commands and
// the bridge's own.

#include <string>
#include <string_view>

namespace morvane {

// "invalid args `<key>` for command `<command>`: <reason>"
inline std::string invalid_args(std::string_view command, std::string_view key,
                                std::string_view reason) {
  std::string text = "invalid args `";
  text += key;
  text += "` for command `";
  text += command;
  text += "`: ";
  text += reason;
  return text;
}

// The invalid-args text for a required key that is not there.
inline std::string missing_key(std::string_view command, std::string_view key) {
  std::string reason = "command ";
  reason += command;
  reason += " missing required key ";
  reason += key;
  return invalid_args(command, key, reason);
}

}  // namespace morvane
