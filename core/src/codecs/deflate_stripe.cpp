#include "codecs/deflate_stripe.hpp"

#include <algorithm>
#include <limits>
#include <new>

#include "base/limits.hpp"

namespace morvane {

namespace {

constexpr int kLevel = 6;
constexpr int kRawWindowBits = -15;  // raw deflate: no zlib header or trailer of its own
constexpr int kMemLevel = 8;

Failure out_of_memory() {
  return fail(limits::MEMORY_EXCEEDED);
}

// zlib counts in 32-bit units: large pieces go in slices.
constexpr std::size_t kSlice = std::size_t{1} << 30;

}  // namespace

Result<std::unique_ptr<DeflateStripe>> DeflateStripe::start(std::span<const std::uint8_t> before,
                                                            std::size_t expected, bool last,
                                                            DeflateStrategy strategy) {
  std::unique_ptr<DeflateStripe> stripe;
  try {
    stripe.reset(new DeflateStripe(last));
  } catch (const std::bad_alloc&) {
    return out_of_memory();
  }
  z_stream& s = stripe->stream_;
  const int zlib_strategy = strategy == DeflateStrategy::Filtered ? Z_FILTERED : Z_DEFAULT_STRATEGY;
  if (deflateInit2(&s, kLevel, Z_DEFLATED, kRawWindowBits, kMemLevel, zlib_strategy) != Z_OK) {
    return out_of_memory();
  }
  stripe->started_ = true;
  if (before.size() > DEFLATE_WINDOW) before = before.last(DEFLATE_WINDOW);
  if (!before.empty() &&
      deflateSetDictionary(&s, before.data(), static_cast<uInt>(before.size())) != Z_OK) {
    return out_of_memory();
  }
  try {
    stripe->out_.resize(deflateBound(&s, static_cast<uLong>(expected)) + 16);
  } catch (const std::bad_alloc&) {
    return out_of_memory();
  }
  return stripe;
}

DeflateStripe::~DeflateStripe() {
  if (started_) deflateEnd(&stream_);
}

Status DeflateStripe::deflate_all(int flush) {
  for (;;) {
    if (used_ == out_.size()) {
      try {
        out_.resize(out_.size() + out_.size() / 2 + 4096);
      } catch (const std::bad_alloc&) {
        return out_of_memory();
      }
    }
    const std::size_t room = std::min(out_.size() - used_, kSlice);
    stream_.next_out = out_.data() + used_;
    stream_.avail_out = static_cast<uInt>(room);
    const int rc = deflate(&stream_, flush);
    used_ += room - stream_.avail_out;
    if (rc == Z_STREAM_END) break;
    if (rc != Z_OK && rc != Z_BUF_ERROR) return fail("PNG compression failed");
    // Done when the input is used up and zlib left room in the output: it has nothing pending.
    // The final block is done only when zlib says the stream has ended.
    if (flush != Z_FINISH && stream_.avail_in == 0 && stream_.avail_out != 0) break;
  }
  return {};
}

Status DeflateStripe::add(std::span<const std::uint8_t> data) {
  while (!data.empty()) {
    const std::span<const std::uint8_t> piece = data.first(std::min(data.size(), kSlice));
    adler_ = static_cast<std::uint32_t>(
        adler32_z(adler_, piece.data(), static_cast<z_size_t>(piece.size())));
    length_ += piece.size();
    stream_.next_in = const_cast<Bytef*>(piece.data());
    stream_.avail_in = static_cast<uInt>(piece.size());
    if (auto ok = deflate_all(Z_NO_FLUSH); !ok) return ok;
    data = data.subspan(piece.size());
  }
  return {};
}

Status DeflateStripe::flush() {
  stream_.next_in = nullptr;
  stream_.avail_in = 0;
  return deflate_all(Z_SYNC_FLUSH);
}

Status DeflateStripe::finish() {
  stream_.next_in = nullptr;
  stream_.avail_in = 0;
  if (auto ok = deflate_all(last_ ? Z_FINISH : Z_SYNC_FLUSH); !ok) return ok;
  out_.resize(used_);
  return {};
}

std::uint32_t adler32_join(std::uint32_t first, std::uint32_t second, std::size_t second_length) {
  return static_cast<std::uint32_t>(
      adler32_combine64(first, second, static_cast<z_off64_t>(second_length)));
}

}  // namespace morvane
