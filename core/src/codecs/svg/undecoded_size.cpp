#include "codecs/svg/undecoded_size.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string_view>

namespace morvane {

namespace {

using Data = std::span<const std::uint8_t>;

constexpr std::uint64_t kU32Max = std::numeric_limits<std::uint32_t>::max();

std::uint32_t saturate(std::uint64_t v) {
  return static_cast<std::uint32_t>(std::min(v, kU32Max));
}

// Reads unsigned integers of either byte order, refusing reads past the end.
struct Reader {
  Data d;
  bool big_endian = false;

  bool has(std::uint64_t at, std::uint64_t n) const { return at <= d.size() && n <= d.size() - at; }
  std::uint64_t get(std::uint64_t at, int n) const {
    std::uint64_t v = 0;
    for (int i = 0; i < n; ++i) {
      const std::uint64_t byte = d[at + (big_endian ? i : n - 1 - i)];
      v = v << 8 | byte;
    }
    return v;
  }
};

// GIF: the logical screen size.
std::optional<ImageHeader> gif_size(Data d) {
  Reader r{d};
  if (!r.has(6, 4)) return std::nullopt;
  return ImageHeader{saturate(r.get(6, 2)), saturate(r.get(8, 2))};
}

// BMP: the info header's width and height (negative for top-down rows).
std::optional<ImageHeader> bmp_size(Data d) {
  Reader r{d};
  if (!r.has(14, 4)) return std::nullopt;
  if (r.get(14, 4) == 12) {  // the old core header: 16-bit sides
    if (!r.has(18, 4)) return std::nullopt;
    return ImageHeader{saturate(r.get(18, 2)), saturate(r.get(20, 2))};
  }
  if (!r.has(18, 8)) return std::nullopt;
  auto side = [&](std::size_t at) {
    const auto v = static_cast<std::int32_t>(static_cast<std::uint32_t>(r.get(at, 4)));
    return saturate(v < 0 ? -static_cast<std::int64_t>(v) : v);
  };
  return ImageHeader{side(18), side(22)};
}

// TIFF and BigTIFF: ImageWidth (256) and ImageLength (257) of the first directory.
std::optional<ImageHeader> tiff_size(Data d) {
  Reader r{d, d.size() >= 1 && d[0] == 'M'};
  if (!r.has(0, 8)) return std::nullopt;
  const bool big = r.get(2, 2) == 43;
  std::uint64_t ifd = 0;
  if (big) {
    if (!r.has(8, 8)) return std::nullopt;
    ifd = r.get(8, 8);
  } else {
    ifd = r.get(4, 4);
  }
  const int count_size = big ? 8 : 2;
  const std::uint64_t entry_size = big ? 20 : 12;
  const int value_size = big ? 8 : 4;
  if (!r.has(ifd, count_size)) return std::nullopt;
  const std::uint64_t count = r.get(ifd, count_size);
  std::optional<std::uint64_t> width, height;
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint64_t at = ifd + count_size + i * entry_size;
    if (!r.has(at, entry_size)) break;
    const std::uint64_t tag = r.get(at, 2);
    if (tag != 256 && tag != 257) continue;
    const std::uint64_t type = r.get(at + 2, 2);
    const std::uint64_t value_at = at + 4 + value_size;
    std::uint64_t value = 0;
    if (type == 3) {
      value = r.get(value_at, 2);  // SHORT
    } else if (type == 4) {
      value = r.get(value_at, 4);  // LONG
    } else if (type == 16 && big) {
      value = r.get(value_at, 8);  // LONG8
    } else {
      continue;
    }
    (tag == 256 ? width : height) = value;
  }
  if (!width || !height) return std::nullopt;
  return ImageHeader{saturate(*width), saturate(*height)};
}

// ICO: the largest side over the directory entries and the images they point at (a PNG's own
// header, or a BMP info header whose height counts the mask as well).
std::optional<ImageHeader> ico_size(Data d) {
  Reader r{d};
  if (!r.has(0, 6)) return std::nullopt;
  const std::uint64_t count = r.get(4, 2);
  std::uint64_t width = 0, height = 0;
  bool any = false;
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint64_t at = 6 + i * 16;
    if (!r.has(at, 16)) break;
    any = true;
    width = std::max<std::uint64_t>(width, d[at] == 0 ? 256 : d[at]);
    height = std::max<std::uint64_t>(height, d[at + 1] == 0 ? 256 : d[at + 1]);
    const std::uint64_t image = r.get(at + 12, 4);
    static constexpr std::uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (r.has(image, 24) && std::memcmp(d.data() + image, kPng, 8) == 0) {
      Reader be{d, true};
      width = std::max(width, be.get(image + 16, 4));
      height = std::max(height, be.get(image + 20, 4));
    } else if (r.has(image, 12) && r.get(image, 4) >= 40) {
      const auto w = static_cast<std::int32_t>(static_cast<std::uint32_t>(r.get(image + 4, 4)));
      const auto h = static_cast<std::int32_t>(static_cast<std::uint32_t>(r.get(image + 8, 4)));
      width = std::max<std::uint64_t>(width, w < 0 ? -static_cast<std::int64_t>(w) : w);
      height = std::max<std::uint64_t>(height, (h < 0 ? -static_cast<std::int64_t>(h) : h) / 2);
    }
  }
  if (!any) return std::nullopt;
  return ImageHeader{saturate(width), saturate(height)};
}

