#pragma once
// The operating system's error text: the C library's description of errno, then
// " (os error N)", e.g. "No such file or directory (os error 2)".

#include <string>
#include <system_error>

namespace morvane {

std::string os_error_text(int code);
std::string os_error_text(const std::error_code& ec);

}  // namespace morvane
