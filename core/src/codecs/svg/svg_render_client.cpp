#include "codecs/svg/svg_render_client.hpp"

#include <signal.h>
#include <string.h>

#include <algorithm>
#include <new>
#include <optional>
#include <string>

#include "base/executable_folder.hpp"
#include "base/limits.hpp"
#include "codecs/svg/svg_render_protocol.hpp"
#include "image/dimensions.hpp"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define MORVANE_SHADOW_MEMORY 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
#define MORVANE_SHADOW_MEMORY 1
#endif
#endif

namespace morvane {

namespace {

constexpr char kPrefix[] = "Failed to decode SVG: ";

Failure svg_failure(const std::string& why) {
  return fail(kPrefix + why);
}

// Checks the helper's answer as it arrives and builds the image in place: the header first (its
// size must pass check_dimensions before any pixel buffer is made), then exactly width * height
// * 4 bytes.
class AnswerReader {
 public:
  bool take(std::span<const std::uint8_t> bytes) {
    while (!bytes.empty() && !broken_) {
      if (header_have_ == 0) {
        kind_ = bytes[0];
        if (kind_ != kSvgAnswerImage && !is_message()) {
          broken_ = "the renderer's answer was malformed";
          break;
        }
        header_[header_have_++] = bytes[0];
        bytes = bytes.subspan(1);
      } else if (is_message()) {
        if (error_.size() + bytes.size() > kSvgMaxErrorBytes) {
          broken_ = "the renderer's answer was malformed";
          break;
        }
        error_.append(bytes.begin(), bytes.end());
        bytes = {};
      } else if (header_have_ < kSvgImageHeaderBytes) {
        std::size_t n = std::min(bytes.size(), kSvgImageHeaderBytes - header_have_);
        std::copy_n(bytes.begin(), n, header_ + header_have_);
        header_have_ += n;
        bytes = bytes.subspan(n);
        if (header_have_ == kSvgImageHeaderBytes) start_image();
      } else {
        std::size_t room = image_.pixels.size() - filled_;
        if (bytes.size() > room) {
          broken_ = "the renderer's answer was longer than its image";
          break;
        }
        std::copy(bytes.begin(), bytes.end(), image_.pixels.data() + filled_);
        filled_ += bytes.size();
        bytes = {};
      }
    }
    return !broken_;
  }

  // Whatever the answer came to, once the helper has exited with status 0.
  Result<Rgba8Image> finish() {
    if (broken_) return svg_failure(*broken_);
    if (kind_ == kSvgAnswerError && !error_.empty()) return fail(error_);
    if (kind_ == kSvgAnswerFailure && !error_.empty()) return svg_failure(error_);
    if (kind_ != kSvgAnswerImage || header_have_ < kSvgImageHeaderBytes ||
        filled_ != image_.pixels.size()) {
      return svg_failure("the renderer's answer was incomplete");
    }
    return std::move(image_);
  }

 private:
  bool is_message() const { return kind_ == kSvgAnswerError || kind_ == kSvgAnswerFailure; }

  void start_image() {
    std::uint32_t width = get_u32le(header_ + 1);
    std::uint32_t height = get_u32le(header_ + 5);
    if (!check_dimensions(width, height)) {
      broken_ = "the renderer answered with a size beyond the limits";
      return;
    }
    try {
      image_ = Rgba8Image::uninitialized(width, height);
    } catch (const std::bad_alloc&) {
      broken_ = "there is not enough memory for the image";
    }
  }

  std::uint8_t kind_ = 0;
  std::uint8_t header_[kSvgImageHeaderBytes] = {};
  std::size_t header_have_ = 0;
  std::string error_;
  Rgba8Image image_;
  std::size_t filled_ = 0;
  std::optional<std::string> broken_;
};

std::string seconds_text(long long n) {
  return std::to_string(n) + (n == 1 ? " second" : " seconds");
}

std::string duration_text(std::chrono::milliseconds d) {
  if (d.count() % 1000 == 0) return seconds_text(d.count() / 1000);
  return std::to_string(d.count()) + " milliseconds";
}

}  // namespace

SvgRenderer default_svg_renderer() {
  SvgRenderer renderer;
  // Without a readable executable path the bare name fails to start, which the render reports.
  auto folder = executable_folder();
  renderer.program = folder ? *folder / kSvgRendererName : std::filesystem::path(kSvgRendererName);
#ifndef MORVANE_SHADOW_MEMORY
  renderer.limits.address_space_bytes = std::uint64_t{1} << 30;
#endif
  renderer.limits.cpu_seconds = 60;
  renderer.limits.deadline = std::chrono::seconds(30);
  return renderer;
}

Result<Rgba8Image> render_svg_confined(std::span<const std::uint8_t> document,
                                       const SvgRenderer& renderer) {
  if (document.size() > limits::kMaxInputBytes) return fail(limits::kInputTooLarge);
  std::uint8_t header[kSvgRequestHeaderBytes] = {kSvgRequest, kSvgProtocolVersion};
  put_u32le(header + 2, static_cast<std::uint32_t>(document.size()));
  const InputPart request[] = {header, document};
  AnswerReader reader;
  auto outcome = run_confined_process(
      renderer.program, request, renderer.limits,
      [&reader](std::span<const std::uint8_t> bytes) { return reader.take(bytes); });
  if (!outcome) return svg_failure("the renderer could not be started: " + outcome.error());
  switch (outcome->end) {
    case ConfinedEnd::Deadline:
      return svg_failure("rendering took longer than " + duration_text(renderer.limits.deadline));
    case ConfinedEnd::Refused:
      return reader.finish();
    case ConfinedEnd::Signalled: {
      if (outcome->code == SIGXCPU) {
        return svg_failure("rendering used more than " + seconds_text(renderer.limits.cpu_seconds) +
                           " of processor time");
      }
      const char* name = sigdescr_np(outcome->code);
      return svg_failure("the renderer crashed or ran out of memory (signal " +
                         std::to_string(outcome->code) + (name ? std::string(": ") + name : "") +
                         ")");
    }
    case ConfinedEnd::Exited:
      break;
  }
  if (outcome->code != 0) {
    return svg_failure("the renderer ended with status " + std::to_string(outcome->code));
  }
  return reader.finish();
}

}  // namespace morvane
