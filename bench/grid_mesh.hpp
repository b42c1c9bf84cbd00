#pragma once
// The benchmarks' 200,000-triangle mesh: a 317 x 317 vertex grid with a little relief, as OBJ
// text after the given lines (the 3D view's benchmark writes the same grid).

#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>

namespace morvane::bench {

inline std::string grid_obj(std::string_view head = {}) {
  constexpr int n = 317;
  std::string text(head);
  char line[96];
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      std::snprintf(line, sizeof line, "v %d %d %.4f\n", x, y,
                    std::sin(x * 0.1) * std::cos(y * 0.1));
      text += line;
    }
  }
  for (int y = 0; y < n - 1; ++y) {
    for (int x = 0; x < n - 1; ++x) {
      const int a = y * n + x + 1;
      std::snprintf(line, sizeof line, "f %d %d %d\nf %d %d %d\n", a, a + 1, a + n, a + 1,
                    a + n + 1, a + n);
      text += line;
    }
  }
  return text;
}

}  // namespace morvane::bench
