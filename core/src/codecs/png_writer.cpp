#include "codecs/png_writer.hpp"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "base/limits.hpp"
#include "codecs/deflate_stripe.hpp"
#include "codecs/png_filter.hpp"

namespace morvane {

namespace {

constexpr std::array<std::uint8_t, 8> kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::size_t kStripeBytes = std::size_t{1} << 20;     // filtered bytes a stripe, about
constexpr std::size_t kMaxStripeBytes = std::size_t{1} << 30;  // keeps an IDAT under 2^31 bytes
constexpr std::size_t kPieceBytes = std::size_t{64} << 10;  // filtered rows handed to zlib at once
constexpr std::uint8_t kColorRgba = 6;

struct Stripe {
  std::uint32_t first_row;
  std::uint32_t end_row;
};

// The stripes of an image of `height` rows of `filtered_row` bytes each.
std::vector<Stripe> plan_stripes(std::uint32_t height, std::size_t filtered_row,
                                 std::uint32_t wanted) {
  std::uint64_t count = wanted;
  if (count == 0) {
    const std::uint64_t total = std::uint64_t{height} * filtered_row;
    count = (total + kStripeBytes - 1) / kStripeBytes;
  }
  count = std::clamp<std::uint64_t>(count, 1, height);
  std::uint64_t rows = (height + count - 1) / count;
  rows =
      std::clamp<std::uint64_t>(rows, 1, std::max<std::size_t>(1, kMaxStripeBytes / filtered_row));
  std::vector<Stripe> stripes;
  for (std::uint64_t y = 0; y < height; y += rows) {
    stripes.push_back({static_cast<std::uint32_t>(y),
                       static_cast<std::uint32_t>(std::min<std::uint64_t>(y + rows, height))});
  }
  return stripes;
}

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

// Filters and compresses one stripe. The rows just before it are filtered again (not taken from
// the stripe before) so that every stripe can start at once. The stripe's first piece is
// compressed with both strategies and the stripe goes on with the one that wrote fewer bytes.
Result<std::unique_ptr<DeflateStripe>> compress_stripe(const Rgba8Image& image, Stripe stripe,
                                                       bool last) {
  const std::size_t filtered_row = image.stride() + 1;
  const std::uint32_t context_rows = static_cast<std::uint32_t>(
      std::min<std::size_t>(stripe.first_row, (DEFLATE_WINDOW + filtered_row - 1) / filtered_row));
  const std::uint32_t piece_rows = static_cast<std::uint32_t>(
      std::max<std::size_t>({1, context_rows, kPieceBytes / filtered_row}));
  const std::uint32_t rows = stripe.end_row - stripe.first_row;
  try {
    PngRowFilter filter(image.stride());
    std::vector<std::uint8_t> piece(
        std::size_t{std::min(piece_rows, std::max(rows, context_rows))} * filtered_row);

    filter_rows(image, filter, stripe.first_row - context_rows, stripe.first_row, piece.data());
    const std::span<const std::uint8_t> before(piece.data(),
                                               std::size_t{context_rows} * filtered_row);
    const std::size_t expected = std::size_t{rows} * filtered_row;
    auto plain = DeflateStripe::start(before, expected, last, DeflateStrategy::Default);
    if (!plain) return plain.failure();
    auto filtered = DeflateStripe::start(before, expected, last, DeflateStrategy::Filtered);
    if (!filtered) return filtered.failure();

    std::unique_ptr<DeflateStripe> deflater;
    for (std::uint32_t y = stripe.first_row; y < stripe.end_row; y += piece_rows) {
      const std::uint32_t end = std::min(stripe.end_row, y + piece_rows);
      filter_rows(image, filter, y, end, piece.data());
      const std::span<const std::uint8_t> data(piece.data(), std::size_t{end - y} * filtered_row);
      if (deflater) {
        if (auto ok = deflater->add(data); !ok) return ok.failure();
        continue;
      }
      for (auto* trial : {&*plain, &*filtered}) {
        if (auto ok = (*trial)->add(data); !ok) return ok.failure();
        if (auto ok = (*trial)->flush(); !ok) return ok.failure();
      }
      const bool keep_filtered = (*filtered)->compressed_size() < (*plain)->compressed_size();
      deflater = std::move(keep_filtered ? *filtered : *plain);
    }
    if (auto ok = deflater->finish(); !ok) return ok.failure();
    return deflater;
  } catch (const std::bad_alloc&) {
    return fail(limits::MEMORY_EXCEEDED);
  }
}

}  // namespace

Result<Bytes> write_png(const Rgba8Image& image, WorkerPool& pool,
                        const PngWriteSettings& settings) {
  if (image.width == 0) return fail("invalid image width");
  if (image.height == 0) return fail("invalid image height");

  const std::size_t filtered_row = image.stride() + 1;
  try {
    const std::vector<Stripe> stripes = plan_stripes(image.height, filtered_row, settings.stripes);
    std::vector<std::optional<Result<std::unique_ptr<DeflateStripe>>>> done(stripes.size());
    pool.run(stripes.size(), [&](std::size_t i) {
      done[i] = compress_stripe(image, stripes[i], i + 1 == stripes.size());
    });

    std::size_t idat = ZLIB_HEADER.size() + 4;
    std::uint32_t adler = 1;
    for (auto& d : done) {
      if (!*d) return d->failure();
      const DeflateStripe& s = ***d;
      idat += s.output().size();
      adler = adler32_join(adler, s.adler(), s.length());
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
    // One IDAT a stripe; the zlib header opens the first, the Adler-32 closes the last.
    for (std::size_t i = 0; i < done.size(); ++i) {
      const Bytes& data = (**done[i])->output();
      const std::span<const std::uint8_t> head =
          i == 0 ? std::span<const std::uint8_t>(ZLIB_HEADER) : std::span<const std::uint8_t>();
      const std::span<const std::uint8_t> tail = i + 1 == done.size()
                                                     ? std::span<const std::uint8_t>(trailer)
                                                     : std::span<const std::uint8_t>();
      append_chunk(out, "IDAT", {head, data, tail});
      done[i].reset();  // its memory is no longer needed
    }
    append_chunk(out, "IEND", {});
    return out;
  } catch (const std::bad_alloc&) {
    return fail(limits::MEMORY_EXCEEDED);
  }
}

}  // namespace morvane
