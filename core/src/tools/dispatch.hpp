#pragma once
// The engine's only entry: one request in, one reply out.

#include "base/result.hpp"
#include "tools/mesh_optimize.hpp"
#include "tools/protocol.hpp"

namespace morvane {

// Validates the request, runs its tool on the common image road and builds the reply.
Result<NativeReply> dispatch_request(const NativeRequest& request,
                                     const MeshOptimizerPath& mesh_optimizer);

// Never fails towards its caller: a Message becomes the ErrorReply.
NativeReply run_native_request(const NativeRequest& request,
                               const MeshOptimizerPath& mesh_optimizer);

}  // namespace morvane
