#include "backend/app_events.hpp"

#include <memory>
#include <mutex>

namespace morvane {

namespace {
std::mutex g_sink_mutex;
std::shared_ptr<const EventSink> g_sink;
}  // namespace

void install_event_sink(EventSink sink) {
  auto next = sink ? std::make_shared<const EventSink>(std::move(sink)) : nullptr;
  std::lock_guard lock(g_sink_mutex);
  g_sink = std::move(next);
}

void emit_app_event(const std::string& event, const std::string& payload_json) {
  std::shared_ptr<const EventSink> sink;
  {
    std::lock_guard lock(g_sink_mutex);
    sink = g_sink;
  }
  if (sink) (*sink)(event, payload_json);
}

}  // namespace morvane
