#include "codecs/deflate_stripe.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

namespace morvane {
namespace {

using Data = std::vector<std::uint8_t>;

Data random_bytes(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  Data d(n);
  for (auto& b : d) b = static_cast<std::uint8_t>(rng());
  return d;
}

// Filtered rows of a grey map: each pixel a small difference in red, green and blue, alpha 0.
Data grey_rows(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  Data d(n);
  for (std::size_t i = 0; i < n; i += 4) {
    const auto v = static_cast<std::uint8_t>(rng() % 5 + 254);
    for (std::size_t k = i; k < std::min(n, i + 3); ++k) d[k] = v;
  }
  return d;
}

// Text-like data with repeats at many distances.
Data phrases(std::size_t n, unsigned seed) {
  static constexpr const char* kWords[] = {"brick ",  "stone ", "moss ", "tile ",
                                           "normal ", "map ",   "\n"};
  std::mt19937 rng(seed);
  Data d;
  while (d.size() < n) {
    const std::string w = kWords[rng() % 7];
    d.insert(d.end(), w.begin(), w.end());
  }
  d.resize(n);
  return d;
}

// The stripes joined into one zlib stream, as the PNG writer joins them.
Data join(const std::vector<DeflatedStripe>& stripes) {
  Data out(kStripeStreamHeader.begin(), kStripeStreamHeader.end());
  std::uint32_t adler = 1;
  for (const DeflatedStripe& s : stripes) {
    out.insert(out.end(), s.bytes.begin(), s.bytes.end());
    adler = adler32_join(adler, s.adler, s.length);
  }
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<std::uint8_t>(adler >> shift));
  return out;
}

// zlib's own reading of the stream, which checks the Adler-32 and that nothing follows the end.
Data inflate_all(const Data& stream, std::size_t expected) {
  Data out(expected + 1);
  uLongf size = static_cast<uLongf>(out.size());
  uLong used = static_cast<uLong>(stream.size());
  const int rc = uncompress2(out.data(), &size, stream.data(), &used);
  EXPECT_EQ(rc, Z_OK);
  EXPECT_EQ(used, stream.size());
  out.resize(rc == Z_OK ? size : 0);
  return out;
}

// Pieces of every kind (stored blocks for random bytes, long matches, one byte, sizes that leave
// every number of spare bits at the end) compressed by either coder and joined in every order
// of coders read back as the data joined; each compressed in the caller's room the same, and
// holding no more memory than its bytes.
TEST(DeflateStripe, JoinedStripesReadBackAsOneStream) {
  std::vector<Data> pieces = {random_bytes(70000, 1), Data(300000, 7), Data(1, 9),
                              grey_rows(50001, 2), phrases(123457, 3)};
  for (std::size_t n = 1; n <= 40; ++n) pieces.push_back(phrases(n * 37, static_cast<unsigned>(n)));
  const StripeCoder coders[] = {StripeCoder::Libdeflate, StripeCoder::Zlib};
  for (unsigned pattern = 0; pattern < 4; ++pattern) {
    SCOPED_TRACE("pattern " + std::to_string(pattern));
    std::vector<DeflatedStripe> stripes;
    Data whole;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      const StripeCoder coder = coders[(pattern == 2 ? i : pattern == 3 ? i / 3 : pattern) % 2];
      auto s = deflate_stripe(pieces[i], i + 1 == pieces.size(), coder);
      ASSERT_TRUE(s.ok()) << s.error();
      EXPECT_EQ(s->length, pieces[i].size());
      // The same bytes when the coder works in room of the caller's, left dirty by earlier use.
      Data room(deflate_stripe_room(pieces[i].size()), 0xA5);
      auto in_room = deflate_stripe_into(pieces[i], i + 1 == pieces.size(), coder, room);
      ASSERT_TRUE(in_room.ok()) << in_room.error();
      EXPECT_TRUE(Data(room.begin(), room.begin() + static_cast<std::ptrdiff_t>(in_room->size)) ==
                  s->bytes)
          << "piece " << i;
      EXPECT_EQ(in_room->adler, s->adler);
      EXPECT_EQ(in_room->length, s->length);
      EXPECT_EQ(s->bytes.capacity(), s->bytes.size()) << "piece " << i;
      stripes.push_back(std::move(*s));
      whole.insert(whole.end(), pieces[i].begin(), pieces[i].end());
    }
    EXPECT_TRUE(inflate_all(join(stripes), whole.size()) == whole);
  }
}

TEST(DeflateStripe, ZlibTakesGreyAndNearlyEmptyRows) {
  struct Case {
    const char* what;
    Data sample;
  };
  const Case cases[] = {
      {"grey map rows", grey_rows(65536, 5)},
      {"one value", Data(65536, 0)},
  };
  for (const Case& c : cases) {
    auto coder = better_coder(c.sample);
    ASSERT_TRUE(coder.ok());
    EXPECT_EQ(*coder, StripeCoder::Zlib) << c.what;
  }
}

}  // namespace
}  // namespace morvane
