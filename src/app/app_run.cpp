#include "app/app_run.hpp"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "app/startup.hpp"
#include "backend/navigation_guard.hpp"
#include "backend/router.hpp"
#include "backend/sidecar.hpp"
#include "config/app_config.hpp"
#include "config/frontend_assets.hpp"
#include "platform/shell/shell.hpp"

namespace morvane {

namespace {

[[noreturn]] void end_process(const std::string& report, int code) {
  std::fprintf(stderr, "%s\n", report.c_str());
  std::fflush(stderr);
  std::exit(code);
}

// The set-up hook: finds and verifies gltfpack in the resource folder.
Status set_up(shell::AppHandle& app) {
  install_event_sink(shell::emit_event);
  auto resources = app.resolve_resource("");
  if (!resources) return resources.failure();
  return locate_sidecar(resources.value());
}

}  // namespace

void run() {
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

  auto failure = std::move(builder).run(std::move(*outcome.config));
  install_event_sink(nullptr);
  if (failure) {
    if (failure->kind == shell::StartFailure::Kind::start) {
      end_process(start_failure_report(failure->description), kStartFailureExitCode);
    }
    end_process("error while running the application set-up: " + failure->description,
                kSetupFailureExitCode);
  }
}

}  // namespace morvane
