// Loading libcurl on first use: a library that is missing or lacks a call is a failure value that
// names it; the real one answers every call.

#include <gtest/gtest.h>

#include <string>

#include "platform/updater/curl_library.hpp"

namespace morvane::updater {
namespace {

TEST(CurlLibrary, AMissingOrForeignLibraryIsAFailureNamingIt) {
  struct Case {
    const char* library;
    std::string failure_start;
  };
  const Case cases[] = {
      {"libmorvane-absent-network.so.4",
       "The network library could not be loaded: libmorvane-absent-network.so.4"},
      // A library that loads but is not libcurl: the first call looked up is missing.
      {"libz.so.1", "The network library libz.so.1 lacks curl_global_init"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.library);
    const auto api = load_curl(c.library);
    ASSERT_FALSE(api);
    EXPECT_EQ(api.error().substr(0, c.failure_start.size()), c.failure_start) << api.error();
  }
}

// The installed libcurl is the OpenSSL flavour the updater is built against: every call is there,
// the certificate-store ones included, and it is loaded once.
TEST(CurlLibrary, TheSystemLibraryLoadsOnce) {
  const auto api = curl_api();
  ASSERT_TRUE(api) << api.error();
  const auto again = curl_api();
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *api);
}

}  // namespace
}  // namespace morvane::updater
