#pragma once
// libcurl, loaded with dlopen when the updater first needs it rather than linked: the application
// and the engine then start without loading it and the thirty-odd libraries it brings (TLS, LDAP,
// SSH, ...), which only an update check or download uses.

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "base/result.hpp"

namespace morvane::updater {

// The libcurl calls the updater makes, and the two OpenSSL calls that add a trusted certificate
// file to a connection (OpenSSL comes with libcurl, its TLS library).
struct CurlApi {
  decltype(&curl_global_init) global_init = nullptr;
  decltype(&curl_easy_init) easy_init = nullptr;
  decltype(&curl_easy_setopt) easy_setopt = nullptr;
  decltype(&curl_easy_perform) easy_perform = nullptr;
  decltype(&curl_easy_getinfo) easy_getinfo = nullptr;
  decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
  decltype(&curl_easy_strerror) easy_strerror = nullptr;
  decltype(&curl_url) url = nullptr;
  decltype(&curl_url_set) url_set = nullptr;
  decltype(&curl_url_get) url_get = nullptr;
  decltype(&curl_url_cleanup) url_cleanup = nullptr;
  decltype(&curl_free) free = nullptr;
  decltype(&SSL_CTX_get_cert_store) ssl_ctx_get_cert_store = nullptr;
  decltype(&X509_STORE_load_file) x509_store_load_file = nullptr;
};

// The soname of the libcurl the updater is built against (the OpenSSL flavour).
inline constexpr const char* kCurlLibrary = "libcurl.so.4";

// Loads `library` and looks up every call of CurlApi in it and the libraries it depends on. The
// library stays loaded. Fails, naming the library and what is missing, when it cannot be loaded
// or lacks a call.
Result<CurlApi> load_curl(const char* library);

// kCurlLibrary, loaded and initialised (curl_global_init) by the first call; later calls answer
// the same outcome. Safe from any thread.
Result<const CurlApi*> curl_api();

}  // namespace morvane::updater
