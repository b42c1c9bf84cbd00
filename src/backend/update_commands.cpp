#include "backend/update_commands.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>

namespace morvane {

namespace {

bool development_identifier(std::string_view identifier) {
  return identifier.size() >= 4 && identifier.substr(identifier.size() - 4) == ".dev";
}

std::string progress_payload(std::uint64_t downloaded, std::optional<std::uint64_t> total) {
  return "{\"downloaded\":" + std::to_string(downloaded) +
         ",\"total\":" + (total ? std::to_string(*total) : std::string("null")) + "}";
}

std::mutex g_mutex;
UpdateContext g_context;
std::function<void()> g_end_program;

}  // namespace

UpdateStatus check_for_update(const UpdateContext& context) {
  UpdateStatus status;
  status.current_version = to_string(context.settings.running_version);
  if (development_identifier(context.identifier)) return status;
  auto updater = updater::Updater::obtain(context.settings);
  if (!updater) {
    status.error = updater.error();
    return status;
  }
  auto found = updater->check();
  if (!found) {
    status.error = found.error();
    return status;
  }
  if (!found->has_value()) return status;
  const updater::Release& release = **found;
  status.available = true;
  status.version = release.version;
  status.notes = release.notes;
  if (release.pub_date) status.pub_date = format_release_date(*release.pub_date);
  return status;
}

Result<std::filesystem::path> install_update(const UpdateContext& context, const EmitEvent& emit) {
  auto updater = updater::Updater::obtain(context.settings);
  if (!updater) return updater.failure();
  auto found = updater->check();
  if (!found) return found.failure();
  if (!found->has_value()) return fail(kNoUpdateAvailable);
  std::uint64_t downloaded = 0;
  return updater->download_and_install(
      **found,
      [&](std::uint64_t length, std::optional<std::uint64_t> total) {
        downloaded += length;
        emit(kProgressEvent, progress_payload(downloaded, total));
      },
      [&] { emit(kDownloadFinishedEvent, "null"); });
}

void install_update_context(UpdateContext context) {
  std::lock_guard lock(g_mutex);
  g_context = std::move(context);
}

UpdateContext current_update_context() {
  std::lock_guard lock(g_mutex);
  return g_context;
}

void install_update_exit(std::function<void()> end_program) {
  std::lock_guard lock(g_mutex);
  g_end_program = std::move(end_program);
}

void end_program_for_update() {
  std::function<void()> end;
  {
    std::lock_guard lock(g_mutex);
    end = g_end_program;
  }
  std::fflush(nullptr);
  if (end) {
    // The shell closes the window as the user would; the program then ends through its normal
    // road with exit code 0. Should that not happen, it ends here all the same.
    end();
    std::this_thread::sleep_for(std::chrono::seconds(10));
    std::fflush(nullptr);
  }
  std::_Exit(0);
}

}  // namespace morvane
