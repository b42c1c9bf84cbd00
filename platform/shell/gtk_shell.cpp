// The GTK 3 and WebKitGTK implementation of the shell: the window and its web view, the
// application-private origin, the script bridge, navigation, file drops and, in the automation
// build, the WebDriver session.

#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/shell/asset_server.hpp"
#include "platform/shell/bridge.hpp"
#include "platform/shell/client_script.hpp"
#include "platform/shell/drop_delivery.hpp"
#include "platform/shell/gtk_dialogs.hpp"
#include "platform/shell/shell.hpp"

namespace morvane::shell {

namespace {

constexpr const char* kDropEvent = "morvane://drag-drop";

// Everything the running application holds; lives on the main thread for the whole run.
struct Runtime;

// Moves work onto the GTK main thread; runs it at once when already there.
void on_main_thread(std::function<void()> work) {
  auto* job = new std::function<void()>(std::move(work));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        try {
          (*static_cast<std::function<void()>*>(data))();
        } catch (...) {
        }
        return G_SOURCE_REMOVE;
      },
      job, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// One pending answer to the page. The first answer wins; an invocation dropped without an answer
// is failed rather than left hanging.
class PendingReply {
 public:
  PendingReply(WebKitScriptMessageReply* reply, JSCContext* context, std::string command)
      : reply_(webkit_script_message_reply_ref(reply)),
        context_(JSC_CONTEXT(g_object_ref(context))),
        command_(std::move(command)) {}

  ~PendingReply() {
    if (!answered_.exchange(true)) {
      send(
          answer_envelope(false, failure_json("Command " + command_ + " ended without an answer")));
    } else {
      release();
    }
  }

  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;

  void answer(bool ok, const std::string& json) {
    if (answered_.exchange(true)) return;
    send(answer_envelope(ok, json));
  }

 private:
  // Hands the reply and context over to the main thread, which returns the text and drops them.
  void send(std::string text) {
    WebKitScriptMessageReply* reply = std::exchange(reply_, nullptr);
    JSCContext* context = std::exchange(context_, nullptr);
    on_main_thread([reply, context, text = std::move(text)] {
      JSCValue* value =
          jsc_value_new_string_from_bytes(context, g_bytes_new_static(text.data(), text.size()));
      webkit_script_message_reply_return_value(reply, value);
      g_object_unref(value);
      webkit_script_message_reply_unref(reply);
      g_object_unref(context);
    });
  }

  void release() {
    WebKitScriptMessageReply* reply = std::exchange(reply_, nullptr);
    JSCContext* context = std::exchange(context_, nullptr);
    if (!reply) return;
    on_main_thread([reply, context] {
      webkit_script_message_reply_unref(reply);
      g_object_unref(context);
    });
  }

  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
  std::string command_;
  std::atomic<bool> answered_{false};
};

Resolver make_resolver(const std::shared_ptr<PendingReply>& pending) {
  return [pending](bool ok, std::string json) { pending->answer(ok, json); };
}

struct Runtime final : BuiltinHost, AppHandle {
  AppConfig config;
  std::vector<Plugin> plugins;
  InvokeHandler invoke;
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

  // BuiltinHost
  void open_dialog(const nlohmann::json& options, Resolver resolve) override {
    gtk::show_open_dialog(GTK_WINDOW(window), options, std::move(resolve));
  }
  void save_dialog(const nlohmann::json& options, Resolver resolve) override {
    gtk::show_save_dialog(GTK_WINDOW(window), options, std::move(resolve));
  }
  void deliver_event(const std::string& event, const std::string& payload_json) override {
    if (!view) return;
    const std::string script = "window.__MORVANE_IPC__&&window.__MORVANE_IPC__.deliver(" +
                               dump_json(nlohmann::json(event)) + "," +
                               dump_json(nlohmann::json(payload_json)) + ");";
    webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()),
                                        nullptr, nullptr, nullptr, nullptr, nullptr);
  }

