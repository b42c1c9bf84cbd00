#pragma once
// A PNG made into a JPEG without the whole image in between: libspng decodes the rows in order
// on a thread of their own while the caller composites finished bands over white and hands them
// to the JPEG writer, so the time is about the longer of the two rather than their sum. The
// result is the same as encode_jpeg on decode_png's image: the same bytes, or the same failure
// (decode_png's limits and messages; nothing made of a file that fails half way). Files our own
// reader takes (our writer's stripes, read in parallel) and interlaced files are decoded whole
// first.

#include <cstdint>
#include <span>

#include "base/bytes.hpp"
#include "base/result.hpp"
#include "codecs/decode_limits.hpp"

namespace morvane {

struct JpegFromPng {
  Bytes jpeg;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// `quality` from 1 to 100, as encode_jpeg takes it. `overlap` false decodes each band on the
// caller's thread just before it is encoded (the road taken when no thread can be started).
Result<JpegFromPng> jpeg_from_png(std::span<const std::uint8_t> png, const DecodeLimits& limits,
                                  int quality, bool overlap = true);

}  // namespace morvane
