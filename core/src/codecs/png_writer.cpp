#include "codecs/png_writer.hpp"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "base/limits.hpp"
#include "codecs/deflate_stripe.hpp"
#include "codecs/png_filter.hpp"
#include "codecs/png_stripes.hpp"

namespace morvane {

namespace {

constexpr std::array<std::uint8_t, 8> kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// How much of a stripe's filtered rows both coders try, to choose the one for the stripe.
constexpr std::size_t kSampleBytes = std::size_t{64} << 10;
constexpr std::size_t kIdatBytes = std::size_t{256} << 10;  // an IDAT closes past this size
constexpr std::uint8_t kColorRgba = 6;

void put_u32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 24);
  p[1] = static_cast<std::uint8_t>(v >> 16);
  p[2] = static_cast<std::uint8_t>(v >> 8);
  p[3] = static_cast<std::uint8_t>(v);
}

std::uint32_t crc(std::uint32_t running, std::span<const std::uint8_t> data) {
  if (data.empty()) return running;  // zlib answers a null buffer with the initial value
  return static_cast<std::uint32_t>(crc32_z(running, data.data(), data.size()));
}

// Appends one chunk whose data are the pieces given one after the other.
void append_chunk(Bytes& out, std::string_view type,
                  std::initializer_list<std::span<const std::uint8_t>> pieces) {
  std::size_t length = 0;
  for (auto piece : pieces) length += piece.size();
  std::uint8_t head[8];
  put_u32(head, static_cast<std::uint32_t>(length));
  std::copy(type.begin(), type.end(), head + 4);
  out.insert(out.end(), head, head + 8);
  std::uint32_t sum = crc(0, std::span<const std::uint8_t>(head + 4, 4));
  for (auto piece : pieces) {
    out.insert(out.end(), piece.begin(), piece.end());
    sum = crc(sum, piece);
  }
  std::uint8_t tail[4];
  put_u32(tail, sum);
  out.insert(out.end(), tail, tail + 4);
}

// Filters rows [first, end) of the image into `out` ((end - first) x (stride + 1) bytes).
void filter_rows(const Rgba8Image& image, PngRowFilter& filter, std::uint32_t first,
                 std::uint32_t end, std::uint8_t* out) {
  const std::size_t stride = image.stride();
  for (std::uint32_t y = first; y < end; ++y, out += stride + 1) {
    const std::span<const std::uint8_t> above =
        y == 0 ? std::span<const std::uint8_t>() : std::span(image.row(y - 1), stride);
    filter.filter_row(std::span(image.row(y), stride), above, out);
  }
}

// A stripe's compressed bytes (in the image's room) with their CRC-32.
struct StripeOutput {
  StripeInRoom deflated;
  std::span<const std::uint8_t> bytes;
  std::uint32_t crc = 0;
};

// Filtered rows for the stripes being compressed, one slot a thread, each for the largest
// stripe's rows. It is one block, taken once for the image and given back whole at its end,
// rather than blocks of a few megabytes for every stripe, which the C library would keep in each
// thread's arena once freed.
class RowSlots {
 public:
  RowSlots(std::size_t slots, std::size_t bytes)
      : bytes_(bytes), memory_(std::make_unique_for_overwrite<std::uint8_t[]>(slots * bytes)) {
    for (std::size_t i = slots; i > 0; --i) free_.push_back(i - 1);
  }

  // A slot of the caller's while it lives; none (an empty span) should more threads than slots
  // ever work at once.
  class Lease {
   public:
    Lease(RowSlots& owner, std::size_t index) : owner_(owner), index_(index) {}
    ~Lease() { owner_.give_back(index_); }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    std::span<std::uint8_t> rows() const {
      if (index_ == kNone) return {};
      return {owner_.memory_.get() + index_ * owner_.bytes_, owner_.bytes_};
    }

   private:
    RowSlots& owner_;
    std::size_t index_;
  };

  Lease take() {
    std::lock_guard lock(mutex_);
    if (free_.empty()) return Lease(*this, kNone);
    const std::size_t index = free_.back();
    free_.pop_back();
    return Lease(*this, index);
  }

 private:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  void give_back(std::size_t index) {
    if (index == kNone) return;
    std::lock_guard lock(mutex_);
    free_.push_back(index);
  }

  std::size_t bytes_;
  std::unique_ptr<std::uint8_t[]> memory_;
  std::mutex mutex_;
  std::vector<std::size_t> free_;
};

