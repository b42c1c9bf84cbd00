#pragma once
// How the process hands freed memory back to the system.

namespace morvane::os {

// Makes the C library return freed memory promptly. By default it raises its thresholds after
// each large block is freed, and then keeps up to tens of megabytes of freed memory in each
// thread's arena: after a few large requests on the pools' threads, hundreds of megabytes that
// nothing uses. With fixed thresholds a block from 4 MiB on is mapped on its own and unmapped
// when freed, and an arena gives back its free top beyond 8 MiB.
void return_freed_memory_promptly();

// Hands back at once the freed memory the C library still keeps in its arenas (blocks below the
// mapping threshold, freed in the middle of an arena). Called after each heavy command: what one
// command freed would otherwise stay with the process, beneath the next command's own peak.
void return_freed_memory_now();

}  // namespace morvane::os