  // AppHandle
  Result<std::filesystem::path> resolve_resource(const std::string& relative) const override {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty()) return fail("Unable to determine the application's resource folder");
    return exe.parent_path() / "resources" / relative;
  }
  void emit(const std::string& event, const std::string& payload_json) override {
    emit_event(event, payload_json);
  }

  CallSource source_of_view() const {
    CallSource source{window_label, CallContext::remote};
    const char* uri = view ? webkit_web_view_get_uri(view) : nullptr;
    if (!uri) return source;
    const auto url = parse_url(uri);
    if (url && url->scheme == kFrontendScheme && url->host == std::string(kFrontendHost)) {
      source.context = CallContext::local;
    }
    return source;
  }

  bool navigation_allowed(const std::string& uri) const {
    const auto url = parse_url(uri);
    if (!url) return false;
    for (const auto& plugin : plugins) {
      if (plugin.on_navigation && !plugin.on_navigation(*url)) return false;
    }
    return true;
  }
};

Runtime* g_runtime = nullptr;

// ---- The application-private origin ----

void finish_with_error(WebKitURISchemeRequest* request, const std::string& message) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, message.c_str());
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

void on_scheme_request(WebKitURISchemeRequest* request, gpointer) {
  try {
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    const auto url = parse_url(uri ? uri : "");
    if (!g_runtime || !url || url->host != std::string(kFrontendHost)) {
      finish_with_error(request, "Asset not found");
      return;
    }
    auto served =
        serve_asset(g_runtime->config.assets, g_runtime->config.content_security_policy, url->path);
    if (!served) {
      finish_with_error(request, served.error());
      return;
    }
    ServedAsset asset = std::move(served.value());
    GBytes* bytes =
        g_bytes_new_with_free_func(asset.bytes.get(), asset.size, g_free, asset.bytes.get());
    asset.bytes.release();
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    g_bytes_unref(bytes);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(asset.size));
    g_object_unref(stream);
    webkit_uri_scheme_response_set_status(response, 200, "OK");
    webkit_uri_scheme_response_set_content_type(response, asset.content_type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", asset.content_type.c_str());
    soup_message_headers_append(headers, "Content-Security-Policy",
                                asset.content_security_policy.c_str());
    soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
  } catch (...) {
    finish_with_error(request, "Asset could not be served");
  }
}

// ---- The bridge ----

gboolean on_script_message(WebKitUserContentManager*, JSCValue* value,
                           WebKitScriptMessageReply* reply, gpointer) {
  try {
    std::string command = "(unknown)";
    std::shared_ptr<PendingReply> pending;
    if (!jsc_value_is_string(value)) {
      pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(value), command);
      pending->answer(false, failure_json("Malformed message: bridge messages are JSON text"));
      return TRUE;
    }
    GBytes* bytes = jsc_value_to_string_as_bytes(value);
    gsize size = 0;
    const char* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    auto message = parse_bridge_message(std::string_view(data ? data : "", size));
    g_bytes_unref(bytes);
    if (!message) {
      pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(value), command);
      pending->answer(false, failure_json(message.error()));
      return TRUE;
    }
    command = message->command;
    pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(value), command);
    if (!g_runtime || !g_runtime->dispatcher) {
      pending->answer(false, failure_json("The application is not ready"));
      return TRUE;
    }
    g_runtime->dispatcher->dispatch(g_runtime->source_of_view(), std::move(message.value()),
                                    make_resolver(pending));
  } catch (...) {
    // The pending reply, if any, fails the invocation when its last holder goes.
  }
  return TRUE;
}

// ---- Navigation ----

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer) {
  try {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      return FALSE;
    }
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    if (!g_runtime || !uri || !g_runtime->navigation_allowed(uri)) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      // The studio has one window: a new window is never opened.
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
  } catch (...) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  return FALSE;
}

// window.open with a user gesture arrives here without a policy decision.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) {
  return nullptr;
}

// ---- File drops ----

