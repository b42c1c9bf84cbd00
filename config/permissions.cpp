#include "config/permissions.hpp"

#include <algorithm>
#include <initializer_list>
#include <utility>

namespace morvane {

namespace {

struct GroupSpec {
  const char* name;
  std::initializer_list<const char*> commands;
  std::initializer_list<const char*> defaults;  // commands allowed by the group's default set
};

// The built-in commands that the shell and its dialog and updater plugins recognise.
const GroupSpec kGroups[] = {
    {"core:app",
     {"version", "name", "identifier", "app_show", "app_hide", "default_window_icon",
      "set_app_theme"},
     {"version", "name", "identifier"}},
    {"core:event",
     {"listen", "unlisten", "emit", "emit_to"},
     {"listen", "unlisten", "emit", "emit_to"}},
    {"core:image", {"new", "from_bytes", "from_path", "rgba", "size"}, {"new", "rgba", "size"}},
    {"core:menu",
     {"new", "append", "prepend", "insert", "remove", "popup", "set_as_app_menu",
      "set_as_window_menu"},
     {}},
    {"core:path",
     {"resolve_directory", "resolve", "normalize", "join", "dirname", "extname", "basename",
      "is_absolute"},
     {"resolve_directory", "normalize", "join", "dirname", "extname", "basename", "is_absolute"}},
    {"core:resources", {"close"}, {"close"}},
    {"core:tray",
     {"new", "get_by_id", "remove_by_id", "set_icon", "set_tooltip", "set_visible"},
     {}},
    {"core:webview",
     {"get_all_webviews", "create_webview", "webview_position", "webview_size", "print",
      "set_webview_size", "set_webview_position", "set_webview_focus", "set_webview_zoom",
      "webview_close", "clear_all_browsing_data"},
     {"get_all_webviews", "webview_position", "webview_size"}},
    {"core:window",
     {"close", "destroy", "minimize", "maximize", "unmaximize", "toggle_maximize", "set_size",
      "set_min_size", "set_title", "set_fullscreen", "show", "hide", "set_focus", "inner_size",
      "outer_size", "is_maximized", "title", "center", "start_dragging"},
     {"inner_size", "outer_size", "is_maximized", "title"}},
    {"dialog",
     {"open", "save", "message", "ask", "confirm"},
     {"open", "save", "message", "ask", "confirm"}},
    {"updater",
     {"check", "download", "install", "download_and_install"},
     {"check", "download", "install", "download_and_install"}},
};

std::string plugin_name(const std::string& group) {
  static constexpr std::string_view kCore = "core:";
  if (group.compare(0, kCore.size(), kCore) == 0) return group.substr(kCore.size());
  return group;
}

// One character class "[...]" starting at pattern[i] (just after '['); returns the index after
// ']' and whether `c` belongs to it, or npos when the class is not closed.
std::size_t match_class(const std::string& pattern, std::size_t i, char c, bool& matched) {
  bool negate = false;
  if (i < pattern.size() && (pattern[i] == '!' || pattern[i] == '^')) {
    negate = true;
    ++i;
  }
  bool found = false;
  bool first = true;
  while (i < pattern.size() && (pattern[i] != ']' || first)) {
    first = false;
    char lo = pattern[i];
    char hi = lo;
    if (i + 2 < pattern.size() && pattern[i + 1] == '-' && pattern[i + 2] != ']') {
      hi = pattern[i + 2];
      i += 2;
    }
    if (lo <= c && c <= hi) found = true;
    ++i;
  }
  if (i >= pattern.size()) return std::string::npos;
  matched = found != negate;
  return i + 1;
}

bool glob_from(const std::string& p, std::size_t pi, const std::string& t, std::size_t ti) {
  while (pi < p.size()) {
    const char c = p[pi];
    if (c == '*') {
      while (pi < p.size() && p[pi] == '*') ++pi;
      if (pi == p.size()) return true;
      for (std::size_t k = ti; k <= t.size(); ++k) {
        if (glob_from(p, pi, t, k)) return true;
      }
      return false;
    }
    if (ti == t.size()) return false;
    if (c == '?') {
      ++pi;
    } else if (c == '[') {
      bool matched = false;
      const std::size_t next = match_class(p, pi + 1, t[ti], matched);
      if (next == std::string::npos || !matched) return false;
      pi = next;
    } else {
      if (c == '\\' && pi + 1 < p.size()) ++pi;
      if (p[pi] != t[ti]) return false;
      ++pi;
    }
    ++ti;
  }
  return ti == t.size();
}

}  // namespace

std::string permission_suffix(const std::string& command) {
  std::string name = command;
  std::replace(name.begin(), name.end(), '_', '-');
  return name;
}

std::string command_key(const std::string& group, const std::string& command) {
  return "plugin:" + plugin_name(group) + "|" + command;
}

PermissionCatalogue built_in_permission_catalogue() {
  PermissionCatalogue catalogue;
  PermissionGroup core;
  for (const auto& spec : kGroups) {
    PermissionGroup group;
    for (const char* command : spec.commands) {
      const std::string suffix = permission_suffix(command);
      group.permissions.emplace("allow-" + suffix, Permission{"allow-" + suffix, {command}, {}});
      group.permissions.emplace("deny-" + suffix, Permission{"deny-" + suffix, {}, {command}});
    }
    for (const char* command : spec.defaults) {
      group.default_set.push_back("allow-" + permission_suffix(command));
    }
    const std::string name = spec.name;
    if (name.rfind("core:", 0) == 0) core.default_set.push_back(name + ":default");
    catalogue.emplace(name, std::move(group));
  }
  catalogue.emplace("core", std::move(core));
  return catalogue;
}

Capability main_window_capability() {
  return Capability{
      "main-window-capability",
      {"main"},
      CallContext::Local,
      {"core:event:allow-listen", "core:event:allow-unlisten", "core:event:allow-emit-to",
       "core:webview:allow-get-all-webviews", "dialog:allow-open", "dialog:allow-save"},
  };
}

bool valid_glob(const std::string& pattern) {
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '\\') {
      if (i + 1 == pattern.size()) return false;
      ++i;
    } else if (pattern[i] == '[') {
      bool ignored = false;
      const std::size_t next = match_class(pattern, i + 1, '\0', ignored);
      if (next == std::string::npos) return false;
      i = next - 1;
    }
  }
  return true;
}