// Filters one stripe and compresses it into `room`, with the coder that does better on its
// first rows.
Result<StripeOutput> compress_stripe(const Rgba8Image& image, PngStripe stripe, bool last,
                                     RowSlots& slots, std::span<std::uint8_t> room) {
  const std::size_t filtered_row = image.stride() + 1;
  try {
    const RowSlots::Lease slot = slots.take();
    PngRowFilter filter(image.stride());
    const std::size_t length = std::size_t{stripe.end_row - stripe.first_row} * filtered_row;
    std::vector<std::uint8_t> own(slot.rows().size() < length ? length : 0);
    const std::span<std::uint8_t> rows = own.empty() ? slot.rows().first(length) : own;
    filter_rows(image, filter, stripe.first_row, stripe.end_row, rows.data());
    auto coder = better_coder(rows.first(std::min(rows.size(), kSampleBytes)));
    if (!coder) return coder.failure();
    auto deflated = deflate_stripe_into(rows, last, *coder, room);
    if (!deflated) return deflated.failure();
    StripeOutput out{*deflated, room.first(deflated->size), 0};
    out.crc = crc(0, out.bytes);
    return out;
  } catch (const std::bad_alloc&) {
    return fail(limits::kMemoryExceeded);
  }
}

}  // namespace

Result<Bytes> write_png(const Rgba8Image& image, WorkerPool& pool,
                        const PngWriteSettings& settings) {
  if (image.width == 0) return fail("invalid image width");
  if (image.height == 0) return fail("invalid image height");

  const std::size_t filtered_row = image.stride() + 1;
  try {
    const std::vector<PngStripe> stripes =
        plan_png_stripes(image.height, filtered_row, settings.stripes);
    // Each stripe is compressed into a region of its own of one block, which holds the worst
    // case of every stripe but costs only the pages the stripes write.
    std::vector<std::size_t> room_at(stripes.size() + 1, 0);
    std::size_t most_rows = 0;
    for (std::size_t i = 0; i < stripes.size(); ++i) {
      const std::size_t rows = stripes[i].end_row - stripes[i].first_row;
      most_rows = std::max(most_rows, rows);
      room_at[i + 1] = room_at[i] + deflate_stripe_room(rows * filtered_row);
    }
    const auto room = std::make_unique_for_overwrite<std::uint8_t[]>(room_at.back());
    std::vector<std::optional<Result<StripeOutput>>> done(stripes.size());
    {
      RowSlots slots(std::min(pool.concurrency(), stripes.size()), most_rows * filtered_row);
      pool.run(stripes.size(), [&](std::size_t i) {
        const std::span<std::uint8_t> own(room.get() + room_at[i], room_at[i + 1] - room_at[i]);
        done[i] = compress_stripe(image, stripes[i], i + 1 == stripes.size(), slots, own);
      });
    }

    std::size_t idat = kStripeStreamHeader.size() + 4;
    std::uint32_t adler = 1;
    for (auto& d : done) {
      if (!*d) return d->failure();
      idat += (*d)->bytes.size();
      adler = adler32_join(adler, (*d)->deflated.adler, (*d)->deflated.length);
    }
    std::uint8_t trailer[4];
    put_u32(trailer, adler);

    Bytes out;
    out.reserve(kSignature.size() + 25 + 12 * stripes.size() + idat + 12);
    out.insert(out.end(), kSignature.begin(), kSignature.end());
    std::uint8_t ihdr[13] = {};
    put_u32(ihdr, image.width);
    put_u32(ihdr + 4, image.height);
    ihdr[8] = 8;  // bit depth
    ihdr[9] = kColorRgba;
    append_chunk(out, "IHDR", {ihdr});

    // The stripes go into IDAT chunks of about kIdatBytes or more, whole; the zlib header opens
    // the first chunk and the Adler-32 closes the last. Each chunk's CRC joins its stripes' own.
    for (std::size_t first = 0; first < done.size();) {
      std::size_t end = first;
      std::size_t length = first == 0 ? kStripeStreamHeader.size() : 0;
      while (end < done.size() && length < kIdatBytes) length += (*done[end++])->bytes.size();
      const bool closing = end == done.size();
      if (closing) length += sizeof trailer;

      std::uint8_t head[8];
      put_u32(head, static_cast<std::uint32_t>(length));
      std::copy_n("IDAT", 4, head + 4);
      out.insert(out.end(), head, head + 8);
      std::uint32_t sum = crc(0, std::span<const std::uint8_t>(head + 4, 4));
      if (first == 0) {
        out.insert(out.end(), kStripeStreamHeader.begin(), kStripeStreamHeader.end());
        sum = crc(sum, kStripeStreamHeader);
      }
      for (std::size_t i = first; i < end; ++i) {
        const StripeOutput& stripe = **done[i];
        out.insert(out.end(), stripe.bytes.begin(), stripe.bytes.end());
        sum = static_cast<std::uint32_t>(
            crc32_combine64(sum, stripe.crc, static_cast<z_off64_t>(stripe.bytes.size())));
      }
      if (closing) {
        out.insert(out.end(), trailer, trailer + sizeof trailer);
        sum = crc(sum, trailer);
      }
      std::uint8_t tail[4];
      put_u32(tail, sum);
      out.insert(out.end(), tail, tail + 4);
      first = end;
    }
    append_chunk(out, "IEND", {});
    return out;
  } catch (const std::bad_alloc&) {
    return fail(limits::kMemoryExceeded);
  }
}

}  // namespace morvane
