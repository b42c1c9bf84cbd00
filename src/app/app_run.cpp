#include "app/app_run.hpp"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "app/startup.hpp"
#include "backend/app_events.hpp"
#include "backend/navigation_guard.hpp"
#include "backend/router.hpp"
#include "backend/sidecar.hpp"
#include "backend/update_commands.hpp"
#include "config/app_config.hpp"
#include "config/frontend_assets.hpp"
#include "platform/os/freed_memory.hpp"
#include "platform/shell/shell.hpp"

namespace morvane {

namespace {

[[noreturn]] void end_process(const std::string& report, int code) {
  std::fprintf(stderr, "%s\n", report.c_str());
  std::fflush(stderr);
  std::exit(code);
}

// What the update commands need: the identity and the updater settings of the configuration
// (with the automation build's test overrides).
UpdateContext update_context(const AppConfig& config) {
  UpdateContext context;
  context.identifier = config.identity.identifier;
  updater::Settings& settings = context.settings;
  if (!config.updater.endpoints.empty()) settings.endpoint = config.updater.endpoints.front();
  settings.pubkey = config.updater.pubkey;
  settings.require_signed_version = config.updater.require_signed_version;
  settings.install_mode = config.updater.install_mode;
  settings.running_version = config.identity.version;
  shell::UpdateOverrides overrides = shell::automation_update_overrides();
  if (overrides.endpoint) settings.endpoint = *overrides.endpoint;
  if (overrides.pubkey) settings.pubkey = *overrides.pubkey;
  if (overrides.ca_file) settings.extra_ca_file = *overrides.ca_file;
  return context;
}

// The set-up hook: finds and verifies gltfpack in the resource folder.
Status set_up(shell::AppHandle& app) {
  install_event_sink(shell::emit_event);
  install_update_exit(shell::close_application);
  auto resources = app.resolve_resource("");
  if (!resources) return resources.failure();
  return locate_sidecar(resources.value());
}

}  // namespace

void run() {
  os::return_freed_memory_promptly();
  shell::Builder builder;
  builder.plugin(shell::Plugin{"morvane-navigation", navigation_guard, {}})
      .plugin(shell::dialog_plugin())
      .setup(set_up)
      .invoke_handler([](shell::Invocation invocation) {
        return route_command(Invocation{std::move(invocation.command),
                                        std::move(invocation.arguments),
                                        std::move(invocation.resolve)});
      });

  const FrontendAssetTable& assets = embedded_frontend_assets();
  const auto icon = embedded_window_icon();
  ConfigThreadOutcome outcome =
      build_config_on_thread([&] { return build_app_config_entry(assets, icon); });
  if (!outcome.config) end_process(outcome.error, kStartFailureExitCode);
  install_update_context(update_context(*outcome.config));

  auto failure = std::move(builder).run(std::move(*outcome.config));
  install_event_sink(nullptr);
  if (failure) {
    if (failure->kind == shell::StartFailure::Kind::Start) {
      end_process(start_failure_report(failure->description), kStartFailureExitCode);
    }
    end_process("error while running the application set-up: " + failure->description,
                kSetupFailureExitCode);
  }
}

}  // namespace morvane
