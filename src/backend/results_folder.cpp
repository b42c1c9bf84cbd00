#include "backend/results_folder.hpp"

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include <cstdlib>
#include <string>
#include <system_error>

#include "base/os_error.hpp"
#include "base/utf8_lossy.hpp"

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

// Creates `folder` and each missing ancestor with mode 0700; folders that exist are fine.
Status make_private_folders(const std::filesystem::path& folder) {
  if (::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST) return {};
  if (errno != ENOENT || !folder.has_relative_path() || folder.parent_path() == folder ||
      folder.parent_path().empty()) {
    return fail(os_error_text(errno));
  }
  if (auto made = make_private_folders(folder.parent_path()); !made) return made;
  if (::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST) return {};
  return fail(os_error_text(errno));
}

// A level of the results folder is used only when it is a real folder (not a link to one), owned
// by the running user and writable by nobody else: in a shared temporary folder another user
// could otherwise have made it first and read or replace every result.
Status check_private_folder(const std::filesystem::path& level) {
  struct stat st {};
  if (::lstat(level.c_str(), &st) != 0) return fail(os_error_text(errno));
  const std::string name = utf8_lossy(level.native());
  if (!S_ISDIR(st.st_mode)) {
    return fail("The results folder " + name + " is not a real folder (a link or a file)");
  }
  if (st.st_uid != ::geteuid()) {
    return fail("The results folder " + name + " belongs to another user");
  }
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    return fail("The results folder " + name + " can be written by other users");
  }
  return {};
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
  const std::filesystem::path own = folder.parent_path();  // <base>/Morvane
  if (auto made = make_private_folders(folder); !made) return made.failure();
  for (const auto& level : {own, folder}) {
    if (auto safe = check_private_folder(level); !safe) return safe.failure();
  }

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
