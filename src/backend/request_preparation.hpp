#pragma once
// The back end's only road into the engine: names a fresh result path when the request has no
// destination (by the tool's output rule), runs the engine with the verified gltfpack, and gives a
// compress result the extension of the encoding that was chosen.

#include "base/result.hpp"
#include "tools/dispatch.hpp"
#include "tools/output_rule.hpp"
#include "tools/protocol.hpp"

namespace morvane {

// An engine error reply is a normal result; only failures of the preparation itself are
// Messages. Uses the gltfpack remembered in `sidecar_path`.
Result<NativeReply> prepare_and_run_request(NativeRequest request);

// The same with a given gltfpack (or none).
Result<NativeReply> prepare_and_run_request(NativeRequest request,
                                            const MeshOptimizerPath& mesh_optimizer);

// The first two steps: the request must name its tool as text ("Missing tool"), and a destination
// it does not name is filled with a fresh results path as the tool's output rule says. Answers
// that rule.
Result<OutputRule> fill_destination(NativeRequest& request);

// The compress post-step on a successful compress reply: renames the result file to the extension
// of the chosen format (behind the output guard) and answers the reply with the new "output".
Result<NativeReply> rename_compress_result(const NativeRequest& request, NativeReply reply);

}  // namespace morvane
