#pragma once
// The program's start: assembles the desktop application and hands the main thread to its
// event loop.

namespace morvane {

// Returns only when the application has stopped; a start that fails ends the process with its
// report on the standard error stream.
void run();

}  // namespace morvane
