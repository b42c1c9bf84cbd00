#pragma once
// Finding where a DEFLATE block starts in the middle of a stream, without decoding what comes
// before: a dynamic Huffman block header that zlib would accept, or a stored block's length and
// its complement, either confirmed by decoding the blocks that follow it from there.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "codecs/deflate_decoder.hpp"
#include "codecs/deflate_input.hpp"

namespace morvane {

// Where a decoder starts at a block, and the bit from which a decoder coming from before looks
// for it (a stored block's header may lie up to ten bits before its LEN field).
struct BlockStart {
  DeflateStart start;
  std::uint64_t stop_bit = 0;
};

// The first block start in bits [from, to) of `data` that the blocks after it confirm. The
// `likely` byte offsets in that range are tried first.
std::optional<BlockStart> find_block_start(const DeflateInput& data, std::uint64_t from,
                                           std::uint64_t to, std::span<const std::size_t> likely);

// Whether the block boundary at `bit` is the block start `b`: the same bit for a Huffman block;
// for a stored block, a stored block header there, not final, whose LEN field is b's.
bool starts_at(const DeflateInput& data, std::uint64_t bit, const BlockStart& b);

}  // namespace morvane
