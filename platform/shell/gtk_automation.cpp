// The automation build's WebDriver session: started with "--automation", the web context lets a
// session drive the one view, and the page may drop files through "automation:drop". With
// MORVANE_STARTUP_STAMP set, the page's start-up timings are written to the file it names. The
// shipped build compiles none of it.

#include <string>
#include <utility>
#include <vector>

#include "platform/shell/gtk_app.hpp"

#ifdef MORVANE_AUTOMATION
#include <time.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include <nlohmann/json.hpp>

#include "platform/shell/url.hpp"
#endif

namespace morvane::shell::gtk {

#ifdef MORVANE_AUTOMATION

namespace {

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

WebKitWebView* on_automation_create_web_view(WebKitAutomationSession*, gpointer user_data) {
  auto& app = *static_cast<GtkApp*>(user_data);
  if (!app.view || app.automation_view_handed) return nullptr;
  app.automation_view_handed = true;
  return app.view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                           gpointer user_data) {
  auto& app = *static_cast<GtkApp*>(user_data);
  try {
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, app.config.identity.product_name.c_str());
    const auto& v = app.config.identity.version;
    webkit_application_info_set_version(info, static_cast<guint64>(v.major),
                                        static_cast<guint64>(v.minor),
                                        static_cast<guint64>(v.patch));
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_web_view), &app);
  } catch (...) {
  }
}

constexpr const char* kStampHandlerName = "morvaneStartupStamp";

// Looks for the dashboard's tool buttons before each frame; the first frame after the one that
// drew them is stamped, with the page's own milestones beside it (all in milliseconds since
// 1970-01-01 on the system clock, as the bench's launch time is).
constexpr const char* kStampScript = R"JS((function () {
  'use strict';
  var origin = performance.timeOrigin;
  var at = function (ms) { return ms > 0 ? origin + ms : null; };
  var stamp = function () {
    var painted = origin + performance.now();
    var nav = performance.getEntriesByType('navigation')[0] || {};
    var paint = performance.getEntriesByName('first-contentful-paint')[0];
    window.webkit.messageHandlers.morvaneStartupStamp.postMessage(JSON.stringify({
      painted: painted,
      navigation_start: origin,
      response_end: at(nav.responseEnd),
      dom_content_loaded: at(nav.domContentLoadedEventEnd),
      first_contentful_paint: paint ? at(paint.startTime) : null,
    }));
  };
  var look = function () {
    if (document.querySelector('.dashboard-tools button')) requestAnimationFrame(stamp);
    else requestAnimationFrame(look);
  };
  requestAnimationFrame(look);
})();
)JS";

double realtime_ms() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// When the shell began opening the window (GTK and the web context ready).
double g_window_opening_ms = 0;

// Writes the page's record, with the shell's own milestone added, to the stamp file.
gboolean on_startup_stamp(WebKitUserContentManager*, JSCValue* value,
                          WebKitScriptMessageReply* reply, gpointer) {
  const char* path = std::getenv("MORVANE_STARTUP_STAMP");
  if (path && *path && jsc_value_is_string(value)) {
    char* text = jsc_value_to_string(value);
    try {
      auto record = nlohmann::json::parse(text, nullptr, false);
      if (record.is_object()) {
        record["window_opening"] = g_window_opening_ms;
        const std::string out = record.dump();
        g_file_set_contents(path, out.c_str(), static_cast<gssize>(out.size()), nullptr);
      }
    } catch (...) {
    }
    g_free(text);
  }
  JSCValue* answer = jsc_value_new_null(jsc_value_get_context(value));
  webkit_script_message_reply_return_value(reply, answer);
  g_object_unref(answer);
  return TRUE;
}

}  // namespace

void add_startup_stamp(WebKitUserContentManager* content) {
  const char* path = std::getenv("MORVANE_STARTUP_STAMP");
  if (!path || !*path) return;
  g_window_opening_ms = realtime_ms();
  const std::string allow = std::string(kFrontendOrigin) + "/*";
  const char* allow_list[] = {allow.c_str(), nullptr};
  WebKitUserScript* script =
      webkit_user_script_new(kStampScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  g_signal_connect(
      content, (std::string("script-message-with-reply-received::") + kStampHandlerName).c_str(),
      G_CALLBACK(on_startup_stamp), nullptr);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kStampHandlerName,
                                                                         nullptr);
}

InvokeHandler set_up_automation(GtkApp& app, InvokeHandler handler) {
  app.automation = automation_requested();
  if (!app.automation) return handler;
  webkit_web_context_set_automation_allowed(app.context, TRUE);
  g_signal_connect(app.context, "automation-started", G_CALLBACK(on_automation_started), &app);
  // The test build's drop hook: the same road as a real drop, from the URIs on.
  return [&app, own = std::move(handler)](Invocation invocation) {
    if (invocation.command != "automation:drop") return own && own(std::move(invocation));
    std::vector<std::string> uris;
    if (const auto it = invocation.arguments.find("uris");
        it != invocation.arguments.end() && it->is_array()) {
      for (const auto& u : *it) {
        if (u.is_string()) uris.push_back(u.get<std::string>());
      }
    }
    deliver_drop(app, uris);
    invocation.resolve(true, "null");
    return true;
  };
}

#else

InvokeHandler set_up_automation(GtkApp&, InvokeHandler handler) {
  return handler;
}

void add_startup_stamp(WebKitUserContentManager*) {}

#endif

}  // namespace morvane::shell::gtk
