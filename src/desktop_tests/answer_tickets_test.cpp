// Large answers held for the page under one-time tickets: a ticket is taken once, an unknown one
// finds nothing, the bounds drop the oldest, and a new page drops them all.

#include "platform/shell/answer_tickets.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace morvane::shell {
namespace {

std::string text_of(std::size_t size, char fill) {
  return std::string(size, fill);
}

TEST(AnswerTickets, AnswerIsTakenOnceUnderAFreshRandomTicket) {
  AnswerTickets tickets;
  std::set<std::string> seen;
  for (char fill : {'a', 'b', 'c'}) {
    const std::string ticket = tickets.hold(text_of(1000, fill));
    EXPECT_EQ(ticket.size(), 32u);
    EXPECT_EQ(ticket.find_first_not_of("0123456789abcdef"), std::string::npos) << ticket;
    EXPECT_TRUE(seen.insert(ticket).second) << ticket;
  }
  const std::string ticket = tickets.hold("[true,\"data:image/png;base64,AAAA\"]");
  const auto first = tickets.take(ticket);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(*first, "[true,\"data:image/png;base64,AAAA\"]");
  EXPECT_FALSE(tickets.take(ticket).has_value());
  EXPECT_EQ(tickets.count(), 3u);
  EXPECT_EQ(tickets.bytes(), 3000u);
}

TEST(AnswerTickets, UnknownTicketsFindNothing) {
  AnswerTickets tickets;
  const std::string ticket = tickets.hold("x");
  std::string other = ticket;
  other[0] = other[0] == '0' ? '1' : '0';
  for (const std::string& probe :
       {other, std::string(), ticket.substr(0, 31), ticket + "0", std::string(32, 'g')}) {
    EXPECT_FALSE(tickets.take(probe).has_value()) << probe;
  }
  EXPECT_EQ(tickets.take(ticket), "x");
}

TEST(AnswerTickets, BoundsDropTheOldestAndKeepTheNewest) {
  struct Case {
    const char* what;
    std::size_t max_count;
    std::size_t max_bytes;
    std::size_t sizes[4];
    bool kept[4];
  };
  const Case cases[] = {
      {"count", 2, 1000, {10, 10, 10, 10}, {false, false, true, true}},
      {"bytes", 10, 25, {10, 10, 10, 10}, {false, false, true, true}},
      {"bytes, one large", 10, 25, {10, 10, 10, 20}, {false, false, false, true}},
      {"one beyond the bound alone", 10, 25, {10, 10, 10, 40}, {false, false, false, true}},
      {"within", 4, 40, {10, 10, 10, 10}, {true, true, true, true}},
  };
  for (const auto& c : cases) {
    AnswerTickets tickets(c.max_count, c.max_bytes);
    std::string held[4];
    for (int i = 0; i < 4; ++i) held[i] = tickets.hold(text_of(c.sizes[i], char('a' + i)));
    std::size_t bytes = 0;
    for (int i = 0; i < 4; ++i) {
      if (c.kept[i]) bytes += c.sizes[i];
    }
    EXPECT_EQ(tickets.bytes(), bytes) << c.what;
    for (int i = 0; i < 4; ++i) {
      const auto text = tickets.take(held[i]);
      EXPECT_EQ(text.has_value(), c.kept[i]) << c.what << " #" << i;
      if (text) {
        EXPECT_EQ(*text, text_of(c.sizes[i], char('a' + i))) << c.what << " #" << i;
      }
    }
    EXPECT_EQ(tickets.count(), 0u) << c.what;
  }
}

TEST(AnswerTickets, ANewPageDropsEveryAnswerHeld) {
  AnswerTickets tickets;
  const std::string before = tickets.hold(text_of(100, 'a'));
  tickets.clear();
  EXPECT_EQ(tickets.count(), 0u);
  EXPECT_EQ(tickets.bytes(), 0u);
  EXPECT_FALSE(tickets.take(before).has_value());
  const std::string after = tickets.hold("b");
  EXPECT_EQ(tickets.take(after), "b");
}

TEST(AnswerTickets, ABrokenRandomSourceStillGivesDistinctTickets) {
  // A source that repeats itself: a held ticket is never handed out twice.
  int calls = 0;
  AnswerTickets tickets(16, 1000, [&calls](unsigned char* out, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<unsigned char>(calls / 2);
    ++calls;
  });
  const std::string a = tickets.hold("a");
  const std::string b = tickets.hold("b");
  EXPECT_NE(a, b);
  EXPECT_EQ(tickets.take(a), "a");
  EXPECT_EQ(tickets.take(b), "b");
}

}  // namespace
}  // namespace morvane::shell