void send_drop() {
  if (!g_runtime) return;
  nlohmann::json payload = {{"type", "drop"},
                            {"paths", g_runtime->drag_paths},
                            {"position", {{"x", g_runtime->drop_x}, {"y", g_runtime->drop_y}}}};
  g_runtime->drag_paths.clear();
  g_runtime->drag = nullptr;
  g_runtime->drop_pending = false;
  if (g_runtime->dispatcher) g_runtime->dispatcher->emit(kDropEvent, dump_json(payload));
}

void on_drag_data_received(GtkWidget*, GdkDragContext* drag, gint, gint, GtkSelectionData* data,
                           guint, guint, gpointer) {
  // Never stops the emission: WebKit's own handler completes the drop.
  try {
    if (gtk_selection_data_get_target(data) != gdk_atom_intern_static_string("text/uri-list")) {
      return;
    }
    std::vector<std::string> uri_list;
    if (gchar** uris = gtk_selection_data_get_uris(data)) {
      for (gchar** u = uris; *u; ++u) uri_list.emplace_back(*u);
      g_strfreev(uris);
    }
    receive_dropped_uris(uri_list, drag);
  } catch (...) {
  }
}

gboolean on_drag_drop(GtkWidget*, GdkDragContext* drag, gint x, gint y, guint, gpointer) {
  try {
    if (!g_runtime) return FALSE;
    g_runtime->drop_x = x;
    g_runtime->drop_y = y;
    if (g_runtime->drag == drag && !g_runtime->drag_paths.empty()) {
      send_drop();
    } else {
      // The data of this drag has not arrived yet: send its paths when it does.
      g_runtime->drag = drag;
      g_runtime->drag_paths.clear();
      g_runtime->drop_pending = true;
    }
  } catch (...) {
  }
  return FALSE;
}

// ---- Automation (test build only) ----

#ifdef MORVANE_AUTOMATION
bool automation_requested() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::size_t start = all.find('\0');  // skip the program name
  while (start != std::string::npos && start + 1 < all.size()) {
    const std::size_t end = all.find('\0', start + 1);
    if (all.substr(start + 1, end - start - 1) == "--automation") return true;
    start = end;
  }
  return false;
}

WebKitWebView* on_automation_create_web_view(WebKitAutomationSession*, gpointer) {
  if (!g_runtime || !g_runtime->view || g_runtime->automation_view_handed) return nullptr;
  g_runtime->automation_view_handed = true;
  return g_runtime->view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer) {
  try {
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, g_runtime->config.identity.product_name.c_str());
    const auto& v = g_runtime->config.identity.version;
    webkit_application_info_set_version(info, static_cast<guint64>(v.major),
                                        static_cast<guint64>(v.minor),
                                        static_cast<guint64>(v.patch));
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_web_view),
                     nullptr);
  } catch (...) {
  }
}
#endif

// A newly committed page starts without subscriptions; those of the page it replaced are gone.
void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer) {
  if (event == WEBKIT_LOAD_COMMITTED && g_runtime && g_runtime->dispatcher) {
    g_runtime->dispatcher->events().clear();
  }
}

void on_view_close(WebKitWebView*, gpointer) {
  if (g_runtime && g_runtime->window) gtk_widget_destroy(g_runtime->window);
}

void on_window_destroy(GtkWidget*, gpointer) {
  if (g_runtime) {
    g_runtime->window = nullptr;
    g_runtime->view = nullptr;
  }
  gtk_main_quit();
}

void set_window_icon(GtkWindow* window, std::span<const std::uint8_t> png) {
  if (png.empty()) return;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  if (!loader) return;
  if (gdk_pixbuf_loader_write(loader, png.data(), png.size(), nullptr) &&
      gdk_pixbuf_loader_close(loader, nullptr)) {
    if (GdkPixbuf* icon = gdk_pixbuf_loader_get_pixbuf(loader)) gtk_window_set_icon(window, icon);
  } else {
    gdk_pixbuf_loader_close(loader, nullptr);
  }
  g_object_unref(loader);
}

