#include "platform/shell/answer_tickets.hpp"

#include <sodium.h>

#include <array>
#include <utility>

namespace morvane::shell {

namespace {

constexpr std::size_t kTicketBytes = 16;

void system_random(unsigned char* out, std::size_t size) {
  // sodium_init picks the system's generator; randombytes_buf would otherwise do it on first use.
  static const bool ready = sodium_init() >= 0;
  (void)ready;
  randombytes_buf(out, size);
}

}  // namespace

AnswerTickets::AnswerTickets(std::size_t max_count, std::size_t max_bytes, RandomSource random)
    : max_count_(max_count == 0 ? 1 : max_count),
      max_bytes_(max_bytes),
      random_(random ? std::move(random) : RandomSource(system_random)) {}

std::string AnswerTickets::new_ticket() {
  std::array<unsigned char, kTicketBytes> raw{};
  random_(raw.data(), raw.size());
  std::array<char, 2 * kTicketBytes + 1> hex{};
  sodium_bin2hex(hex.data(), hex.size(), raw.data(), raw.size());
  return std::string(hex.data(), 2 * kTicketBytes);
}

std::string AnswerTickets::hold(std::string text) {
  std::lock_guard lock(mutex_);
  std::string ticket;
  // 128 random bits do not repeat; the loop only guards against a broken source.
  bool taken = true;
  while (taken) {
    ticket = new_ticket();
    taken = false;
    for (const auto& h : held_) taken = taken || h.ticket == ticket;
  }
  bytes_ += text.size();
  held_.push_back(Held{ticket, std::move(text)});
  while (held_.size() > 1 && (held_.size() > max_count_ || bytes_ > max_bytes_)) {
    bytes_ -= held_.front().text.size();
    held_.pop_front();
  }
  return ticket;
}

std::optional<std::string> AnswerTickets::take(std::string_view ticket) {
  std::lock_guard lock(mutex_);
  for (auto it = held_.begin(); it != held_.end(); ++it) {
    if (it->ticket != ticket) continue;
    std::string text = std::move(it->text);
    bytes_ -= text.size();
    held_.erase(it);
    return text;
  }
  return std::nullopt;
}

void AnswerTickets::clear() {
  std::deque<Held> dropped;
  {
    std::lock_guard lock(mutex_);
    dropped.swap(held_);
    bytes_ = 0;
  }
}

std::size_t AnswerTickets::count() const {
  std::lock_guard lock(mutex_);
  return held_.size();
}

std::size_t AnswerTickets::bytes() const {
  std::lock_guard lock(mutex_);
  return bytes_;
}

}  // namespace morvane::shell
