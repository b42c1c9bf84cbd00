#pragma once
// Compressed data read as one stream from pieces that lie apart, such as the data of a PNG's
// IDAT chunks in the file: no piece is copied to join them. Offsets are offsets in the stream.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace morvane {

class DeflateInput {
 public:
  // The pieces one after the other; empty ones are left out.
  explicit DeflateInput(std::span<const std::span<const std::uint8_t>> pieces);
  explicit DeflateInput(std::span<const std::uint8_t> whole);

  std::size_t size() const { return size_; }
  std::size_t piece_count() const { return pieces_.size(); }
  std::span<const std::uint8_t> piece(std::size_t i) const { return pieces_[i]; }
  std::size_t piece_start(std::size_t i) const { return starts_[i]; }
  // The piece that holds byte `at` (< size()).
  std::size_t piece_of(std::size_t at) const;

  // Bytes [at, at + n) into `out`, zeros past the end.
  void copy(std::size_t at, std::size_t n, std::uint8_t* out) const;
  // The bits from bit `bit` on, least significant first, zeros past the end: at least 57.
  std::uint64_t bits_at(std::uint64_t bit) const;

 private:
  std::vector<std::span<const std::uint8_t>> pieces_;
  std::vector<std::size_t> starts_;
  std::size_t size_ = 0;
};

}  // namespace morvane
