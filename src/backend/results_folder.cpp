#include "backend/results_folder.hpp"

#include <time.h>

#include <cstdlib>
#include <string>
#include <system_error>

#include "base/os_error.hpp"

namespace morvane {

std::atomic<std::uint64_t> result_sequence{0};

namespace {

std::string decimal(unsigned __int128 value) {
  char buf[48];
  char* end = buf + sizeof buf;
  char* p = end;
  do {
    *--p = static_cast<char>('0' + static_cast<int>(value % 10));
    value /= 10;
  } while (value != 0);
  return std::string(p, end);
}

}  // namespace

std::filesystem::path results_folder() {
  std::filesystem::path base;
  if (const char* local = std::getenv("LOCALAPPDATA")) {
    base = local;  // taken unchanged; an empty value gives a folder relative to the current one
  } else {
    std::error_code ec;
    base = std::filesystem::temp_directory_path(ec);
    if (ec) base = "/tmp";
  }
  return base.empty() ? std::filesystem::path("Morvane") / "results" : base / "Morvane" / "results";
}

Result<std::filesystem::path> results_path(std::string_view extension) {
  const std::filesystem::path folder = results_folder();
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return fail(os_error_text(ec));

  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  if (now.tv_sec < 0) return fail("second time provided was later than self");
  const unsigned __int128 nanos = static_cast<unsigned __int128>(now.tv_sec) * 1'000'000'000u +
                                  static_cast<unsigned __int128>(now.tv_nsec);

  const std::uint64_t sequence = result_sequence.fetch_add(1, std::memory_order_relaxed);
  std::string name = "result-";
  name += decimal(nanos);
  name += '-';
  name += std::to_string(sequence);
  name += '.';
  name += extension;
  return folder / name;
}

}  // namespace morvane
