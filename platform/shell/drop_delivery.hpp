#pragma once
// The road of a file drop to the page, shared by the drag-and-drop handler and the automation
// build's drop hook.

#include <string>
#include <vector>

namespace morvane::shell {

// Takes the URIs of a drag's data ("file:///..."); the paths reach the page once the drop
// happens. Main thread only.
void receive_dropped_uris(const std::vector<std::string>& uris);

// A completed drop of these URIs: sends their paths to the page at once. Main thread only.
void deliver_drop(const std::vector<std::string>& uris);

}  // namespace morvane::shell
