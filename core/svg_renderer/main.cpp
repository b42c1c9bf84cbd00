// morvane-svg-renderer: cleans and renders one SVG document from standard input and answers on
// standard output (see codecs/svg/svg_render_protocol.hpp). The loader starts one per document with
// an address-space limit, a processor-time limit and a deadline already in place, so whatever the
// document does to the parser, the cleaning or the renderer, only this process pays for it.

#include <malloc.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <string>
#include <vector>

#include "base/limits.hpp"
#include "codecs/svg/svg_render_protocol.hpp"
#include "svg_render.hpp"
#include "svg_sanitize.hpp"

namespace {

// Reads exactly `size` bytes; false when the input ends first or cannot be read.
bool read_exactly(std::uint8_t* into, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::read(0, into, size);
    if (n == 0) return false;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    into += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool write_all(const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(1, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

int answer_message(std::uint8_t kind, const std::string& message) {
  std::vector<std::uint8_t> out{kind};
  out.insert(out.end(), message.begin(),
             message.begin() + std::min(message.size(), morvane::kSvgMaxErrorBytes));
  return write_all(out.data(), out.size()) ? 0 : 1;
}

// The document is refused: the message is the loader's answer.
int answer_error(const std::string& message) {
  return answer_message(morvane::kSvgAnswerError, message);
}

// This helper could not do its work: the loader reports a failed render.
int answer_failure(const std::string& message) {
  return answer_message(morvane::kSvgAnswerFailure, message);
}

int answer_image(const morvane::Rgba8Image& image) {
  std::uint8_t header[morvane::kSvgImageHeaderBytes] = {morvane::kSvgAnswerImage};
  morvane::put_u32le(header + 1, image.width);
  morvane::put_u32le(header + 5, image.height);
  if (!write_all(header, sizeof header)) return 1;
  return write_all(image.pixels.data(), image.pixels.size()) ? 0 : 1;
}

// Reads the request's document; on failure `why` tells the loader what went wrong.
bool read_request(std::vector<std::uint8_t>& document, std::string& why) {
  std::uint8_t header[morvane::kSvgRequestHeaderBytes];
  if (!read_exactly(header, sizeof header) || header[0] != morvane::kSvgRequest) {
    why = "the renderer received no request";
    return false;
  }
  if (header[1] != morvane::kSvgProtocolVersion) {
    why = "the renderer speaks protocol version " + std::to_string(morvane::kSvgProtocolVersion) +
          ", the request version " + std::to_string(header[1]);
    return false;
  }
  const std::uint32_t size = morvane::get_u32le(header + 2);
  if (size > morvane::limits::kMaxInputBytes) {
    why = "the request's document is over 128 MiB";
    return false;
  }
  document.resize(size);
  if (!read_exactly(document.data(), size)) {
    why = "the request ended before its document";
    return false;
  }
  return true;
}

}  // namespace

int main() {
  // Each thread arena reserves 64 MiB of address space; with one per renderer worker thread the
  // reservations alone would spend the address-space limit.
  mallopt(M_ARENA_MAX, 2);
  // Ends with the thread that started it, so a renderer can never outlive a crashed studio.
  prctl(PR_SET_PDEATHSIG, SIGKILL);

  std::string clean;
  try {
    std::vector<std::uint8_t> document;
    std::string why;
    if (!read_request(document, why)) return answer_failure(why);
    auto cleaned = morvane::sanitize_svg(document);
    if (!cleaned) return answer_error(cleaned.error());
    clean = std::move(*cleaned);
  } catch (const std::bad_alloc&) {
    return answer_failure("cleaning the document needed more memory than the renderer may use");
  }
  // The file's own bytes and the cleaning's tree are gone; the renderer has the room they held.
  try {
    auto image = morvane::render_svg_document(
        {reinterpret_cast<const std::uint8_t*>(clean.data()), clean.size()});
    if (!image) return answer_error(image.error());
    std::string().swap(clean);
    return answer_image(*image);
  } catch (const std::bad_alloc&) {
    return answer_error("SVG allocation failed");
  }
}
