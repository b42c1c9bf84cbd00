#include "platform/os/freed_memory.hpp"

#include <malloc.h>

namespace morvane::os {

void return_freed_memory_promptly() {
  mallopt(M_MMAP_THRESHOLD, 4 << 20);
  mallopt(M_TRIM_THRESHOLD, 8 << 20);
}

void return_freed_memory_now() {
  malloc_trim(0);
}

}  // namespace morvane::os
