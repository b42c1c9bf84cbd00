#pragma once
// Caps the process's address space at what it uses now plus a headroom, so that the next large
// allocation fails: for death tests that run out of memory on purpose, in a child of their own.

#include <sys/resource.h>
#include <unistd.h>

#include <cstddef>
#include <fstream>

namespace morvane::testing {

inline void cap_address_space(std::size_t headroom) {
  long pages = 0;
  std::ifstream("/proc/self/statm") >> pages;
  const auto cap = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) +
                   static_cast<rlim_t>(headroom);
  rlimit limit{};
  limit.rlim_cur = cap;
  limit.rlim_max = cap;
  setrlimit(RLIMIT_AS, &limit);
}

}  // namespace morvane::testing
