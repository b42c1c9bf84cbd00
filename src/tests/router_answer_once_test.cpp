// The router answers every invocation it takes exactly once, even when answering fails.

#include <gtest/gtest.h>

#include <stdexcept>

#include "backend/router.hpp"

namespace morvane {
namespace {

TEST(RouterAnswerOnce, AResolverThatThrowsIsNotCalledAgain) {
  int calls = 0;
  Invocation invocation{"backend_status", nlohmann::json::object(), [&](bool, std::string) {
                          ++calls;
                          throw std::runtime_error("the page went away");
                        }};
  EXPECT_TRUE(route_command(std::move(invocation)));
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace morvane
