#pragma once
// What the SVG renderer helper and the loader say to each other. The loader writes one request to
// the helper's standard input and closes it:
//   'R', the protocol version (one byte), the document's length (u32 little-endian), then the
//        document exactly as the file holds it; the helper parses nothing before it is confined.
// The helper answers on standard output with one of:
//   'I', width (u32 little-endian), height (u32 little-endian), width * height * 4 bytes of
//        straight (not premultiplied) RGBA, rows from the top;
//   'E', a UTF-8 message of at most kSvgMaxErrorBytes bytes: the document is refused, and the
//        message is the loader's answer as it stands;
//   'F', a UTF-8 message of at most kSvgMaxErrorBytes bytes: the helper could not do its work
//        (another protocol version, a request it could not read, memory exhausted), which the
//        loader reports as a failed render;
// and exits with status 0. Anything else (another status, a signal, more or fewer bytes) is a
// failed render.

#include <cstddef>
#include <cstdint>

namespace morvane {

// The helper's file name; it lives beside the executable that loads images.
inline constexpr char kSvgRendererName[] = "morvane-svg-renderer";

inline constexpr std::uint8_t kSvgProtocolVersion = 1;

inline constexpr std::uint8_t kSvgRequest = 'R';
// The kind byte, the version and the length.
inline constexpr std::size_t kSvgRequestHeaderBytes = 6;

inline constexpr std::uint8_t kSvgAnswerImage = 'I';
inline constexpr std::uint8_t kSvgAnswerError = 'E';
inline constexpr std::uint8_t kSvgAnswerFailure = 'F';
// The kind byte and the two sides.
inline constexpr std::size_t kSvgImageHeaderBytes = 9;
inline constexpr std::size_t kSvgMaxErrorBytes = 4096;

inline void put_u32le(std::uint8_t* at, std::uint32_t v) {
  at[0] = static_cast<std::uint8_t>(v);
  at[1] = static_cast<std::uint8_t>(v >> 8);
  at[2] = static_cast<std::uint8_t>(v >> 16);
  at[3] = static_cast<std::uint8_t>(v >> 24);
}

inline std::uint32_t get_u32le(const std::uint8_t* at) {
  return std::uint32_t{at[0]} | std::uint32_t{at[1]} << 8 | std::uint32_t{at[2]} << 16 |
         std::uint32_t{at[3]} << 24;
}

}  // namespace morvane
