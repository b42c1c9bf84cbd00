// The parallel inflate against zlib: every stream must inflate to exactly what zlib makes of it,
// or be refused when zlib refuses it, whatever the chunk size. Streams from zlib's own deflate
// cover the encoders' habits; streams made bit by bit here cover what only a careless or hostile
// encoder writes, where decoders are known to differ from zlib.

#include "codecs/parallel_inflate.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "base/worker_pool.hpp"
#include "support/png_builder.hpp"

namespace morvane {
namespace {

using Data = std::vector<std::uint8_t>;

// zlib's verdict: the whole inflated stream, or nothing when zlib refuses it.
std::optional<Data> zlib_inflate(const Data& stream) {
  z_stream s{};
  inflateInit(&s);
  Data out(1 << 16);
  std::size_t used = 0;
  s.next_in = const_cast<Bytef*>(stream.data());
  s.avail_in = static_cast<uInt>(stream.size());
  int rc = Z_OK;
  while (rc == Z_OK) {
    if (used == out.size()) out.resize(out.size() * 2);
    s.next_out = out.data() + used;
    s.avail_out = static_cast<uInt>(out.size() - used);
    rc = inflate(&s, Z_NO_FLUSH);
    used = out.size() - s.avail_out;
    if (rc == Z_BUF_ERROR && s.avail_in == 0) break;
    if (rc == Z_BUF_ERROR) rc = Z_OK;
  }
  inflateEnd(&s);
  if (rc != Z_STREAM_END) return std::nullopt;
  out.resize(used);
  return out;
}

struct Tried {
  std::string setting;
  std::optional<Data> out;
};

// The stream inflated to `length` bytes: whole on one thread, whole in chunks of several sizes,
// and read from pieces of a few bytes (as from a PNG's IDAT chunks).
std::vector<Tried> ours(const Data& stream, std::size_t length) {
  std::vector<Tried> all;
  WorkerPool one(0);
  auto keep = [&](const std::string& name, std::optional<InflatedData> inflated) {
    if (!inflated) {
      all.push_back({name, std::nullopt});
      return;
    }
    Data out;
    for (auto piece : inflated->pieces()) out.insert(out.end(), piece.begin(), piece.end());
    all.push_back({name, out});
  };
  const DeflateInput whole(stream);
  keep("one thread", inflate_zlib(whole, length, one));
  for (std::size_t chunk : {1, 5, 64, 999}) {
    keep("chunks of " + std::to_string(chunk),
         inflate_zlib(whole, length, WorkerPool::shared(), {0, chunk}));
  }
  for (std::size_t piece : {1, 7, 1000}) {
    std::vector<std::span<const std::uint8_t>> pieces;
    for (std::size_t at = 0; at < stream.size(); at += piece) {
      pieces.push_back(std::span(stream).subspan(at, std::min(piece, stream.size() - at)));
    }
    const DeflateInput split(pieces);
    keep("pieces of " + std::to_string(piece) + ", chunks of 64",
         inflate_zlib(split, length, WorkerPool::shared(), {0, 64}));
  }
  return all;
}

// The same verdict as zlib's in every setting, inflating to the length of `meant` (what the
// stream was made to hold, which a lenient decoder would give); also refused one byte short and
// one byte long.
void expect_as_zlib(const Data& stream, const Data& meant) {
  const std::optional<Data> reference = zlib_inflate(stream);
  const std::size_t length = meant.size();
  for (const Tried& t : ours(stream, length)) {
    SCOPED_TRACE(t.setting);
    ASSERT_EQ(t.out.has_value(), reference.has_value());
    if (reference) {
      EXPECT_TRUE(*t.out == *reference) << "the bytes differ";
    }
  }
  if (!reference) return;
  for (std::size_t wrong : {length + 1, length - (length > 0 ? 1 : 0)}) {
    if (wrong == length) continue;
    for (const Tried& t : ours(stream, wrong)) {
      SCOPED_TRACE(t.setting + ", length " + std::to_string(wrong));
      EXPECT_FALSE(t.out.has_value());
    }
  }
}

Data random_data(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  Data d(n);
  for (auto& b : d) b = static_cast<std::uint8_t>(rng());
  return d;
}

Data phrases(std::size_t n, unsigned seed) {
  static const char* kWords[] = {"brick ", "stone ", "moss ", "tile ", "normal map ", "\n"};
  std::mt19937 rng(seed);
  Data d;
  while (d.size() < n) {
    const std::string w = kWords[rng() % 6];
    d.insert(d.end(), w.begin(), w.end());
  }
  d.resize(n);
  return d;
}

TEST(ParallelInflate, SameAsZlibOnZlibStreams) {
  struct Content {
    const char* what;
    Data data;
  };
  const Content contents[] = {
      {"empty", {}},
      {"one byte", {42}},
      {"noise", random_data(100000, 1)},
      {"phrases", phrases(300000, 2)},
      {"zeros", Data(200000, 0)},
      {"image rows",
       testing::filter_rows(testing::photo_samples(200, 150, 4, 3), 200, 150, 4, {4, 1, 2, 3, 0})},
  };
  struct Way {
    const char* what;
    int level, strategy;
    std::size_t flush_every;
  };
  const Way ways[] = {
      {"level 0", 0, Z_DEFAULT_STRATEGY, 0},  {"level 1", 1, Z_DEFAULT_STRATEGY, 0},
      {"level 6", 6, Z_DEFAULT_STRATEGY, 0},  {"level 9", 9, Z_DEFAULT_STRATEGY, 0},
      {"Huffman only", 6, Z_HUFFMAN_ONLY, 0}, {"fixed codes", 6, Z_FIXED, 0},
      {"run lengths", 6, Z_RLE, 0},           {"full flushes", 6, Z_DEFAULT_STRATEGY, 5000},
  };
  for (const Content& c : contents) {
    for (const Way& w : ways) {
      SCOPED_TRACE(std::string(c.what) + ", " + w.what);
      const Data stream = testing::zlib_stream(c.data, w.level, w.strategy, w.flush_every);
      ASSERT_EQ(zlib_inflate(stream), c.data);
      expect_as_zlib(stream, c.data);
    }
  }
}

// A stored stream whose contents are themselves a zlib stream: block starts turn up inside the
// stored data, decode well there, and must not be taken.
TEST(ParallelInflate, BlockStartsInsideStoredDataAreNotTaken) {
  const Data inner = testing::zlib_stream(phrases(50000, 4), 9, Z_DEFAULT_STRATEGY, 3000);
  Data doubled = inner;
  doubled.insert(doubled.end(), inner.begin(), inner.end());
  const Data stream = testing::zlib_stream(doubled, 0);
  expect_as_zlib(stream, doubled);
  EXPECT_TRUE(zlib_inflate(stream).has_value());
}

TEST(ParallelInflate, HeaderAndTrailer) {
  const Data data = phrases(20000, 5);
  const Data good = testing::zlib_stream(data, 6);
  auto with = [&](std::size_t at, std::uint8_t value) {
    Data s = good;
    s[at] = value;
    return s;
  };
  // A header with this CMF byte and a correct check.
  auto header = [&](std::uint8_t cmf) {
    Data s = good;
    s[0] = cmf;
    s[1] = static_cast<std::uint8_t>(31 - (cmf * 256u) % 31);
    return s;
  };
  Data trailing = good;
  trailing.insert(trailing.end(), {1, 2, 3});
  const struct {
    const char* what;
    Data stream;
  } cases[] = {
      {"trailing bytes after the Adler-32", trailing},
      {"Adler-32 wrong", with(good.size() - 1, good.back() ^ 1)},
      {"Adler-32 cut short", Data(good.begin(), good.end() - 1)},
      {"method 7", header(0x77)},
      {"window of 64 KiB", header(0x88)},
      {"header check wrong", with(1, good[1] ^ 1)},
      {"preset dictionary",
       [] {
         // 0x78 0xBB: a valid check with the dictionary flag set, then a dictionary id.
         Data s = {0x78, 0xBB, 0, 0, 0, 1, 3, 0, 0, 0, 0, 1};
         return s;
       }()},
      {"window of 256 bytes, longer distances", header(0x08)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    expect_as_zlib(c.stream, data);
  }
}

// Bits least significant first, Huffman codes most significant bit first, as DEFLATE packs them.
class BitWriter {
 public:
  void bits(std::uint32_t value, unsigned n) {
    for (unsigned i = 0; i < n; ++i) bit((value >> i) & 1);
  }
  void code(std::uint32_t code, unsigned len) {
    for (unsigned i = len; i > 0; --i) bit((code >> (i - 1)) & 1);
  }
  void align() {
    while (fill_ != 0) bit(0);
  }
  Data finish() {
    align();
    return bytes_;
  }

 private:
  void bit(unsigned b) {
    if (fill_ == 0) bytes_.push_back(0);
    bytes_.back() |= static_cast<std::uint8_t>(b << fill_);
    fill_ = (fill_ + 1) % 8;
  }
  Data bytes_;
  unsigned fill_ = 0;
};

// The canonical codes of a set of lengths.
std::vector<std::uint32_t> canonical(const std::vector<unsigned>& lens) {
  unsigned count[16] = {};
  for (unsigned l : lens) ++count[l];
  count[0] = 0;
  unsigned next[16] = {};
  unsigned code = 0;
  for (unsigned len = 1; len < 16; ++len) {
    code = (code + count[len - 1]) << 1;
    next[len] = code;
  }
  std::vector<std::uint32_t> codes(lens.size());
  for (std::size_t s = 0; s < lens.size(); ++s) {
    if (lens[s] != 0) codes[s] = next[lens[s]]++;
  }
  return codes;
}

constexpr unsigned kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

struct Symbol {
  unsigned lit;        // 0-255 a literal, 256 the end, 257+ a length code
  unsigned extra = 0;  // the length's extra bits
  unsigned dist = 0;   // the distance code, for a length
  unsigned dist_extra = 0;
  unsigned extra_bits = 0, dist_extra_bits = 0;
};

// A final dynamic block. `codelens` are the code-length code's lengths (symbols 0-18); `sent`
// the code-length symbols written, each with its extra bits; the literal/length and distance
// lengths they stand for must be given as `lit_lens` and `dist_lens` to encode `symbols`.
struct DynamicBlock {
  std::vector<unsigned> codelens;
  std::vector<std::pair<unsigned, unsigned>> sent;  // symbol, extra bits value
  unsigned nlen, ndist;
  std::vector<unsigned> lit_lens, dist_lens;
  std::vector<Symbol> symbols;
  // Written instead of the code for a symbol: a raw bit pattern (value, length).
  std::vector<std::pair<std::uint32_t, unsigned>> raw_after;
};

Data zlib_wrap(const Data& deflate, const Data& content) {
  Data s(2 + deflate.size());
  s[0] = 0x78;
  s[1] = 0x9C;
  std::copy(deflate.begin(), deflate.end(), s.begin() + 2);
  const auto adler =
      static_cast<std::uint32_t>(adler32(1, content.data(), static_cast<uInt>(content.size())));
  testing::put_be32(s, adler);
  return s;
}

Data dynamic_block(const DynamicBlock& b) {
  BitWriter w;
  w.bits(1, 1);  // final
  w.bits(2, 2);  // dynamic
  w.bits(b.nlen - 257, 5);
  w.bits(b.ndist - 1, 5);
  w.bits(15, 4);  // all 19 code-length code lengths follow
  for (unsigned i = 0; i < 19; ++i) w.bits(b.codelens[kOrder[i]], 3);
  const auto cl_codes = canonical(b.codelens);
  for (auto [sym, extra] : b.sent) {
    w.code(cl_codes[sym], b.codelens[sym]);
    if (sym == 16) w.bits(extra, 2);
    if (sym == 17) w.bits(extra, 3);
    if (sym == 18) w.bits(extra, 7);
  }
  const auto lit_codes = canonical(b.lit_lens);
  const auto dist_codes = canonical(b.dist_lens);
  for (const Symbol& s : b.symbols) {
    w.code(lit_codes[s.lit], b.lit_lens[s.lit]);
    if (s.lit > 256) {
      w.bits(s.extra, s.extra_bits);
      w.code(dist_codes[s.dist], b.dist_lens[s.dist]);
      w.bits(s.dist_extra, s.dist_extra_bits);
    }
  }
  for (auto [value, len] : b.raw_after) w.bits(value, len);
  return w.finish();
}

// Code-length code: lengths 0-15 all four bits long, no repeats.
std::vector<unsigned> flat_codelens() {
  std::vector<unsigned> c(19, 0);
  for (unsigned i = 0; i < 16; ++i) c[i] = 4;
  return c;
}

// The lengths sent one by one.
std::vector<std::pair<unsigned, unsigned>> send(const std::vector<unsigned>& lit,
                                                const std::vector<unsigned>& dist) {
  std::vector<std::pair<unsigned, unsigned>> out;
  for (unsigned l : lit) out.push_back({l, 0});
  for (unsigned l : dist) out.push_back({l, 0});
  return out;
}

// Literal/length lengths: 'a' (97), 'b' (98), the end (256) and length code 257 (3 bytes).
std::vector<unsigned> small_lit_lens() {
  std::vector<unsigned> l(258, 0);
  l[97] = 2;
  l[98] = 2;
  l[256] = 2;
  l[257] = 2;
  return l;
}

TEST(ParallelInflate, HandMadeBlocksAsZlibJudgesThem) {
  const std::vector<unsigned> lit = small_lit_lens();
  const Symbol a{97}, end{256};
  const Symbol copy3_dist1{257, 0, 0};  // length 3, distance code 0 (distance 1)
  const Symbol copy3_dist2{257, 0, 1};  // distance code 1 (distance 2)

  struct Case {
    const char* what;
    DynamicBlock block;
    bool zlib_takes;
  };
  std::vector<Case> cases;
  // A distance code of a single one-bit code: zlib takes its code 0 and refuses code 1.
  cases.push_back({"lone distance code, used as 0",
                   {flat_codelens(), send(lit, {1}), 258, 1, lit, {1}, {a, copy3_dist1, end}, {}},
                   true});
  {
    DynamicBlock blk{flat_codelens(), send(lit, {1}), 258, 1, lit, {1}, {a}, {}};
    // Length code 257 (code 11), the unused distance code 1, the end (code 10).
    blk.raw_after = {{0x3, 2}, {1, 1}, {0x1, 2}};
    cases.push_back({"lone distance code, used as 1", blk, false});
  }
  cases.push_back({"no distance codes at all, literals only",
                   {flat_codelens(), send(lit, {0}), 258, 1, lit, {0}, {a, a, a, a, end}, {}},
                   true});
  cases.push_back(
      {"distance back past the start",
       {flat_codelens(), send(lit, {1, 1}), 258, 2, lit, {1, 1}, {a, copy3_dist2, end}, {}},
       false});
  {
    std::vector<unsigned> one(19, 0);
    one[2] = 1;  // a single code-length code: zlib refuses an incomplete code-length code
    std::vector<unsigned> lens2(258, 2);
    cases.push_back(
        {"a code-length code of one code", {one, {}, 258, 1, lens2, {2}, {}, {}}, false});
  }
  {
    std::vector<unsigned> over = lit;
    over[99] = 1;  // four two-bit codes and a one-bit code: over-subscribed
    cases.push_back({"over-subscribed literal code",
                     {flat_codelens(), send(over, {1}), 258, 1, over, {1}, {}, {}},
                     false});
  }
  {
    std::vector<unsigned> incomplete = lit;
    incomplete[257] = 3;  // three two-bit codes and a three-bit code: incomplete
    cases.push_back(
        {"incomplete literal code",
         {flat_codelens(), send(incomplete, {1}), 258, 1, incomplete, {1}, {a, end}, {}},
         false});
  }
  {
    std::vector<unsigned> no_end = lit;
    no_end[256] = 0;
    no_end[99] = 2;
    cases.push_back({"no end-of-block code",
                     {flat_codelens(), send(no_end, {1}), 258, 1, no_end, {1}, {}, {}},
                     false});
  }
  {
    std::vector<unsigned> with16(19, 0);
    for (unsigned i = 0; i < 15; ++i) with16[i] = 4;
    with16[16] = 4;
    auto sent = send(lit, {1});
    sent.insert(sent.begin(), {16, 0});  // a repeat before any length
    cases.push_back(
        {"repeat with nothing to repeat", {with16, sent, 258, 1, lit, {1}, {a, end}, {}}, false});
  }
  {
    std::vector<unsigned> with18(19, 0);
    for (unsigned i = 0; i < 15; ++i) with18[i] = 4;
    with18[18] = 4;
    auto sent = send(lit, {1});
    sent.pop_back();
    sent.push_back({18, 20});  // 31 zero lengths where one is left
    cases.push_back(
        {"repeat past the last length", {with18, sent, 258, 1, lit, {1}, {a, end}, {}}, false});
  }
  {
    std::vector<unsigned> many(288, 0);
    for (unsigned i = 0; i < 256; ++i) many[i] = 8;
    many[256] = 9;
    many[287] = 9;
    cases.push_back({"288 literal/length codes",
                     {flat_codelens(), send(many, {1}), 288, 1, many, {1}, {a, end}, {}},
                     false});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Data stream = zlib_wrap(dynamic_block(c.block), {'a', 'a', 'a', 'a'});
    EXPECT_EQ(zlib_inflate(stream).has_value(), c.zlib_takes);
    expect_as_zlib(stream, {'a', 'a', 'a', 'a'});
  }
}

TEST(ParallelInflate, FixedAndStoredBlocksAsZlibJudgesThem) {
  auto fixed = [](unsigned lit_code, unsigned len, std::optional<unsigned> dist) {
    BitWriter w;
    w.bits(1, 1);
    w.bits(1, 2);           // fixed codes
    w.code(0x30 + 'x', 8);  // the literal 'x'
    w.code(lit_code, len);
    if (dist) w.code(*dist, 5);
    w.code(0, 7);  // end of block
    return w.finish();
  };
  const struct {
    const char* what;
    Data deflate;
  } cases[] = {
      // Length code 286 (11000110 in the fixed code) and 287 exist in the code but not in use.
      {"length code 286", fixed(0xC6, 8, 0)},
      {"length code 287", fixed(0xC7, 8, 0)},
      // Length code 257 (0000001) with distance codes 30 and 31.
      {"distance code 30", fixed(0x01, 7, 30)},
      {"distance code 31", fixed(0x01, 7, 31)},
      {"length 3, distance 1", fixed(0x01, 7, 0)},
      {"block type 3", Data{0x07, 0x00}},
      {"stored block, length and complement differ", Data{0x01, 0x01, 0x00, 0xFF, 0xFF, 'x'}},
      {"stored block cut short", Data{0x01, 0x05, 0x00, 0xFA, 0xFF, 'x'}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Data stream = zlib_wrap(c.deflate, {'x', 'x', 'x', 'x'});
    expect_as_zlib(stream, {'x', 'x', 'x', 'x'});
  }
}

}  // namespace
}  // namespace morvane
