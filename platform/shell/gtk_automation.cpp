// The automation build's WebDriver session: started with "--automation", the web context lets a
// session drive the one view, and the page may drop files through "automation:drop". The shipped
// build compiles none of it.

#include <string>
#include <utility>
#include <vector>

#include "platform/shell/gtk_app.hpp"

#ifdef MORVANE_AUTOMATION
#include <fstream>
#include <iterator>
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

}  // namespace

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

#endif

}  // namespace morvane::shell::gtk
