// morvane-svg-renderer: renders one cleaned SVG document from standard input and answers on
// standard output (see codecs/svg_render_protocol.hpp). The loader starts one per document with
// an address-space limit, a processor-time limit and a deadline already in place, so whatever the
// document does to the renderer, only this process pays for it.

#include <malloc.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <string>
#include <vector>

#include "codecs/svg_render_protocol.hpp"
#include "svg_render.hpp"

namespace {

// The loader never sends more than this (its input limit with room for re-embedded data).
constexpr std::size_t kMaxDocumentBytes = std::size_t{512} << 20;

bool read_all(std::vector<std::uint8_t>& into) {
  std::uint8_t chunk[65536];
  for (;;) {
    ssize_t n = ::read(0, chunk, sizeof chunk);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (into.size() + static_cast<std::size_t>(n) > kMaxDocumentBytes) return false;
    into.insert(into.end(), chunk, chunk + n);
  }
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

int answer_error(const std::string& message) {
  std::vector<std::uint8_t> out{morvane::kSvgAnswerError};
  out.insert(out.end(), message.begin(),
             message.begin() + std::min(message.size(), morvane::kSvgMaxErrorBytes));
  return write_all(out.data(), out.size()) ? 0 : 1;
}

}  // namespace

int main() {
  // Each thread arena reserves 64 MiB of address space; with one per renderer worker thread the
  // reservations alone would spend the address-space limit.
  mallopt(M_ARENA_MAX, 2);
  // Ends with the thread that started it, so a renderer can never outlive a crashed studio.
  prctl(PR_SET_PDEATHSIG, SIGKILL);

  std::vector<std::uint8_t> document;
  try {
    if (!read_all(document)) return answer_error("SVG document could not be read");
    auto image = morvane::render_svg_document(document);
    if (!image) return answer_error(image.error());
    std::uint8_t header[morvane::kSvgImageHeaderBytes] = {morvane::kSvgAnswerImage};
    morvane::put_u32le(header + 1, image->width);
    morvane::put_u32le(header + 5, image->height);
    if (!write_all(header, sizeof header)) return 1;
    return write_all(image->pixels.data(), image->pixels.size()) ? 0 : 1;
  } catch (const std::bad_alloc&) {
    return answer_error("SVG allocation failed");
  }
}
