#pragma once
// One stripe of a zlib stream whose stripes are compressed at the same time. Each stripe is a
// raw deflate stream of its own data, by one of two coders: libdeflate (level 5), which is the
// faster and does about as well on most image rows, or zlib (level 6 with a shorter search), which
// does better on rows with few distinct values such as grey maps. A stripe that does not end the
// stream then has its final-block mark cleared and an empty stored block appended, which closes
// it on a byte boundary the way a sync flush would; only the last stripe keeps its final block.
// The stripes' outputs joined in order, after the two-byte zlib header and before the Adler-32
// of all the data (joined from the stripes' own with adler32_join), form one zlib stream.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "base/bytes.hpp"
#include "base/result.hpp"

namespace morvane {

// The zlib header of the stream: deflate, 32 KiB window, default compression level.
inline constexpr std::array<std::uint8_t, 2> kStripeStreamHeader = {0x78, 0x9C};

// A compressed stripe, with the Adler-32 and the length of the data it holds.
struct DeflatedStripe {
  Bytes bytes;
  std::uint32_t adler = 1;
  std::size_t length = 0;
};

enum class StripeCoder { Libdeflate, Zlib };

// The room either coder's worst case for `length` bytes of data takes, with the stripe's close.
std::size_t deflate_stripe_room(std::size_t length);

// A stripe compressed into room of the caller's: its `size` bytes at the room's start.
struct StripeInRoom {
  std::size_t size = 0;
  std::uint32_t adler = 1;
  std::size_t length = 0;
};

// Compresses `data` (not empty) as one stripe with `coder` into `room`, which holds
// deflate_stripe_room(data.size()) bytes; `last` tells whether it ends the stream. Only the bytes
// written are touched, so room taken fresh from the system for many stripes costs the process
// no more than their compressed size. Fails with "Memory limit exceeded" when memory runs out.
Result<StripeInRoom> deflate_stripe_into(std::span<const std::uint8_t> data, bool last,
                                         StripeCoder coder, std::span<std::uint8_t> room);

// The same in memory of its own, which keeps exactly the stripe's bytes.
Result<DeflatedStripe> deflate_stripe(std::span<const std::uint8_t> data, bool last,
                                      StripeCoder coder);

// The coder for rows like `sample` (not empty): the one that compresses it into fewer bytes
// (libdeflate on a tie), but zlib for rows that shrink to almost nothing.
Result<StripeCoder> better_coder(std::span<const std::uint8_t> sample);

// The Adler-32 of two pieces of data one after the other, from each piece's own and the second
// piece's length.
std::uint32_t adler32_join(std::uint32_t first, std::uint32_t second, std::size_t second_length);

}  // namespace morvane
