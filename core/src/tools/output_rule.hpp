#pragma once
// Where a tool puts its result: nothing, one file or one folder of files, and the extension its
// name takes. The tool table gives every tool its rule; the back end names a fresh result in the
// results folder by it, and the engine's common road names a result beside the input by it
// ("<stem>-<tool>.<extension>") when the request names no output.

#include <string>
#include <string_view>

#include "base/options.hpp"

namespace morvane {

enum class OutputKind {
  None,    // answers without writing
  File,    // one file
  Folder,  // one folder of files
};

// Where a file result's extension comes from.
enum class ExtensionSource {
  Fixed,         // always the rule's extension
  FormatOption,  // the "format" option when it is text, else the rule's extension
  ChosenFormat,  // written with the rule's extension, then renamed by the back end to the
                 // extension of the format the tool chose
};

struct OutputRule {
  OutputKind kind;
  // A file's extension, which is also the format the common road encodes; a folder's extension.
  std::string_view extension;
  ExtensionSource source = ExtensionSource::Fixed;
};

inline constexpr OutputRule kNoOutput{OutputKind::None, ""};
inline constexpr OutputRule kPngFile{OutputKind::File, "png"};

// The extension of the result for these options (options that are not an object count as empty).
std::string output_extension(const OutputRule& rule, const RequestOptions& options);

}  // namespace morvane
