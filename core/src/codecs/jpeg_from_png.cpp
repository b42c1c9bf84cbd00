#include "codecs/jpeg_from_png.hpp"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "base/limits.hpp"
#include "codecs/codec_decoders.hpp"
#include "codecs/encoders.hpp"
#include "codecs/jpeg_writer.hpp"
#include "codecs/png_rows.hpp"

namespace morvane {

namespace {

// Rows decoded ahead of the encoder: bands of about kBandBytes of RGBA (at least one MCU row of
// 16), kBands of them in a ring.
constexpr std::size_t kBandBytes = std::size_t{256} << 10;
constexpr std::uint32_t kMinBandRows = 16;
constexpr std::uint32_t kBands = 4;

// The ring of decoded rows between the decoding thread and the encoder. Rows are handed over a
// band at a time: `decoded` and `encoded` count rows, guarded by `mutex`.
class RowRing {
 public:
  RowRing(PngRows& png, std::uint32_t band_rows)
      : png_(png),
        band_rows_(band_rows),
        row_bytes_(std::size_t{png.width()} * 4),
        rows_(std::size_t{band_rows} * kBands * row_bytes_) {}

  std::uint32_t band_rows() const { return band_rows_; }
  const std::uint8_t* row(std::uint32_t y) const {
    return rows_.data() + (y % (band_rows_ * kBands)) * row_bytes_;
  }

  // Decodes rows [first, first + count) into their places in the ring.
  Status decode(std::uint32_t first, std::uint32_t count) {
    for (std::uint32_t y = first; y < first + count; ++y) {
      auto* out = rows_.data() + (y % (band_rows_ * kBands)) * row_bytes_;
      if (auto st = png_.next_row(out); !st) return st;
    }
    return {};
  }

  // The decoding thread: every band in turn, each once the encoder has freed its place.
  void produce() {
    const std::uint32_t height = png_.height();
    for (std::uint32_t y = 0; y < height; y += band_rows_) {
      {
        std::unique_lock lock(mutex_);
        // The band's places held rows kBands bands earlier, which must have been encoded.
        freed_.wait(lock,
                    [&] { return stop_ || y + band_rows_ <= encoded_ + kBands * band_rows_; });
        if (stop_) return;
      }
      const std::uint32_t count = std::min(band_rows_, height - y);
      Status st;
      try {
        st = decode(y, count);
      } catch (const std::bad_alloc&) {
        st = fail(limits::kMemoryExceeded);
      }
      std::lock_guard lock(mutex_);
      if (!st) {
        failure_ = st.failure();
        ready_.notify_one();
        return;
      }
      decoded_ = y + count;
      ready_.notify_one();
    }
  }

  // The encoder: waits until rows [first, first + count) are decoded, or the decoding failed.
  Status wait_for(std::uint32_t first, std::uint32_t count) {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] { return failure_ || decoded_ >= first + count; });
    if (decoded_ >= first + count) return {};
    return *failure_;
  }

  void encoded(std::uint32_t rows) {
    std::lock_guard lock(mutex_);
    encoded_ = rows;
    freed_.notify_one();
  }

  void stop() {
    std::lock_guard lock(mutex_);
    stop_ = true;
    freed_.notify_one();
  }

 private:
  PngRows& png_;
  const std::uint32_t band_rows_;
  const std::size_t row_bytes_;
  std::vector<std::uint8_t> rows_;

  std::mutex mutex_;
  std::condition_variable ready_, freed_;
  std::uint32_t decoded_ = 0, encoded_ = 0;
  std::optional<Failure> failure_;
  bool stop_ = false;
};

// The thread that decodes into the ring, stopped and joined on every way out, a thrown exception
// included.
class DecodingThread {
 public:
  explicit DecodingThread(RowRing& ring) : ring_(ring) {}
  DecodingThread(const DecodingThread&) = delete;
  DecodingThread& operator=(const DecodingThread&) = delete;
  ~DecodingThread() { finish(); }

  // False when no thread could be started: the caller then decodes on its own.
  bool start() {
    try {
      thread_ = std::thread([this] { ring_.produce(); });
    } catch (const std::system_error&) {
      return false;
    }
    return true;
  }

  void finish() {
    if (!thread_.joinable()) return;
    ring_.stop();
    thread_.join();
  }

 private:
  RowRing& ring_;
  std::thread thread_;
};

// The encoder's side: every band, once decoded, composited over white and written.
Result<Bytes> encode_bands(RowRing& ring, std::uint32_t width, std::uint32_t height, int quality,
                           bool overlap) {
  auto writer = JpegWriter::start(width, height, quality);
  if (!writer) return writer.failure();
  const std::uint32_t band_rows = ring.band_rows();
  const std::size_t rgb_row = std::size_t{width} * 3;
  std::vector<std::uint8_t> band(rgb_row * band_rows);
  std::vector<const std::uint8_t*> rows(band_rows);
  for (std::uint32_t i = 0; i < band_rows; ++i) rows[i] = band.data() + i * rgb_row;
  for (std::uint32_t y = 0; y < height; y += band_rows) {
    const std::uint32_t count = std::min(band_rows, height - y);
    if (auto st = overlap ? ring.wait_for(y, count) : ring.decode(y, count); !st) {
      return st.failure();
    }
    for (std::uint32_t i = 0; i < count; ++i) {
      composite_row_over_white(ring.row(y + i), width, band.data() + i * rgb_row);
    }
    ring.encoded(y + count);
    if (auto st = writer->write_rows({rows.data(), count}); !st) return st.failure();
  }
  return writer->finish();
}

Result<JpegFromPng> whole(std::span<const std::uint8_t> png, const DecodeLimits& limits,
                          int quality) {
  auto image = decode_png(png, limits);
  if (!image) return image.failure();
  auto jpeg = encode_jpeg(*image, quality);
  if (!jpeg) return jpeg.failure();
  return JpegFromPng{std::move(jpeg).value(), image->width, image->height};
}

}  // namespace

Result<JpegFromPng> jpeg_from_png(std::span<const std::uint8_t> data, const DecodeLimits& limits,
                                  int quality, bool overlap) {
  auto png = PngRows::open(data, limits);
  if (!png) return png.failure();
  const std::uint32_t width = png->width(), height = png->height();
  if (png->ihdr().interlace_method != 0) return whole(data, limits, quality);
  {
    auto image = prepare_decode_target(width, height, 4, limits);
    if (!image) return image.failure();
    auto own = png->read_own(*image, {});
    if (!own) return own.failure();
    if (*own) {
      auto jpeg = encode_jpeg(*image, quality);
      if (!jpeg) return jpeg.failure();
      return JpegFromPng{std::move(jpeg).value(), width, height};
    }
  }

  if (auto st = png->start_rows(); !st) return st.failure();
  const std::size_t row_bytes = std::size_t{width} * 4;
  const auto band_rows = static_cast<std::uint32_t>(
      std::min<std::size_t>(std::max<std::size_t>(kBandBytes / row_bytes, kMinBandRows), height));
  RowRing ring(*png, band_rows);
  DecodingThread decoder(ring);
  if (overlap) overlap = decoder.start();
  auto jpeg = encode_bands(ring, width, height, quality, overlap);
  decoder.finish();
  if (!jpeg) return jpeg.failure();
  return JpegFromPng{std::move(jpeg).value(), width, height};
}

}  // namespace morvane