// Header text of the netpbm and Radiance formats: the next whitespace-separated token, "#"
// comments skipped.
struct Tokens {
  Data d;
  std::size_t at = 0;

  static bool blank(std::uint8_t c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
  }
  std::optional<std::uint64_t> number() {
    for (;;) {
      while (at < d.size() && blank(d[at])) ++at;
      if (at < d.size() && d[at] == '#') {
        while (at < d.size() && d[at] != '\n' && d[at] != '\r') ++at;
        continue;
      }
      break;
    }
    if (at == d.size() || d[at] < '0' || d[at] > '9') return std::nullopt;
    std::uint64_t v = 0;
    while (at < d.size() && d[at] >= '0' && d[at] <= '9') {
      v = std::min<std::uint64_t>(v * 10 + (d[at] - '0'), kU32Max + 1);
      ++at;
    }
    return v;
  }
};

// The text of one header line starting at `at` (without its line break); `at` moves past it.
std::string_view line_at(Data d, std::size_t& at) {
  const std::size_t start = at;
  while (at < d.size() && d[at] != '\n') ++at;
  std::string_view line(reinterpret_cast<const char*>(d.data()) + start, at - start);
  if (at < d.size()) ++at;
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

std::optional<std::uint64_t> number_in(std::string_view text) {
  Tokens t{Data(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())};
  return t.number();
}

// PNM: "P1" to "P6" give width and height after the magic; "P7" (PAM) has WIDTH and HEIGHT lines
// before ENDHDR.
std::optional<ImageHeader> pnm_size(Data d) {
  if (d.size() < 2) return std::nullopt;
  if (d[1] != '7') {
    Tokens t{d, 2};
    auto w = t.number();
    auto h = t.number();
    if (!w || !h) return std::nullopt;
    return ImageHeader{saturate(*w), saturate(*h)};
  }
  std::size_t at = 0;
  line_at(d, at);  // the magic
  std::optional<std::uint64_t> w, h;
  for (int lines = 0; at < d.size() && lines < 1024; ++lines) {
    std::string_view line = line_at(d, at);
    if (line.starts_with("ENDHDR")) break;
    if (line.starts_with("WIDTH")) w = number_in(line.substr(5));
    if (line.starts_with("HEIGHT")) h = number_in(line.substr(6));
  }
  if (!w || !h) return std::nullopt;
  return ImageHeader{saturate(*w), saturate(*h)};
}

// Radiance HDR: header lines up to an empty one, then "-Y <height> +X <width>" (either sign, the
// two axes in either order).
std::optional<ImageHeader> hdr_size(Data d) {
  std::size_t at = 0;
  for (int lines = 0;; ++lines) {
    if (at >= d.size() || lines > 1024) return std::nullopt;
    if (line_at(d, at).empty()) break;
  }
  std::string_view res = line_at(d, at);
  std::optional<std::uint64_t> w, h;
  for (int k = 0; k < 2; ++k) {
    while (!res.empty() && res.front() == ' ') res.remove_prefix(1);
    if (res.size() < 2 || (res[0] != '+' && res[0] != '-')) return std::nullopt;
    const char axis = res[1];
    res.remove_prefix(2);
    auto v = number_in(res);
    if (!v) return std::nullopt;
    while (!res.empty() && (res.front() == ' ' || (res.front() >= '0' && res.front() <= '9'))) {
      res.remove_prefix(1);
    }
    if (axis == 'X') {
      w = v;
    } else if (axis == 'Y') {
      h = v;
    } else {
      return std::nullopt;
    }
  }
  if (!w || !h) return std::nullopt;
  return ImageHeader{saturate(*w), saturate(*h)};
}

// farbfeld and QOI: big-endian 32-bit width and height after the magic.
std::optional<ImageHeader> be32_pair(Data d, std::size_t at) {
  Reader r{d, true};
  if (!r.has(at, 8)) return std::nullopt;
  return ImageHeader{saturate(r.get(at, 4)), saturate(r.get(at + 4, 4))};
}

// PCX: the window xmin, ymin, xmax, ymax (inclusive).
std::optional<ImageHeader> pcx_size(Data d) {
  Reader r{d};
  if (!r.has(4, 8)) return std::nullopt;
  const std::uint64_t x0 = r.get(4, 2), y0 = r.get(6, 2), x1 = r.get(8, 2), y1 = r.get(10, 2);
  if (x1 < x0 || y1 < y0) return std::nullopt;
  return ImageHeader{saturate(x1 - x0 + 1), saturate(y1 - y0 + 1)};
}

}  // namespace

std::optional<ImageHeader> undecoded_size(ImageFormat format, Data data) {
  switch (format) {
    case ImageFormat::Gif:
      return gif_size(data);
    case ImageFormat::Bmp:
      return bmp_size(data);
    case ImageFormat::Tiff:
      return tiff_size(data);
    case ImageFormat::Ico:
      return ico_size(data);
    case ImageFormat::Pnm:
      return pnm_size(data);
    case ImageFormat::Hdr:
      return hdr_size(data);
    case ImageFormat::Farbfeld:
      return be32_pair(data, 8);
    case ImageFormat::Qoi:
      return be32_pair(data, 4);
    case ImageFormat::Pcx:
      return pcx_size(data);
    default:
      return std::nullopt;
  }
}

}  // namespace morvane
