#pragma once
// Where the back end's events go (the page's listeners, once the application runs). Installed by
// start-up before any command is handled; until then, and after the application stops, events
// are dropped. `emit_app_event` may be called from any thread.

#include <functional>
#include <string>

namespace morvane {

using EventSink = std::function<void(const std::string& event, const std::string& payload_json)>;
void install_event_sink(EventSink sink);
void emit_app_event(const std::string& event, const std::string& payload_json);

}  // namespace morvane
