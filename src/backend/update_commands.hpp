#pragma once
// check_for_update and install_update: what the studio asks of the updater, and how each answer
// becomes the command's answer and the download's events.

#include <filesystem>
#include <functional>
#include <string>

#include "backend/update_status.hpp"
#include "base/result.hpp"
#include "platform/updater/updater.hpp"

namespace morvane {

inline constexpr const char* kNoUpdateAvailable = "No update is available.";
inline constexpr const char* kProgressEvent = "update-progress";
inline constexpr const char* kDownloadFinishedEvent = "update-download-finished";

// What the update commands need of the running application.
struct UpdateContext {
  std::string identifier;      // the application identifier
  updater::Settings settings;  // the running version included
};

using EmitEvent = std::function<void(const std::string& event, const std::string& payload_json)>;

// Never fails: every outcome, an updater failure included, is a status record. An identifier
// ending with ".dev" skips the check and touches no network.
UpdateStatus check_for_update(const UpdateContext& context);

// Checks again, downloads the newer release with one "update-progress" event per chunk and one
// "update-download-finished", verifies it and starts its installer. Answers the started
// installer's path; the caller then ends the program.
Result<std::filesystem::path> install_update(const UpdateContext& context, const EmitEvent& emit);

// The context the router's update commands use; start-up installs the application's. Without one
// the update endpoint is missing, so both commands report that.
void install_update_context(UpdateContext context);
UpdateContext current_update_context();

// How the program ends once an installer runs (the shell's clean-up, then exit code 0).
void install_update_exit(std::function<void()> end_program);
void end_program_for_update();

}  // namespace morvane