bool glob_match(const std::string& pattern, const std::string& text) {
  return glob_from(pattern, 0, text, 0);
}

Result<AllowedCommands> resolve_capability(const PermissionCatalogue& catalogue,
                                           const Capability& capability) {
  for (const auto& pattern : capability.windows) {
    if (!valid_glob(pattern)) return fail("Invalid window pattern \"" + pattern + "\"");
  }
  AllowedCommands allowed;
  for (const auto& name : capability.permissions) {
    const auto colon = name.rfind(':');
    if (colon == std::string::npos) return fail("Unknown permission \"" + name + "\"");
    const std::string group_name = name.substr(0, colon);
    const auto group = catalogue.find(group_name);
    if (group == catalogue.end()) return fail("Unknown permission \"" + name + "\"");
    const auto permission = group->second.permissions.find(name.substr(colon + 1));
    if (permission == group->second.permissions.end()) {
      return fail("Unknown permission \"" + name + "\"");
    }
    for (const auto& command : permission->second.allow) {
      allowed[command_key(group_name, command)].push_back(
          CommandGrant{capability.windows, {}, capability.context});
    }
  }
  return allowed;
}

bool command_allowed(const AllowedCommands& allowed, const std::string& key,
                     const std::string& window_label, CallContext context) {
  const auto entry = allowed.find(key);
  if (entry == allowed.end()) return false;
  for (const auto& grant : entry->second) {
    if (grant.context != context) continue;
    for (const auto& pattern : grant.windows) {
      if (glob_match(pattern, window_label)) return true;
    }
  }
  return false;
}

}  // namespace morvane
