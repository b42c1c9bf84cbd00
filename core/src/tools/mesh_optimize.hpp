#pragma once

#include <filesystem>
#include <optional>

#include "base/options.hpp"
#include "base/result.hpp"

namespace morvane {

// The verified gltfpack, or none.
using MeshOptimizerPath = std::optional<std::filesystem::path>;

// Runs gltfpack on the input mesh and answers the MeshReply.
Result<Json> run_mesh_optimize(const Json& request, const std::filesystem::path& input,
                               const RequestOptions& options,
                               const MeshOptimizerPath& mesh_optimizer);

}  // namespace morvane
