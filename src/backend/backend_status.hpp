#pragma once
// The answer of `backend_status`: always the same record, its keys in this order.

#include <string>

namespace morvane {

struct BackendStatus {
  bool available = true;
  const char* mode = "native";
  // `path` is always null.
  const char* message = "Ready \xE2\x80\x94 native local processing.";  // an em dash
};

// {"available":true,"mode":"native","path":null,"message":"Ready — native local processing."}
std::string serialize_backend_status(const BackendStatus& status = {});

}  // namespace morvane
