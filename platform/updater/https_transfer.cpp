#include "platform/updater/https_transfer.hpp"

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <chrono>
#include <memory>
#include <mutex>

#include "base/ascii_case.hpp"

namespace morvane::updater {

namespace {

bool curl_ready() {
  static std::once_flag once;
  static bool ready = false;
  std::call_once(once, [] { ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
  return ready;
}

using Clock = std::chrono::steady_clock;

struct Transfer {
  const TransferLimits* limits = nullptr;
  const ChunkSink* on_chunk = nullptr;
  CURL* curl = nullptr;
  std::vector<std::uint8_t> body;
  long refused_status = 0;  // a response outside 2xx, seen when its body began
  bool over_cap = false;
  Clock::time_point started;
  // The span of the minimum rate under way: when it began and how much of the body had arrived.
  Clock::time_point span_start;
  std::uint64_t span_start_bytes = 0;
  bool past_deadline = false;
  bool too_slow = false;
};

// "1 second", "30 seconds".
std::string seconds_text(std::chrono::seconds duration) {
  const auto count = duration.count();
  return std::to_string(count) + (count == 1 ? " second" : " seconds");
}

// "1 KiB/s", "300 bytes/s".
std::string rate_text(std::uint64_t bytes_per_second) {
  if (bytes_per_second % 1024 == 0) return std::to_string(bytes_per_second / 1024) + " KiB/s";
  return std::to_string(bytes_per_second) + " bytes/s";
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  long status = 0;
  curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &status);
  if (status < 200 || status > 299) {
    t.refused_status = status;
    return CURL_WRITEFUNC_ERROR;
  }
  if (length > t.limits->max_bytes - t.body.size()) {
    t.over_cap = true;
    return CURL_WRITEFUNC_ERROR;
  }
  curl_off_t announced = -1;
  curl_easy_getinfo(t.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
  std::optional<std::uint64_t> total;
  if (announced >= 0) total = static_cast<std::uint64_t>(announced);
  if (t.body.empty() && total && *total <= t.limits->max_bytes) t.body.reserve(*total);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(data);
  t.body.insert(t.body.end(), bytes, bytes + length);
  if (*t.on_chunk) (*t.on_chunk)(std::span<const std::uint8_t>(bytes, length), total);
  return length;
}

// Called by libcurl many times a second while data flows and about once a second while none does:
// ends the transfer once its deadline has passed, or when a whole span of the rate window has
// passed below the minimum average. libcurl's own low-speed limit will not do for the rate: it
// fails only when its short moving speed stays below the limit all the time, so a server that
// sends a burst now and then never trips it.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto& t = *static_cast<Transfer*>(user);
  const auto now = Clock::now();
  const TransferLimits& limits = *t.limits;
  if (limits.deadline.count() > 0 && now - t.started >= limits.deadline) {
    t.past_deadline = true;
    return 1;
  }
  const auto window = limits.rate_window;
  if (limits.min_rate == 0 || window.count() <= 0 || now - t.span_start < window) return 0;
  const std::uint64_t received = t.body.size() - t.span_start_bytes;
  // received / seconds < rate, in whole numbers, holds exactly when received < rate * seconds.
  if (received / static_cast<std::uint64_t>(window.count()) < limits.min_rate) {
    t.too_slow = true;
    return 1;
  }
  t.span_start = now;
  t.span_start_bytes = t.body.size();
  return 0;
}

CURLcode add_extra_ca(CURL*, void* ssl_ctx, void* user) {
  const auto* file = static_cast<const std::string*>(user);
  X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(ssl_ctx));
  if (!store || X509_STORE_load_file(store, file->c_str()) != 1) return CURLE_SSL_CACERT_BADFILE;
  return CURLE_OK;
}

struct CurlDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

Result<std::string> url_part(const std::string& url, CURLUPart part) {
  if (!curl_ready()) return fail("The network library could not be initialised");
  std::unique_ptr<CURLU, UrlDeleter> handle(curl_url());
  if (!handle) return fail("Out of memory");
  if (curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
    return fail("\"" + url + "\" is not a valid address");
  }
  char* value = nullptr;
  if (curl_url_get(handle.get(), part, &value, 0) != CURLUE_OK || !value) {
    return std::string();
  }
  std::string text = ascii_lowercase(value);
  curl_free(value);
  return text;
}

}  // namespace

Result<std::string> url_host(const std::string& url) {
  auto host = url_part(url, CURLUPART_HOST);
  if (host && host->ends_with('.')) host->pop_back();
  return host;
}

Result<std::string> url_scheme(const std::string& url) {
  return url_part(url, CURLUPART_SCHEME);
}

Result<std::vector<std::uint8_t>> https_get(const std::string& url, const TransferLimits& limits,
                                            const std::string& what, const std::string& cap_text,
                                            const ChunkSink& on_chunk) {
  if (!curl_ready()) return fail("The network library could not be initialised");
  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) return fail("The network library could not be initialised");
  Transfer transfer;
  transfer.limits = &limits;
  transfer.on_chunk = &on_chunk;
  transfer.curl = curl.get();
  char error[CURL_ERROR_SIZE] = {};
  const long stall = static_cast<long>(limits.stall_limit.count());

  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.max_bytes));
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, stall);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, stall);
  if (limits.deadline.count() > 0) {
    // The progress callback keeps the deadline; libcurl's own time-out, a second later, stands
    // behind it should the callback not be called in some stage of the transfer.
    const auto backstop = std::chrono::milliseconds(limits.deadline) + std::chrono::seconds(1);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(backstop.count()));
  }
  if (limits.deadline.count() > 0 || (limits.min_rate > 0 && limits.rate_window.count() > 0)) {
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  }
  if (!limits.extra_ca_file.empty()) {
    curl_easy_setopt(c, CURLOPT_SSL_CTX_FUNCTION, add_extra_ca);
    curl_easy_setopt(c, CURLOPT_SSL_CTX_DATA, &limits.extra_ca_file);
  }

  transfer.started = Clock::now();
  transfer.span_start = transfer.started;
  const CURLcode code = curl_easy_perform(c);
  const auto elapsed = Clock::now() - transfer.started;
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  if (transfer.refused_status != 0 || (code == CURLE_OK && (status < 200 || status > 299))) {
    const long shown = transfer.refused_status != 0 ? transfer.refused_status : status;
    return fail("The update server answered HTTP " + std::to_string(shown) + " for " + what);
  }
  if (transfer.over_cap || code == CURLE_FILESIZE_EXCEEDED) {
    return fail("The server sent more than " + cap_text + " for " + what);
  }
  if (code == CURLE_UNSUPPORTED_PROTOCOL) {
    return fail("Could not fetch " + what +
                ": the server redirected to an address that is not "
                "HTTPS");
  }
  // A time-out at or past the deadline is the deadline's backstop at work.
  if (transfer.past_deadline || (code == CURLE_OPERATION_TIMEDOUT && limits.deadline.count() > 0 &&
                                 elapsed >= limits.deadline)) {
    return fail("Could not fetch " + what + ": the server did not send it within " +
                seconds_text(limits.deadline));
  }
  if (transfer.too_slow) {
    return fail("Could not fetch " + what + ": the server sent less than " +
                rate_text(limits.min_rate) + " over " + seconds_text(limits.rate_window));
  }
  if (code != CURLE_OK) {
    const std::string reason = error[0] ? std::string(error) : curl_easy_strerror(code);
    return fail("Could not fetch " + what + ": " + reason);
  }
  return std::move(transfer.body);
}

}  // namespace morvane::updater
