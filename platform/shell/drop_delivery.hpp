#pragma once
// The road of a file drop to the page, shared by the drag-and-drop handler and the automation
// build's drop hook.

#include <string>
#include <vector>

namespace morvane::shell {

// Takes the URIs of a drag's data ("file:///...") for the drag `drag`; the paths reach the page
// once that drag is dropped. Main thread only.
void receive_dropped_uris(const std::vector<std::string>& uris, const void* drag);

// A completed drop of these URIs: sends their paths to the page at once. Main thread only.
void deliver_drop(const std::vector<std::string>& uris);

}  // namespace morvane::shell
