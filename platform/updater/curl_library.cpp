#include "platform/updater/curl_library.hpp"

#include <dlfcn.h>

#include <string>

namespace morvane::updater {

namespace {

// Looks `name` up in the library behind `handle` and its dependencies; false when it is missing.
template <class Fn>
bool resolve(void* handle, const char* name, Fn& fn) {
  fn = reinterpret_cast<Fn>(dlsym(handle, name));
  return fn != nullptr;
}

}  // namespace

Result<CurlApi> load_curl(const char* library) {
  dlerror();
  void* handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = dlerror();
    return fail(std::string("The network library could not be loaded: ") + (why ? why : library));
  }
  CurlApi api;
  const struct {
    const char* name;
    bool found;
  } calls[] = {
      {"curl_global_init", resolve(handle, "curl_global_init", api.global_init)},
      {"curl_easy_init", resolve(handle, "curl_easy_init", api.easy_init)},
      {"curl_easy_setopt", resolve(handle, "curl_easy_setopt", api.easy_setopt)},
      {"curl_easy_perform", resolve(handle, "curl_easy_perform", api.easy_perform)},
      {"curl_easy_getinfo", resolve(handle, "curl_easy_getinfo", api.easy_getinfo)},
      {"curl_easy_cleanup", resolve(handle, "curl_easy_cleanup", api.easy_cleanup)},
      {"curl_easy_strerror", resolve(handle, "curl_easy_strerror", api.easy_strerror)},
      {"curl_url", resolve(handle, "curl_url", api.url)},
      {"curl_url_set", resolve(handle, "curl_url_set", api.url_set)},
      {"curl_url_get", resolve(handle, "curl_url_get", api.url_get)},
      {"curl_url_cleanup", resolve(handle, "curl_url_cleanup", api.url_cleanup)},
      {"curl_free", resolve(handle, "curl_free", api.free)},
      {"SSL_CTX_get_cert_store",
       resolve(handle, "SSL_CTX_get_cert_store", api.ssl_ctx_get_cert_store)},
      {"X509_STORE_load_file", resolve(handle, "X509_STORE_load_file", api.x509_store_load_file)},
  };
  for (const auto& call : calls) {
    if (!call.found) {
      // The handle is kept: a library that was loaded may have started threads or registered
      // handlers of its own, and unloading it would pull the code from under them.
      return fail(std::string("The network library ") + library + " lacks " + call.name);
    }
  }
  return api;
}

Result<const CurlApi*> curl_api() {
  // A function-local static: made once, by the first caller, with other callers waiting for it.
  static const Result<CurlApi> loaded = []() -> Result<CurlApi> {
    auto api = load_curl(kCurlLibrary);
    if (!api) return api;
    if (api->global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
      return fail("The network library could not be initialised");
    }
    return api;
  }();
  if (!loaded) return loaded.failure();
  return &loaded.value();
}

}  // namespace morvane::updater
