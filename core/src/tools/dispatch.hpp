#pragma once
// The engine's only entry: one request in, one reply out.

#include <filesystem>
#include <optional>

#include "base/result.hpp"
#include "tools/protocol.hpp"

namespace morvane {

using MeshOptimizerPath = std::optional<std::filesystem::path>;

// Validates the request, runs its tool on the common image road and builds the reply.
Result<NativeReply> dispatch_request(const NativeRequest& request,
                                     const MeshOptimizerPath& mesh_optimizer);

// Never fails towards its caller: a Message becomes the ErrorReply.
NativeReply run_native_request(const NativeRequest& request,
                               const MeshOptimizerPath& mesh_optimizer);

}  // namespace morvane
