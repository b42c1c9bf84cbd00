#pragma once
// The system open and save dialogs (GtkFileChooserNative). Internal to the GTK shell.

#include <gtk/gtk.h>

#include <nlohmann/json.hpp>

#include "platform/shell/shell.hpp"

namespace morvane::shell::gtk {

// Shows the dialog modal to `parent` and answers through `resolve` once the user responds: null
// on any response but accept, else the path (open: a list with "multiple").
void show_open_dialog(GtkWindow* parent, const nlohmann::json& options, Resolver resolve);
void show_save_dialog(GtkWindow* parent, const nlohmann::json& options, Resolver resolve);

}  // namespace morvane::shell::gtk
