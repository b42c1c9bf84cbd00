// How the web process paints the page. Without a GPU render node, GL is Mesa's software
// rasteriser: Skia's GPU painting then has every shader it needs compiled by LLVM on the CPU at
// the first frames, which costs more than painting the page's tiles on the CPU outright. The page
// is still composited with GL, as on a machine with a GPU, so WebGL and the window's snapshots
// work the same way.

#include <glib.h>

#include <filesystem>
#include <string_view>
#include <system_error>

#include "platform/shell/gtk_app.hpp"

namespace morvane::shell::gtk {

namespace {

// WebKit's switch to Skia's CPU painting, read by each web process at its start.
constexpr const char* kCpuPaintingVariable = "WEBKIT_SKIA_ENABLE_CPU_RENDERING";

}  // namespace

bool has_render_node(const std::filesystem::path& dri_folder) {
  std::error_code ec;
  for (std::filesystem::directory_iterator it(dri_folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    if (std::string_view(it->path().filename().native()).starts_with("renderD")) return true;
  }
  return false;
}

void choose_web_painting(const std::filesystem::path& dri_folder) {
  if (has_render_node(dri_folder)) return;
  // A value the user has set is left as it is.
  g_setenv(kCpuPaintingVariable, "1", FALSE);
}

}  // namespace morvane::shell::gtk
