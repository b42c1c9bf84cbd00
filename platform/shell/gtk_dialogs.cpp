#include "platform/shell/gtk_dialogs.hpp"

#include <memory>
#include <string>
#include <utility>

#include "base/json_dump.hpp"
#include "platform/shell/bridge.hpp"

namespace morvane::shell::gtk {

namespace {

struct DialogState {
  Resolver resolve;
  bool multiple = false;
};

std::string text_option(const nlohmann::json& options, const char* key) {
  const auto it = options.find(key);
  return it != options.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool bool_option(const nlohmann::json& options, const char* key) {
  const auto it = options.find(key);
  return it != options.end() && it->is_boolean() && it->get<bool>();
}

// "*.png" matching any letter case: "*.[pP][nN][gG]".
std::string case_blind_pattern(const std::string& extension) {
  std::string pattern = "*.";
  for (unsigned char c : extension) {
    if (g_ascii_isalpha(c)) {
      pattern += '[';
      pattern += static_cast<char>(g_ascii_tolower(c));
      pattern += static_cast<char>(g_ascii_toupper(c));
      pattern += ']';
    } else if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\') {
      pattern += '[';
      pattern += static_cast<char>(c);
      pattern += ']';
    } else {
      pattern += static_cast<char>(c);
    }
  }
  return pattern;
}

void add_filters(GtkFileChooser* chooser, const nlohmann::json& options) {
  const auto filters = options.find("filters");
  if (filters == options.end() || !filters->is_array()) return;
  for (const auto& filter : *filters) {
    if (!filter.is_object()) continue;
    GtkFileFilter* gtk_filter = gtk_file_filter_new();
    gtk_file_filter_set_name(gtk_filter, text_option(filter, "name").c_str());
    if (const auto ext = filter.find("extensions"); ext != filter.end() && ext->is_array()) {
      for (const auto& e : *ext) {
        if (!e.is_string()) continue;
        const std::string extension = e.get<std::string>();
        if (extension == "*") {
          gtk_file_filter_add_pattern(gtk_filter, "*");
        } else {
          gtk_file_filter_add_pattern(gtk_filter, case_blind_pattern(extension).c_str());
        }
      }
    }
    gtk_file_chooser_add_filter(chooser, gtk_filter);
  }
}

std::string chooser_path(GFile* file) {
  char* path = g_file_get_path(file);
  std::string text = path ? path : "";
  g_free(path);
  return text;
}

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<DialogState> state(static_cast<DialogState*>(data));
  try {
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    if (response != GTK_RESPONSE_ACCEPT) {
      state->resolve(true, "null");
    } else if (state->multiple) {
      nlohmann::json paths = nlohmann::json::array();
      GSList* files = gtk_file_chooser_get_files(chooser);
      for (GSList* f = files; f; f = f->next) {
        paths.push_back(chooser_path(G_FILE(f->data)));
      }
      g_slist_free_full(files, g_object_unref);
      state->resolve(true, dump_json(paths));
    } else {
      GFile* file = gtk_file_chooser_get_file(chooser);
      const std::string path = file ? chooser_path(file) : std::string();
      if (file) g_object_unref(file);
      state->resolve(true, path.empty() ? "null" : dump_json(nlohmann::json(path)));
    }
  } catch (...) {
    state->resolve(false, failure_json("The file dialog failed"));
  }
  g_object_unref(dialog);
}

void show(GtkWindow* parent, const nlohmann::json& options, Resolver resolve, bool save) {
  const bool directory = !save && bool_option(options, "directory");
  const GtkFileChooserAction action = save        ? GTK_FILE_CHOOSER_ACTION_SAVE
                                      : directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                  : GTK_FILE_CHOOSER_ACTION_OPEN;
  std::string title = text_option(options, "title");
  if (title.empty()) title = save ? "Save File" : directory ? "Open Folder" : "Open File";
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(title.c_str(), parent, action,
                                                             save ? "_Save" : "_Open", "_Cancel");
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  add_filters(chooser, options);

  auto state = std::make_unique<DialogState>();
  state->multiple = !save && bool_option(options, "multiple");
  gtk_file_chooser_set_select_multiple(chooser, state->multiple);

  const std::string default_path = text_option(options, "defaultPath");
  if (save) {
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    if (!default_path.empty()) {
      char* dir = g_path_get_dirname(default_path.c_str());
      char* base = g_path_get_basename(default_path.c_str());
      if (g_path_is_absolute(default_path.c_str()))
        gtk_file_chooser_set_current_folder(chooser, dir);
      gtk_file_chooser_set_current_name(chooser, base);
      g_free(dir);
      g_free(base);
    }
  } else if (!default_path.empty() && g_path_is_absolute(default_path.c_str())) {
    if (g_file_test(default_path.c_str(), G_FILE_TEST_IS_DIR)) {
      gtk_file_chooser_set_current_folder(chooser, default_path.c_str());
    } else {
      gtk_file_chooser_set_filename(chooser, default_path.c_str());
    }
  }

  state->resolve = std::move(resolve);
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), state.release());
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

}  // namespace

void show_open_dialog(GtkWindow* parent, const nlohmann::json& options, Resolver resolve) {
  show(parent, options, std::move(resolve), false);
}

void show_save_dialog(GtkWindow* parent, const nlohmann::json& options, Resolver resolve) {
  show(parent, options, std::move(resolve), true);
}

}  // namespace morvane::shell::gtk
