// The window and its web view: the web context, the window's settings and icon, the page's
// script and bridge, navigation decisions, and the end of the run when the window goes.

#include <filesystem>
#include <span>
#include <string>

#include "platform/answer_channel/answer_channel.hpp"
#include "platform/shell/client_script.hpp"
#include "platform/shell/gtk_app.hpp"
#include "platform/shell/url.hpp"

namespace morvane::shell::gtk {

namespace {

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer user_data) {
  auto& app = *static_cast<GtkApp*>(user_data);
  try {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      return FALSE;
    }
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    if (!uri || !app.navigation_allowed(uri)) {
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

// A newly committed page starts without subscriptions or answers held for it; those of the page
// it replaced are gone.
void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer user_data) {
  auto& app = *static_cast<GtkApp*>(user_data);
  if (event != WEBKIT_LOAD_COMMITTED) return;
  if (app.dispatcher) app.dispatcher->events().clear();
  app.answers.clear();
}

void on_view_close(WebKitWebView*, gpointer user_data) {
  auto& app = *static_cast<GtkApp*>(user_data);
  if (app.window) gtk_widget_destroy(app.window);
}

void on_window_destroy(GtkWidget*, gpointer user_data) {
  auto& app = *static_cast<GtkApp*>(user_data);
  app.window = nullptr;
  app.view = nullptr;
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

}  // namespace

WebKitWebContext* create_web_context(GtkApp& app) {
  const std::string folder = app.config.identity.identifier;
  char* data_dir = g_build_filename(g_get_user_data_dir(), folder.c_str(), nullptr);
  char* cache_dir = g_build_filename(g_get_user_cache_dir(), folder.c_str(), nullptr);
  WebKitWebsiteDataManager* manager = WEBKIT_WEBSITE_DATA_MANAGER(
      g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory", data_dir,
                   "base-cache-directory", cache_dir, nullptr));
  g_free(data_dir);
  g_free(cache_dir);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);
  // Large answers travel through our web process module when the build placed it beside the
  // executable; without it they are returned as script values.
  if (auto folder = app.resolve_resource(kAnswerChannelFolder)) {
    std::error_code ec;
    if (std::filesystem::is_regular_file(*folder / kAnswerChannelModule, ec)) {
      webkit_web_context_set_web_extensions_directory(context, folder->c_str());
      app.answer_channel = true;
    }
  }
  register_asset_scheme(context, app);
  return context;
}

Status open_window(GtkApp& app, const WindowSettings& settings) {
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
  set_window_icon(GTK_WINDOW(window), app.config.window_icon);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  const std::string allow = std::string(kFrontendOrigin) + "/*";
  const char* allow_list[] = {allow.c_str(), nullptr};
  WebKitUserScript* script =
      webkit_user_script_new(client_script(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  connect_bridge(content, app);
  add_startup_stamp(content);

  WebKitWebView* view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", app.context, "user-content-manager",
                   content, "is-controlled-by-automation", app.automation ? TRUE : FALSE, nullptr));
  g_object_unref(content);
  if (!view) {
    gtk_widget_destroy(window);
    return fail("Unable to create the web view of " + settings.label);
  }
  WebKitSettings* web_settings = webkit_web_view_get_settings(view);
  webkit_settings_set_javascript_can_open_windows_automatically(web_settings, FALSE);
  webkit_settings_set_enable_developer_extras(web_settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(web_settings, FALSE);

  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), &app);
  g_signal_connect(view, "create", G_CALLBACK(on_create), &app);
  g_signal_connect(view, "close", G_CALLBACK(on_view_close), &app);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), &app);
  if (settings.drag_drop_enabled) connect_drops(view, app);
  g_signal_connect(window, "destroy", G_CALLBACK(on_window_destroy), &app);

  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  app.window = window;
  app.view = view;
  app.window_label = settings.label;

  const std::string start = std::string(kFrontendOrigin) + "/" + settings.url;
  webkit_web_view_load_uri(view, start.c_str());
  if (settings.visible) gtk_widget_show_all(window);
  if (settings.focus) gtk_window_present(GTK_WINDOW(window));
  return {};
}

}  // namespace morvane::shell::gtk
