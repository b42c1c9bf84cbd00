#include "palette/quantize_options.hpp"

namespace morvane {

QuantizeOptions resolve_quantize_options(const RequestOptions& options) {
  QuantizeOptions resolved;
  resolved.color_count = static_cast<std::uint32_t>(
      number_value(number_with_alias(options, "color_count", "colors"), 256.0, 2.0, 256.0));
  resolved.alpha_threshold =
      static_cast<std::uint8_t>(number_option(options, "alpha_threshold", 0.0, 0.0, 255.0));
  resolved.dither_level = static_cast<std::uint32_t>(
      number_value(number_with_alias(options, "dither_level", "dither"), 0.0, 0.0, 8.0));
  return resolved;
}

std::optional<PaletteBuilder> resolve_palette_builder(const RequestOptions& options) {
  const Json* value = option_value(options, "algorithm");
  if (value == nullptr || !value->is_string()) return PaletteBuilder::Wuquant;
  const std::string& name = value->get_ref<const std::string&>();
  if (name == "wuquant") return PaletteBuilder::Wuquant;
  if (name == "rgbquant") return PaletteBuilder::Rgbquant;
  if (name == "neuquant") return PaletteBuilder::Neuquant;
  return std::nullopt;
}

}  // namespace morvane
