// File drops: the paths of the files dropped on the view reach the page as the drop event, once
// both the drag's data and the drop itself have arrived (in either order).

#include <string>
#include <utility>
#include <vector>

#include "base/json_dump.hpp"
#include "platform/shell/gtk_app.hpp"

namespace morvane::shell::gtk {

namespace {

constexpr const char* kDropEvent = "morvane://drag-drop";

void send_drop(GtkApp& app) {
  nlohmann::json payload = {{"type", "drop"},
                            {"paths", app.drag_paths},
                            {"position", {{"x", app.drop_x}, {"y", app.drop_y}}}};
  app.drag_paths.clear();
  app.drag = nullptr;
  app.drop_pending = false;
  if (app.dispatcher) app.dispatcher->emit(kDropEvent, dump_json(payload));
}

// Turns a drag's URIs into paths and reports them when the drop happens (or at once when the
// drop has already happened). URIs that name no local file are left out.
void receive_dropped_uris(GtkApp& app, const std::vector<std::string>& uris, const void* drag) {
  std::vector<std::string> paths;
  for (const auto& uri : uris) {
    char* path = g_filename_from_uri(uri.c_str(), nullptr, nullptr);
    if (path) paths.emplace_back(path);
    g_free(path);
  }
  const bool pending = app.drop_pending && app.drag == drag;
  app.drag = drag;
  app.drag_paths = std::move(paths);
  app.drop_pending = false;
  if (pending && !app.drag_paths.empty()) send_drop(app);
}

void on_drag_data_received(GtkWidget*, GdkDragContext* drag, gint, gint, GtkSelectionData* data,
                           guint, guint, gpointer user_data) {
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
    receive_dropped_uris(*static_cast<GtkApp*>(user_data), uri_list, drag);
  } catch (...) {
  }
}

gboolean on_drag_drop(GtkWidget*, GdkDragContext* drag, gint x, gint y, guint, gpointer user_data) {
  auto& app = *static_cast<GtkApp*>(user_data);
  try {
    app.drop_x = x;
    app.drop_y = y;
    if (app.drag == drag && !app.drag_paths.empty()) {
      send_drop(app);
    } else {
      // The data of this drag has not arrived yet: send its paths when it does.
      app.drag = drag;
      app.drag_paths.clear();
      app.drop_pending = true;
    }
  } catch (...) {
  }
  return FALSE;
}

}  // namespace

void connect_drops(WebKitWebView* view, GtkApp& app) {
  g_signal_connect(view, "drag-data-received", G_CALLBACK(on_drag_data_received), &app);
  g_signal_connect(view, "drag-drop", G_CALLBACK(on_drag_drop), &app);
}

void deliver_drop(GtkApp& app, const std::vector<std::string>& uris) {
  static constexpr char kAutomationDrag = 0;
  app.drag = &kAutomationDrag;
  app.drop_pending = true;
  receive_dropped_uris(app, uris, &kAutomationDrag);
}

}  // namespace morvane::shell::gtk
