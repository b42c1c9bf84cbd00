#include "base/json_dump.hpp"

namespace morvane {

namespace {

template <class BasicJson>
std::string dump_lossy(const BasicJson& value) {
  return value.dump(-1, ' ', false, BasicJson::error_handler_t::replace);
}

}  // namespace

std::string dump_json(const nlohmann::json& value) {
  return dump_lossy(value);
}

std::string dump_json(const nlohmann::ordered_json& value) {
  return dump_lossy(value);
}

}  // namespace morvane
