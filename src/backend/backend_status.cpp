#include "backend/backend_status.hpp"

#include <nlohmann/json.hpp>

namespace morvane {

std::string serialize_backend_status(const BackendStatus& status) {
  nlohmann::ordered_json record;
  record["available"] = status.available;
  record["mode"] = status.mode;
  record["path"] = nullptr;
  record["message"] = status.message;
  return record.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace morvane
