#include "tools/tool_table.hpp"

#include <array>
#include <utility>

#include "codecs/compress.hpp"
#include "effects/color_adjust.hpp"
#include "effects/normal_map.hpp"
#include "effects/remove_background.hpp"
#include "effects/seamless.hpp"
#include "effects/texture_rip.hpp"
#include "palette/quantize.hpp"
#include "tools/inspect.hpp"
#include "tools/material_maps_files.hpp"
#include "tools/mesh_optimize.hpp"

namespace morvane {

namespace {

// An operation that adds no keys to its reply.
template <Result<Rgba8Image> (*kRun)(const Rgba8Image&, const RequestOptions&)>
Result<ImageWithExtras> plain(const Rgba8Image& image, const RequestOptions& options) {
  auto result = kRun(image, options);
  if (!result) return result.failure();
  return ImageWithExtras{std::move(result).value(), Json::object()};
}

// An in-place operation that adds no keys to its reply.
template <Status (*kRun)(Rgba8Image&, const RequestOptions&)>
Result<Json> plain_in_place(Rgba8Image& image, const RequestOptions& options) {
  if (auto done = kRun(image, options); !done) return done.failure();
  return Json::object();
}

Result<NativeReply> material_maps_entry(const ParsedRequest& request, const Rgba8Image& image,
                                        std::span<const std::uint8_t>) {
  return run_material_maps(request.json, request.input, image, *request.options);
}

Result<NativeReply> mesh_optimize_entry(const ParsedRequest& request,
                                        const MeshOptimizerPath& mesh_optimizer) {
  return run_mesh_optimize(request.json, request.input, *request.options, mesh_optimizer);
}

// Where the results of the tools that do not write one PNG go.
constexpr OutputRule kFormatOptionFile{OutputKind::File, "png", ExtensionSource::FormatOption};
constexpr OutputRule kChosenFormatFile{OutputKind::File, "png", ExtensionSource::ChosenFormat};
constexpr OutputRule kMaterialsFolder{OutputKind::Folder, kMaterialsExtension};
constexpr OutputRule kGlbFile{OutputKind::File, "glb"};

const std::array<ToolRow, 13> kToolRows{{
    {ToolId::Inspect, kNoOutput, ImageToReply{&run_inspect}},
    {ToolId::Pot, kPngFile, ImageToImage{&run_pot}},
    {ToolId::ScalePot, kPngFile, ImageToImage{&plain<&run_scale_pot>}},
    {ToolId::NormalMap, kPngFile, ImageToImage{&plain<&run_normal_map>}},
    {ToolId::Compress, kChosenFormatFile, ImageToBytes{&run_compress}},
    {ToolId::Convert, kFormatOptionFile, ImageToBytes{&run_convert, &convert_directly}},
    {ToolId::Quantize, kPngFile, ImageToImage{&plain<&run_quantize>}},
    {ToolId::ColorAdjust, kPngFile, ImageInPlace{&plain_in_place<&color_adjust_in_place>}},
    {ToolId::Seamless, kPngFile, ImageToImage{&plain<&run_seamless>}},
    {ToolId::RemoveBackground, kPngFile, ImageToImage{&plain<&run_remove_background>}},
    {ToolId::MaterialMaps, kMaterialsFolder, ImageToReply{&material_maps_entry}},
    {ToolId::TextureRip, kPngFile, ImageToImage{&plain<&run_texture_rip>}},
    {ToolId::MeshOptimize, kGlbFile, PathToReply{&mesh_optimize_entry}},
}};

}  // namespace

const ToolRow* find_tool_row(ToolId id) {
  for (const ToolRow& row : kToolRows) {
    if (row.id == id) return &row;
  }
  return nullptr;
}

const OutputRule& output_rule(ToolId id) {
  const ToolRow* row = find_tool_row(id);
  return row != nullptr ? row->output : kNoOutput;
}

}  // namespace morvane
