#include "codecs/jpeg_early_end.hpp"

// jpeglib.h needs size_t and FILE declared before it.
#include <csetjmp>
#include <cstddef>
#include <cstdio>

#include <jerror.h>
#include <jpeglib.h>

#include "base/ascii_case.hpp"

namespace morvane {

namespace {

// The same bound as TurboJPEG's TJFLAG_LIMITSCANS, which the first decode used.
constexpr int kMaxScans = 500;

// Everything the callbacks touch is plain data: longjmp skips no destructor.
struct Watch {
  jpeg_error_mgr err;
  jpeg_progress_mgr progress;
  std::jmp_buf stop;
  bool found;
  char text[JMSG_LENGTH_MAX];
};

Watch& watch_of(j_common_ptr cinfo) {
  // `err` is the first member, so the error manager's address is the Watch's.
  return *reinterpret_cast<Watch*>(cinfo->err);
}

[[noreturn]] void on_error(j_common_ptr cinfo) {
  Watch& w = watch_of(cinfo);
  (*cinfo->err->format_message)(cinfo, w.text);
  w.found = true;
  std::longjmp(w.stop, 1);
}

void on_message(j_common_ptr cinfo, int level) {
  if (level >= 0) return;  // trace output
  const int code = cinfo->err->msg_code;
  if (code != JWRN_JPEG_EOF && code != JWRN_HIT_MARKER) return;
  Watch& w = watch_of(cinfo);
  (*cinfo->err->format_message)(cinfo, w.text);
  w.found = true;
  std::longjmp(w.stop, 1);
}

void on_progress(j_common_ptr cinfo) {
  auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
  if (d->input_scan_number > kMaxScans) {
    Watch& w = watch_of(cinfo);
    std::snprintf(w.text, sizeof w.text, "Progressive JPEG image has more than %d scans",
                  kMaxScans);
    w.found = true;
    std::longjmp(w.stop, 1);
  }
}

// True when the decode stopped at a warning or error, whose text is then in `w.text`.
bool watch_decode(jpeg_decompress_struct& d, Watch& w, const std::uint8_t* data,
                  unsigned long size) {
  if (setjmp(w.stop) != 0) return true;
  jpeg_create_decompress(&d);
  d.progress = &w.progress;
  jpeg_mem_src(&d, data, size);
  jpeg_read_header(&d, TRUE);
  // Every coefficient is still entropy-decoded at an eighth of the size; only the inverse
  // transform and the colour work shrink.
  d.scale_num = 1;
  d.scale_denom = 8;
  d.dct_method = JDCT_IFAST;
  d.do_fancy_upsampling = FALSE;
  jpeg_start_decompress(&d);
  JSAMPARRAY row = (*d.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&d), JPOOL_IMAGE,
                                          d.output_width * d.output_components, 1);
  while (d.output_scanline < d.output_height) jpeg_read_scanlines(&d, row, 1);
  jpeg_finish_decompress(&d);
  return false;
}

}  // namespace

bool says_data_ended_early(std::string_view message) {
  return ascii_lowercase(message).find("premature end") != std::string::npos;
}

std::optional<std::string> jpeg_early_end_warning(std::span<const std::uint8_t> data) {
  jpeg_decompress_struct d{};
  Watch w{};
  d.err = jpeg_std_error(&w.err);
  w.err.error_exit = on_error;
  w.err.emit_message = on_message;
  w.progress.progress_monitor = on_progress;
  const bool stopped = watch_decode(d, w, data.data(), static_cast<unsigned long>(data.size()));
  jpeg_destroy_decompress(&d);
  if (!stopped || !w.found) return std::nullopt;
  return std::string(w.text);
}

}  // namespace morvane
