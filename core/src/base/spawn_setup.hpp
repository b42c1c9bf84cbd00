#pragma once
// The file actions and attributes of one posix_spawn call, destroyed once when they go out of
// scope, and the clean start every child of ours gets.

#include <signal.h>
#include <spawn.h>

#include <initializer_list>

namespace morvane {

struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  bool have_actions = false;
  bool have_attributes = false;

  SpawnSetup() = default;
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
  ~SpawnSetup() {
    if (have_actions) posix_spawn_file_actions_destroy(&actions);
    if (have_attributes) posix_spawnattr_destroy(&attributes);
  }

  // 0 or the error number.
  int init_actions() {
    const int rc = posix_spawn_file_actions_init(&actions);
    have_actions = rc == 0;
    return rc;
  }

  // The child starts with no blocked signals and the default action for each of `defaults` (the
  // signals our process may ignore, whose ignoring a child would inherit), with `flags` added.
  // 0 or the error number.
  int init_clean_attributes(std::initializer_list<int> defaults, short flags = 0) {
    int rc = posix_spawnattr_init(&attributes);
    if (rc != 0) return rc;
    have_attributes = true;
    sigset_t empty, default_set;
    sigemptyset(&empty);
    sigemptyset(&default_set);
    for (int s : defaults) sigaddset(&default_set, s);
    rc = posix_spawnattr_setsigmask(&attributes, &empty);
    if (rc == 0) rc = posix_spawnattr_setsigdefault(&attributes, &default_set);
    if (rc == 0) {
      rc = posix_spawnattr_setflags(
          &attributes, static_cast<short>(POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | flags));
    }
    return rc;
  }
};

}  // namespace morvane
