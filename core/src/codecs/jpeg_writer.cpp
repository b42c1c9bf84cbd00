#include "codecs/jpeg_writer.hpp"

// clang-format off
#include <cstdio>  // jpeglib.h needs FILE first
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include <csetjmp>
#include <new>
#include <string>
#include <vector>

namespace morvane {

// libjpeg reports errors through error_exit, which must not return: it jumps back to the call
// that set `jump`, with the message kept.
struct JpegWriter::State {
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr error{};
  std::jmp_buf jump{};
  char message[JMSG_LENGTH_MAX] = {};
  bool created = false;
  jpeg_destination_mgr destination{};
  Bytes out;  // grown as the library asks; cut to the bytes written at the end

  ~State() {
    if (created) jpeg_destroy_compress(&cinfo);
  }
};

namespace {

[[noreturn]] void error_exit(j_common_ptr cinfo) {
  auto* state = static_cast<JpegWriter::State*>(cinfo->client_data);
  (*cinfo->err->format_message)(cinfo, state->message);
  std::longjmp(state->jump, 1);
}

void no_output(j_common_ptr) {}

constexpr std::size_t kFirstOutput = std::size_t{64} << 10;

JpegWriter::State& state_of(j_compress_ptr cinfo) {
  return *static_cast<JpegWriter::State*>(cinfo->client_data);
}

// The output, doubled each time the library has filled it.
void grow_output(j_compress_ptr cinfo, std::size_t size) {
  JpegWriter::State& s = state_of(cinfo);
  const std::size_t used = s.out.size();
  bool grown = true;
  try {
    s.out.resize(size);
  } catch (const std::bad_alloc&) {
    grown = false;
  }
  if (!grown) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 0);
  s.destination.next_output_byte = s.out.data() + used;
  s.destination.free_in_buffer = s.out.size() - used;
}

void init_output(j_compress_ptr cinfo) {
  state_of(cinfo).out.clear();
  grow_output(cinfo, kFirstOutput);
}

boolean empty_output(j_compress_ptr cinfo) {
  grow_output(cinfo, state_of(cinfo).out.size() * 2);
  return TRUE;
}

void term_output(j_compress_ptr cinfo) {
  JpegWriter::State& s = state_of(cinfo);
  s.out.resize(s.out.size() - s.destination.free_in_buffer);
}

// Runs `call` (plain libjpeg calls, nothing to unwind) and tells whether it ended without error.
template <class Call>
bool guarded(JpegWriter::State& s, Call&& call) {
  if (setjmp(s.jump) != 0) return false;
  call();
  return true;
}

Failure failure_of(const JpegWriter::State& s) {
  return fail(std::string(s.message));
}

}  // namespace

JpegWriter::JpegWriter(std::unique_ptr<State> state) : state_(std::move(state)) {}
JpegWriter::JpegWriter(JpegWriter&&) noexcept = default;
JpegWriter& JpegWriter::operator=(JpegWriter&&) noexcept = default;
JpegWriter::~JpegWriter() = default;

Result<JpegWriter> JpegWriter::start(std::uint32_t width, std::uint32_t height, int quality) {
  auto state = std::make_unique<State>();
  State& s = *state;
  s.cinfo.err = jpeg_std_error(&s.error);
  s.error.error_exit = error_exit;
  s.error.output_message = no_output;
  s.cinfo.client_data = &s;
  const bool ok = guarded(s, [&] {
    jpeg_create_compress(&s.cinfo);
    s.created = true;
    s.destination.init_destination = init_output;
    s.destination.empty_output_buffer = empty_output;
    s.destination.term_destination = term_output;
    s.cinfo.dest = &s.destination;
    s.cinfo.image_width = width;
    s.cinfo.image_height = height;
    s.cinfo.in_color_space = JCS_EXT_RGB;
    s.cinfo.input_components = 3;
    jpeg_set_defaults(&s.cinfo);
    jpeg_set_quality(&s.cinfo, quality, TRUE);
    s.cinfo.dct_method = quality >= 96 ? JDCT_ISLOW : JDCT_FASTEST;
    jpeg_set_colorspace(&s.cinfo, JCS_YCbCr);
    // 4:2:0: luma sampled twice as often as chroma each way.
    s.cinfo.comp_info[0].h_samp_factor = 2;
    s.cinfo.comp_info[0].v_samp_factor = 2;
    for (int c = 1; c < 3; ++c) {
      s.cinfo.comp_info[c].h_samp_factor = 1;
      s.cinfo.comp_info[c].v_samp_factor = 1;
    }
    jpeg_start_compress(&s.cinfo, TRUE);
  });
  if (!ok) return failure_of(s);
  return JpegWriter(std::move(state));
}

Status JpegWriter::write_rows(std::span<const std::uint8_t* const> rows) {
  State& s = *state_;
  // libjpeg takes non-const row pointers but only reads the rows.
  auto* first = const_cast<JSAMPARRAY>(rows.data());
  const auto count = static_cast<JDIMENSION>(rows.size());
  const bool ok = guarded(s, [&] {
    JDIMENSION done = 0;
    while (done < count) done += jpeg_write_scanlines(&s.cinfo, first + done, count - done);
  });
  if (!ok) return failure_of(s);
  return {};
}

Result<Bytes> JpegWriter::finish() {
  State& s = *state_;
  if (!guarded(s, [&] { jpeg_finish_compress(&s.cinfo); })) return failure_of(s);
  return std::move(s.out);
}

}  // namespace morvane
