#pragma once
// Filter settings that no real asset needs and that make the renderer work for minutes or grow
// without bound: turbulence octaves, morphology radius and blur deviation are clamped.

#include <optional>
#include <string>
#include <string_view>

namespace morvane {

inline constexpr double kMaxTurbulenceOctaves = 10;
inline constexpr double kMaxMorphologyRadius = 5;
inline constexpr double kMaxBlurDeviation = 100;

// For the attribute `attribute` of an element named `element` (local names): nullopt when the
// value stays, an empty text when the attribute is left out (a value that is not a list of
// numbers; the renderer would ignore it), else the value with each number over the limit
// replaced by the limit.
std::optional<std::string> clamped_filter_value(std::string_view element,
                                                std::string_view attribute, std::string_view value);

}  // namespace morvane
