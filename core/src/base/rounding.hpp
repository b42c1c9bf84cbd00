#pragma once
// The engine's one rounding rule: nearest integer, halves away from zero, then clamped to the
// channel range. Pixel arithmetic is done in doubles.

#include <cmath>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace morvane {

// std::round rounds halves away from zero.
inline double round_half_away(double v) {
  return std::round(v);
}

// Rounds half away from zero and clamps to 0 ... 255 (NaN gives 0).
inline std::uint8_t to_u8(double v) {
  double r = std::round(v);
  if (!(r > 0.0)) return 0;
  if (r > 255.0) return 255;
  return static_cast<std::uint8_t>(r);
}

inline double clamp_double(double v, double lo, double hi) {
  return v < lo ? lo : (v > hi ? hi : v);
}

// The same byte rounding without a call into the maths library, for per-pixel loops. It gives
// exactly what to_u8 gives for every double, NaN and infinities included.
inline std::uint8_t to_u8_inline(double v) {
  if (!(v > -0.5)) return 0;  // also NaN
  if (v >= 254.5) return 255;
  // Here -0.5 < v < 254.5: truncation and the exact fraction decide the rounding.
  const auto whole = static_cast<std::int32_t>(v);
  const double fraction = v - static_cast<double>(whole);
  return static_cast<std::uint8_t>(whole + (fraction >= 0.5 ? 1 : 0));
}

#if defined(__SSE2__)
// Two values known to lie in 0 ... 255, rounded as to_u8_inline rounds them: the truncation, then
// one more when the exact fraction is at least one half. The results are in the two low 32-bit
// lanes.
inline __m128i round_bytes_sse2(__m128d v) {
  const __m128i whole = _mm_cvttpd_epi32(v);
  const __m128d fraction = _mm_sub_pd(v, _mm_cvtepi32_pd(whole));
  const __m128i up = _mm_castpd_si128(_mm_cmpge_pd(fraction, _mm_set1_pd(0.5)));
  // The 64-bit mask lanes to the two low 32-bit lanes; subtracting -1 adds one.
  return _mm_sub_epi32(whole, _mm_shuffle_epi32(up, _MM_SHUFFLE(3, 3, 2, 0)));
}
#endif

}  // namespace morvane
