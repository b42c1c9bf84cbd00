#pragma once
// The permission data of the shell's built-in bridge commands: the catalogue of an allow- and a
// deny-permission per command, and the one capability of the main window resolved into the map
// of allowed commands. The program's own commands have no entry here and are never gated.

#include <map>
#include <string>
#include <vector>

#include "base/result.hpp"

namespace morvane {

struct Permission {
  std::string identifier;          // "allow-emit-to"
  std::vector<std::string> allow;  // commands it allows
  std::vector<std::string> deny;   // commands it denies
};

struct PermissionGroup {
  std::map<std::string, Permission> permissions;  // by identifier
  std::vector<std::string> default_set;           // permission names of the set "default"
};

// Group name ("core:event", "dialog", ...) -> group. Ordered by name.
using PermissionCatalogue = std::map<std::string, PermissionGroup>;

enum class CallContext { Local, Remote };

struct CommandGrant {
  std::vector<std::string> windows;   // window-label glob patterns
  std::vector<std::string> webviews;  // empty: any webview of a matching window
  CallContext context = CallContext::Local;
};

// "plugin:<plugin>|<command>" -> grants. Ordered by key.
using AllowedCommands = std::map<std::string, std::vector<CommandGrant>>;

struct Capability {
  std::string identifier;
  std::vector<std::string> windows;
  CallContext context = CallContext::Local;
  std::vector<std::string> permissions;  // "<group>:<permission>"
};

// The shell's and its plugins' built-in commands, as allow/deny pairs, 12 groups.
PermissionCatalogue built_in_permission_catalogue();

// The main window's capability: six permissions for the window "main" in the local context.
Capability main_window_capability();

// Resolves a capability against the catalogue. Fails when it names a permission the catalogue
// lacks, or a window pattern is not a valid glob pattern.
Result<AllowedCommands> resolve_capability(const PermissionCatalogue& catalogue,
                                           const Capability& capability);

// The command key of a group's command: "core:event" + "emit_to" -> "plugin:event|emit_to".
std::string command_key(const std::string& group, const std::string& command);

// The permission name of a command: "emit_to" -> "emit-to".
std::string permission_suffix(const std::string& command);

// Whether `key` may run for a call from the window `window_label` in `context`.
bool command_allowed(const AllowedCommands& allowed, const std::string& key,
                     const std::string& window_label, CallContext context);

// Glob match of a window label ('*' any run, '?' one character, '[...]' a set). The pattern
// must be valid (see `valid_glob`).
bool glob_match(const std::string& pattern, const std::string& text);
bool valid_glob(const std::string& pattern);

}  // namespace morvane
