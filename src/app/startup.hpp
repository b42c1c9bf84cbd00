#pragma once
// Start-up's helpers: building the configuration on a thread of its own with a large stack, and
// the reports and exit codes of a start that fails.

#include <functional>
#include <optional>
#include <string>

#include "config/app_config.hpp"

namespace morvane {

inline constexpr std::size_t kConfigThreadStack = 8u << 20;  // 8 MiB
inline constexpr int kStartFailureExitCode = 101;
inline constexpr int kSetupFailureExitCode = 1;

struct ConfigThreadOutcome {
  std::optional<AppConfig> config;  // set when the thread finished its work
  std::string error;                // why not, as the line to report
  bool thread_not_created = false;
};

// Runs `build` on a new thread named "morvane-config" whose stack is `stack_bytes`, waits for it,
// and hands back its configuration. A thread that cannot be created, a build that fails or throws
// gives no configuration and the text to report.
ConfigThreadOutcome build_config_on_thread(const std::function<Result<AppConfig>()>& build,
                                           std::size_t stack_bytes = kConfigThreadStack);

// The report of a shell that could not start: "Failed to start Morvane: <description>".
std::string start_failure_report(const std::string& description);

}  // namespace morvane
