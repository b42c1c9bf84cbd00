#pragma once
// JPEG through libjpeg's scanline interface, rows handed over as they are made. The compression
// parameters are those TurboJPEG's tjCompress2 sets for 8-bit RGB input, 4:2:0 chroma and no
// flags (baseline Huffman tables, the fast integer DCT below quality 96), so the bytes are the
// same as its.

#include <cstdint>
#include <memory>
#include <span>

#include "base/bytes.hpp"
#include "base/result.hpp"

namespace morvane {

class JpegWriter {
 public:
  // Starts a width x height image (both at least 1) at a quality from 1 to 100. Failures carry
  // the library's message.
  static Result<JpegWriter> start(std::uint32_t width, std::uint32_t height, int quality);

  JpegWriter(JpegWriter&&) noexcept;
  JpegWriter& operator=(JpegWriter&&) noexcept;
  ~JpegWriter();

  // The next rows, top to bottom, each width x 3 bytes of RGB.
  Status write_rows(std::span<const std::uint8_t* const> rows);

  // The whole file, once every row has been written.
  Result<Bytes> finish();

  struct State;  // the library's state, its error jump and the output

 private:
  explicit JpegWriter(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace morvane