WebKitWebContext* create_context(const AppConfig& config) {
  const std::string folder = config.identity.identifier;
  char* data_dir = g_build_filename(g_get_user_data_dir(), folder.c_str(), nullptr);
  char* cache_dir = g_build_filename(g_get_user_cache_dir(), folder.c_str(), nullptr);
  WebKitWebsiteDataManager* manager = WEBKIT_WEBSITE_DATA_MANAGER(
      g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory", data_dir,
                   "base-cache-directory", cache_dir, nullptr));
  g_free(data_dir);
  g_free(cache_dir);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);

  webkit_web_context_register_uri_scheme(context, kFrontendScheme, on_scheme_request, nullptr,
                                         nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kFrontendScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kFrontendScheme);
  return context;
}

Result<void> open_window(Runtime& rt, const WindowSettings& settings) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  if (!window) return fail("Unable to create the window " + settings.label);
  gtk_window_set_title(GTK_WINDOW(window), settings.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), settings.width, settings.height);
  GdkGeometry geometry{};
  geometry.min_width = settings.min_width;
  geometry.min_height = settings.min_height;
  gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &geometry, GDK_HINT_MIN_SIZE);
  gtk_window_set_resizable(GTK_WINDOW(window), settings.resizable);
  gtk_window_set_decorated(GTK_WINDOW(window), settings.decorations);
  gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window), settings.skip_taskbar);
  gtk_window_set_keep_above(GTK_WINDOW(window), settings.always_on_top);
  gtk_window_set_keep_below(GTK_WINDOW(window), settings.always_on_bottom);
  gtk_window_set_role(GTK_WINDOW(window), settings.label.c_str());
  if (settings.maximized) gtk_window_maximize(GTK_WINDOW(window));
  if (settings.fullscreen) gtk_window_fullscreen(GTK_WINDOW(window));
  set_window_icon(GTK_WINDOW(window), rt.config.window_icon);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  const std::string allow = std::string(kFrontendOrigin) + "/*";
  const char* allow_list[] = {allow.c_str(), nullptr};
  WebKitUserScript* script =
      webkit_user_script_new(client_script(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  g_signal_connect(
      content, (std::string("script-message-with-reply-received::") + kMessageHandlerName).c_str(),
      G_CALLBACK(on_script_message), nullptr);
  webkit_user_content_manager_register_script_message_handler_with_reply(
      content, kMessageHandlerName, nullptr);

  WebKitWebView* view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", rt.context, "user-content-manager", content,
                   "is-controlled-by-automation", rt.automation ? TRUE : FALSE, nullptr));
  g_object_unref(content);
  if (!view) {
    gtk_widget_destroy(window);
    return fail("Unable to create the web view of " + settings.label);
  }
  WebKitSettings* web_settings = webkit_web_view_get_settings(view);
  webkit_settings_set_javascript_can_open_windows_automatically(web_settings, FALSE);
  webkit_settings_set_enable_developer_extras(web_settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(web_settings, FALSE);

  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(view, "create", G_CALLBACK(on_create), nullptr);
  g_signal_connect(view, "close", G_CALLBACK(on_view_close), nullptr);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  if (settings.drag_drop_enabled) {
    g_signal_connect(view, "drag-data-received", G_CALLBACK(on_drag_data_received), nullptr);
    g_signal_connect(view, "drag-drop", G_CALLBACK(on_drag_drop), nullptr);
  }
  g_signal_connect(window, "destroy", G_CALLBACK(on_window_destroy), nullptr);

  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  rt.window = window;
  rt.view = view;
  rt.window_label = settings.label;

  const std::string start = std::string(kFrontendOrigin) + "/" + settings.url;
  webkit_web_view_load_uri(view, start.c_str());
  if (settings.visible) gtk_widget_show_all(window);
  if (settings.focus) gtk_window_present(GTK_WINDOW(window));
  return {};
}

}  // namespace

