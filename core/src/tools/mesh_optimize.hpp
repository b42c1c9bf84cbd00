#pragma once

#include <filesystem>
#include <optional>

#include "base/confined_process.hpp"
#include "base/options.hpp"
#include "base/result.hpp"

namespace morvane {

// The verified gltfpack, or none.
using MeshOptimizerPath = std::optional<std::filesystem::path>;

// gltfpack's confinement, measured so that the largest mesh accepted (256 MiB in) completes:
// 6 GiB of address space, 120 seconds of processor time, a 180-second deadline, and no file
// written beyond the 256 MiB an output may have.
ConfinedLimits mesh_optimizer_limits();

// Runs gltfpack on the input mesh and answers the MeshReply. The input must name no file outside
// its own folder (see mesh_references.hpp); gltfpack runs confined by `confinement`.
Result<Json> run_mesh_optimize(const Json& request, const std::filesystem::path& input,
                               const RequestOptions& options,
                               const MeshOptimizerPath& mesh_optimizer,
                               const ConfinedLimits& confinement);

// The same with mesh_optimizer_limits().
Result<Json> run_mesh_optimize(const Json& request, const std::filesystem::path& input,
                               const RequestOptions& options,
                               const MeshOptimizerPath& mesh_optimizer);

}  // namespace morvane
