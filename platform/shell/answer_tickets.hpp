#pragma once
// Large answers on their way to the page (see platform/answer_channel), each under a one-time
// ticket (128 random bits, hex) that the script-message reply names once the page holds the text.
// The shell keeps an answer here until the page has taken it, to answer with the text itself
// should the channel fail.
//
// A ticket is taken once, then forgotten. Answers never taken do not pile up: the oldest go once
// more than the count or byte bound is held (the newest always stays), and everything goes when
// the page navigates or reloads. Safe to use from any thread.

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace morvane::shell {

class AnswerTickets {
 public:
  // Answers from this size on go by ticket.
  static constexpr std::size_t kMinBytes = std::size_t{1} << 20;
  static constexpr std::size_t kDefaultMaxCount = 16;
  static constexpr std::size_t kDefaultMaxBytes = std::size_t{256} << 20;

  // Fills its argument with random bytes.
  using RandomSource = std::function<void(unsigned char* out, std::size_t size)>;

  // The default source is libsodium's randombytes_buf.
  explicit AnswerTickets(std::size_t max_count = kDefaultMaxCount,
                         std::size_t max_bytes = kDefaultMaxBytes, RandomSource random = {});

  static bool carries(std::size_t answer_bytes) { return answer_bytes >= kMinBytes; }

  // Keeps `text` and answers its ticket: 32 lower-case hex digits.
  std::string hold(std::string text);

  // The text held under `ticket`, which is forgotten; none for an unknown or used ticket.
  std::optional<std::string> take(std::string_view ticket);

  // Drops every answer held (the page that would fetch them is gone).
  void clear();

  std::size_t count() const;
  std::size_t bytes() const;

 private:
  struct Held {
    std::string ticket;
    std::string text;
  };

  std::string new_ticket();

  const std::size_t max_count_;
  const std::size_t max_bytes_;
  RandomSource random_;
  mutable std::mutex mutex_;
  std::deque<Held> held_;  // oldest first
  std::size_t bytes_ = 0;
};

}  // namespace morvane::shell