// Turns a drag's URIs into paths and reports them when the drop happens (or at once when the
// drop has already happened). URIs that name no local file are left out.
void receive_dropped_uris(const std::vector<std::string>& uris, const void* drag) {
  if (!g_runtime) return;
  std::vector<std::string> paths;
  for (const auto& uri : uris) {
    char* path = g_filename_from_uri(uri.c_str(), nullptr, nullptr);
    if (path) paths.emplace_back(path);
    g_free(path);
  }
  const bool pending = g_runtime->drop_pending && g_runtime->drag == drag;
  g_runtime->drag = drag;
  g_runtime->drag_paths = std::move(paths);
  g_runtime->drop_pending = false;
  if (pending && !g_runtime->drag_paths.empty()) send_drop();
}

void emit_event(const std::string& event, const std::string& payload_json) {
  // The running application is looked up on the main thread, so an event sent while the
  // application stops is dropped rather than delivered to a window that is gone.
  on_main_thread([event, payload_json] {
    if (g_runtime && g_runtime->dispatcher) g_runtime->dispatcher->emit(event, payload_json);
  });
}

void deliver_drop(const std::vector<std::string>& uris) {
  if (!g_runtime) return;
  static const char kAutomationDrag = 0;
  g_runtime->drag = &kAutomationDrag;
  g_runtime->drop_pending = true;
  receive_dropped_uris(uris, &kAutomationDrag);
}

std::optional<StartFailure> Builder::run(AppConfig config) && {
  g_set_prgname(config.identity.package_name.c_str());
  g_set_application_name(config.identity.product_name.c_str());
  if (!gtk_init_check(nullptr, nullptr)) {
    return StartFailure{StartFailure::Kind::start,
                        "cannot open the display (is DISPLAY or WAYLAND_DISPLAY set?)"};
  }

  auto rt = std::make_unique<Runtime>();
  rt->config = std::move(config);
  rt->plugins = std::move(plugins_);
  std::set<std::string> groups = {"event", "webview"};
  for (const auto& plugin : rt->plugins) {
    for (const auto& group : plugin.command_groups) groups.insert(group);
  }
  InvokeHandler handler = std::move(invoke_);
  g_runtime = rt.get();

  rt->context = create_context(rt->config);
#ifdef MORVANE_AUTOMATION
  rt->automation = automation_requested();
  if (rt->automation) {
    // The test build's drop hook: the same road as a real drop, from the URIs on.
    handler = [own = std::move(handler)](Invocation invocation) {
      if (invocation.command != "automation:drop") return own && own(std::move(invocation));
      std::vector<std::string> uris;
      if (const auto it = invocation.arguments.find("uris");
          it != invocation.arguments.end() && it->is_array()) {
        for (const auto& u : *it) {
          if (u.is_string()) uris.push_back(u.get<std::string>());
        }
      }
      deliver_drop(uris);
      invocation.resolve(true, "null");
      return true;
    };
    webkit_web_context_set_automation_allowed(rt->context, TRUE);
    g_signal_connect(rt->context, "automation-started", G_CALLBACK(on_automation_started), nullptr);
  }
#endif
  rt->dispatcher = std::make_unique<BridgeDispatcher>(rt->config.allowed_commands, groups,
                                                      std::move(handler), *rt);

  for (const auto& window : rt->config.windows) {
    if (!window.create) continue;
    if (auto opened = open_window(*rt, window); !opened) {
      g_runtime = nullptr;
      return StartFailure{StartFailure::Kind::setup, opened.error()};
    }
  }

  // The set-up hook runs before the event loop handles any bridge message.
  if (setup_) {
    if (auto status = setup_(*rt); !status) {
      g_runtime = nullptr;
      return StartFailure{StartFailure::Kind::setup, status.error()};
    }
  }

  gtk_main();
  rt->dispatcher.reset();
  g_runtime = nullptr;
  g_object_unref(rt->context);
  return std::nullopt;
}

}  // namespace morvane::shell
