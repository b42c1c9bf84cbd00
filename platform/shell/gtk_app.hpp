#pragma once
// The running GTK application: what its window, web view, asset scheme, bridge, drops and
// automation share. It lives on the main thread for the whole run and reaches every signal
// handler as the handler's user data. Internal to the GTK shell.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/shell/answer_tickets.hpp"
#include "platform/shell/bridge.hpp"
#include "platform/shell/shell.hpp"

namespace morvane::shell::gtk {

struct GtkApp final : BuiltinHost, AppHandle {
  AppConfig config;
  std::vector<Plugin> plugins;
  std::unique_ptr<BridgeDispatcher> dispatcher;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  WebKitWebContext* context = nullptr;
  std::string window_label;
  bool automation = false;
  bool automation_view_handed = false;
  // Paths of the drag under way, taken when its data arrives; sent when it is dropped.
  const void* drag = nullptr;
  std::vector<std::string> drag_paths;
  int drop_x = 0;
  int drop_y = 0;
  bool drop_pending = false;
  // Whether the web process loads the answer channel's module, and the large answers on their
  // way through it.
  bool answer_channel = false;
  AnswerTickets answers;

  // BuiltinHost
  void open_dialog(const nlohmann::json& options, Resolver resolve) override;
  void save_dialog(const nlohmann::json& options, Resolver resolve) override;
  void deliver_event(const std::string& event, const std::string& payload_json) override;

  // AppHandle
  Result<std::filesystem::path> resolve_resource(const std::string& relative) const override;
  void emit(const std::string& event, const std::string& payload_json) override;

  // Who is calling through the bridge: the window's label, and whether its page is the
  // application's own origin.
  CallSource source_of_view() const;
  // Every plugin's navigation hook lets the navigation to `uri` proceed.
  bool navigation_allowed(const std::string& uri) const;
};

// Moves work onto the GTK main thread; runs it at once when already there.
void on_main_thread(std::function<void()> work);

// ---- gtk_painting.cpp ----

// Whether `dri_folder` (normally /dev/dri) holds a GPU render node ("renderD128", ...).
bool has_render_node(const std::filesystem::path& dri_folder);

// Without a GPU render node in `dri_folder`, has the web processes paint the page with Skia on the
// CPU instead of through the software rasteriser's GL; a choice already in the environment stays.
// Sets the environment the web processes inherit: called before any other thread runs.
void choose_web_painting(const std::filesystem::path& dri_folder = "/dev/dri");

// ---- gtk_window.cpp ----

// The web context with its own data folders and the application-private origin.
WebKitWebContext* create_web_context(GtkApp& app);

// Opens one configured window with its web view and loads the page.
Status open_window(GtkApp& app, const WindowSettings& settings);

// ---- gtk_asset_scheme.cpp ----

// Serves the embedded frontend on the application-private origin of `context`.
void register_asset_scheme(WebKitWebContext* context, GtkApp& app);

// ---- gtk_shell.cpp ----

// Routes the page's script messages through the bridge.
void connect_bridge(WebKitUserContentManager* content, GtkApp& app);

// A sealed memory file holding exactly `text`, for the answer channel; none when it cannot be
// made.
std::optional<int> answer_memory_file(std::string_view text);

// An answer's text (UTF-8) as a string value of `context`, owned by the caller.
JSCValue* answer_value(JSCContext* context, std::string_view text);

// The reply that stands for an answer held under `ticket`: an object {ticket}, which no answer
// (always a string) can be mistaken for. Owned by the caller.
JSCValue* ticket_value(JSCContext* context, const std::string& ticket);

// ---- gtk_drops.cpp ----

// File drops on the view reach the page as the drop event.
void connect_drops(WebKitWebView* view, GtkApp& app);

// A completed drop of these URIs: sends their paths to the page at once. Main thread only.
void deliver_drop(GtkApp& app, const std::vector<std::string>& uris);

// ---- gtk_automation.cpp ----

// In the automation build, when started with "--automation": lets a WebDriver session drive the
// view and adds the "automation:drop" command in front of `handler`. Otherwise `handler` as is.
InvokeHandler set_up_automation(GtkApp& app, InvokeHandler handler);

// In the automation build, when MORVANE_STARTUP_STAMP names a file: a script in `content` that
// writes the page's timings to that file once a frame with the dashboard's tools has been painted,
// with the time of this call (the window about to be opened) beside them, for the start-up
// benchmark. Otherwise nothing.
void add_startup_stamp(WebKitUserContentManager* content);

}  // namespace morvane::shell::gtk
