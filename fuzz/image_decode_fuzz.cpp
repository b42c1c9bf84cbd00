// Image loading from bytes: the first byte picks the name the bytes arrive under (so formats
// without a signature, TGA above all, are reached too), the rest is the file. Every decoder, the
// engine's own uncompressed DDS reader and the header readers of the dimension probe run on it.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>

#include "codecs/byte_source.hpp"
#include "codecs/codec_decoders.hpp"
#include "codecs/dds_read.hpp"
#include "codecs/image_format.hpp"

namespace {

constexpr const char* kNames[] = {"in.png", "in.jpg", "in.webp", "in.tga", "in.dds",
                                  "in.exr", "in.gif", "in.bin",  "in"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::filesystem::path path = kNames[data[0] % std::size(kNames)];
  const std::span<const std::uint8_t> bytes(data + 1, size - 1);

  if (morvane::is_uncompressed_dds(bytes)) {
    (void)morvane::read_uncompressed_dds(bytes);
  } else {
    (void)morvane::decode_with_codecs(bytes, path, morvane::kLoadLimits);
  }

  morvane::MemorySource source(bytes);
  auto head = source.read_up_to(0, 64);
  if (!head) return 0;
  auto format = morvane::determine_format(*head, path);
  if (format) (void)morvane::read_image_header(*format, source);
  return 0;
}
