#include "backend/backend_status.hpp"

#include <nlohmann/json.hpp>

#include "base/json_dump.hpp"

namespace morvane {

std::string serialize_backend_status(const BackendStatus& status) {
  nlohmann::ordered_json record;
  record["available"] = status.available;
  record["mode"] = status.mode;
  record["path"] = nullptr;
  record["message"] = status.message;
  return dump_json(record);
}

}  // namespace morvane
