#include "platform/updater/https_transfer.hpp"

#include <chrono>
#include <memory>

#include "base/ascii_case.hpp"
#include "platform/updater/curl_library.hpp"

namespace morvane::updater {

namespace {

using Clock = std::chrono::steady_clock;

struct Transfer {
  const CurlApi* api = nullptr;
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
  t.api->easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &status);
  if (status < 200 || status > 299) {
    t.refused_status = status;
    return CURL_WRITEFUNC_ERROR;
  }
  if (length > t.limits->max_bytes - t.body.size()) {
    t.over_cap = true;
    return CURL_WRITEFUNC_ERROR;
  }
  curl_off_t announced = -1;
  t.api->easy_getinfo(t.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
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

// The certificate file trusted beside the system store, with the calls that add it.
struct ExtraCa {
  const CurlApi* api = nullptr;
  const std::string* file = nullptr;
};

CURLcode add_extra_ca(CURL*, void* ssl_ctx, void* user) {
  const auto& extra = *static_cast<const ExtraCa*>(user);
  X509_STORE* store = extra.api->ssl_ctx_get_cert_store(static_cast<SSL_CTX*>(ssl_ctx));
  if (!store || extra.api->x509_store_load_file(store, extra.file->c_str()) != 1) {
    return CURLE_SSL_CACERT_BADFILE;
  }
  return CURLE_OK;
}

Result<std::string> url_part(const std::string& url, CURLUPart part) {
  auto loaded = curl_api();
  if (!loaded) return loaded.failure();
  const CurlApi& api = **loaded;
  std::unique_ptr<CURLU, decltype(api.url_cleanup)> handle(api.url(), api.url_cleanup);
  if (!handle) return fail("Out of memory");
  if (api.url_set(handle.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
    return fail("\"" + url + "\" is not a valid address");
  }
  char* value = nullptr;
  if (api.url_get(handle.get(), part, &value, 0) != CURLUE_OK || !value) {
    return std::string();
  }
  std::string text = ascii_lowercase(value);
  api.free(value);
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
  auto loaded = curl_api();
  if (!loaded) return loaded.failure();
  const CurlApi& api = **loaded;
  std::unique_ptr<CURL, decltype(api.easy_cleanup)> curl(api.easy_init(), api.easy_cleanup);
  if (!curl) return fail("The network library could not be initialised");
  Transfer transfer;
  transfer.api = &api;
  transfer.limits = &limits;
  transfer.on_chunk = &on_chunk;
  transfer.curl = curl.get();
  char error[CURL_ERROR_SIZE] = {};
  const long stall = static_cast<long>(limits.stall_limit.count());

  CURL* c = curl.get();
  // Every option is one curl_easy_setopt call with the option's own argument type.
  const auto set = [&api, c](CURLoption option, auto value) { api.easy_setopt(c, option, value); };
  set(CURLOPT_URL, url.c_str());
  set(CURLOPT_PROTOCOLS_STR, "https");
  set(CURLOPT_REDIR_PROTOCOLS_STR, "https");
  set(CURLOPT_FOLLOWLOCATION, 1L);
  set(CURLOPT_MAXREDIRS, 10L);
  set(CURLOPT_SSL_VERIFYPEER, 1L);
  set(CURLOPT_SSL_VERIFYHOST, 2L);
  set(CURLOPT_NOSIGNAL, 1L);
  set(CURLOPT_ERRORBUFFER, error);
  set(CURLOPT_WRITEFUNCTION, on_body);
  set(CURLOPT_WRITEDATA, &transfer);
  set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.max_bytes));
  set(CURLOPT_LOW_SPEED_LIMIT, 1L);
  set(CURLOPT_LOW_SPEED_TIME, stall);
  set(CURLOPT_CONNECTTIMEOUT, stall);
  if (limits.deadline.count() > 0) {
    // The progress callback keeps the deadline; libcurl's own time-out, a second later, stands
    // behind it should the callback not be called in some stage of the transfer.
    const auto backstop = std::chrono::milliseconds(limits.deadline) + std::chrono::seconds(1);
    set(CURLOPT_TIMEOUT_MS, static_cast<long>(backstop.count()));
  }
  if (limits.deadline.count() > 0 || (limits.min_rate > 0 && limits.rate_window.count() > 0)) {
    set(CURLOPT_XFERINFOFUNCTION, on_progress);
    set(CURLOPT_XFERINFODATA, &transfer);
    set(CURLOPT_NOPROGRESS, 0L);
  }
  const ExtraCa extra_ca{&api, &limits.extra_ca_file};
  if (!limits.extra_ca_file.empty()) {
    set(CURLOPT_SSL_CTX_FUNCTION, add_extra_ca);
    set(CURLOPT_SSL_CTX_DATA, &extra_ca);
  }

  transfer.started = Clock::now();
  transfer.span_start = transfer.started;
  const CURLcode code = api.easy_perform(c);
  const auto elapsed = Clock::now() - transfer.started;
  long status = 0;
  api.easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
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
    const std::string reason = error[0] ? std::string(error) : api.easy_strerror(code);
    return fail("Could not fetch " + what + ": " + reason);
  }
  return std::move(transfer.body);
}

}  // namespace morvane::updater
