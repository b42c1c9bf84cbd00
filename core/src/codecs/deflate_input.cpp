#include "codecs/deflate_input.hpp"

#include <algorithm>
#include <cstring>

namespace morvane {

DeflateInput::DeflateInput(std::span<const std::span<const std::uint8_t>> pieces) {
  for (auto piece : pieces) {
    if (piece.empty()) continue;
    pieces_.push_back(piece);
    starts_.push_back(size_);
    size_ += piece.size();
  }
}

DeflateInput::DeflateInput(std::span<const std::uint8_t> whole)
    : DeflateInput(std::span<const std::span<const std::uint8_t>>(&whole, 1)) {}

std::size_t DeflateInput::piece_of(std::size_t at) const {
  return static_cast<std::size_t>(std::upper_bound(starts_.begin(), starts_.end(), at) -
                                  starts_.begin()) -
         1;
}

void DeflateInput::copy(std::size_t at, std::size_t n, std::uint8_t* out) const {
  const std::size_t have = at < size_ ? std::min(n, size_ - at) : 0;
  std::memset(out + have, 0, n - have);
  if (have == 0) return;
  for (std::size_t i = piece_of(at), done = 0; done < have; ++i) {
    const std::size_t from = at + done - starts_[i];
    const std::size_t take = std::min(have - done, pieces_[i].size() - from);
    std::memcpy(out + done, pieces_[i].data() + from, take);
    done += take;
  }
}

std::uint64_t DeflateInput::bits_at(std::uint64_t bit) const {
  std::uint8_t bytes[8];
  copy(static_cast<std::size_t>(bit / 8), 8, bytes);
  std::uint64_t word;
  std::memcpy(&word, bytes, 8);
  return word >> (bit % 8);
}

}  // namespace morvane
