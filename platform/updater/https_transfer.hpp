#pragma once
// One HTTPS GET with libcurl: the system trust store (plus an optional extra certificate file),
// certificate and host verified, redirects followed only to HTTPS addresses, no headers or proxy
// of our own, a cap on the body and limits on time: a stall limit, and optionally a deadline for
// the whole transfer and a minimum average rate.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/result.hpp"

namespace morvane::updater {

struct TransferLimits {
  std::uint64_t max_bytes = 0;  // the body may not be longer
  // A transfer (or a connection) that receives no byte for this long fails.
  std::chrono::seconds stall_limit{30};
  // A transfer not finished this long after it began fails; zero for no deadline.
  std::chrono::seconds deadline{0};
  // A transfer fails when fewer than `min_rate` bytes a second of the body arrive on average over
  // a span of `rate_window`; the spans follow one another from the start of the transfer, the
  // connection included. Zero for no minimum.
  std::uint64_t min_rate = 0;
  std::chrono::seconds rate_window{30};
  std::string extra_ca_file;  // trusted beside the system store; empty for none
};

// Called for every chunk of the body as it arrives, with the announced length of the body when
// the response has a usable one.
using ChunkSink =
    std::function<void(std::span<const std::uint8_t> chunk, std::optional<std::uint64_t> total)>;

// Fetches `url` (an HTTPS address) and answers the whole body. `what` names the resource in the
// failure texts ("the update manifest", "the update"); `cap_text` names the cap ("1 MiB").
Result<std::vector<std::uint8_t>> https_get(const std::string& url, const TransferLimits& limits,
                                            const std::string& what, const std::string& cap_text,
                                            const ChunkSink& on_chunk = {});

// The host of an absolute URL, lower-cased, without a trailing dot; empty when it has none.
Result<std::string> url_host(const std::string& url);
// The scheme of an absolute URL, lower-cased.
Result<std::string> url_scheme(const std::string& url);

}  // namespace morvane::updater
