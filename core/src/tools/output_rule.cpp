#include "tools/output_rule.hpp"

namespace morvane {

std::string output_extension(const OutputRule& rule, const RequestOptions& options) {
  if (rule.source == ExtensionSource::FormatOption) {
    return text_option(options, "format", rule.extension);
  }
  return std::string(rule.extension);
}

}  // namespace morvane
