// The application-private origin: the embedded frontend served to the web view with its content
// type and security headers.

#include <libsoup/soup.h>

#include <string>
#include <utility>

#include "platform/shell/asset_server.hpp"
#include "platform/shell/gtk_app.hpp"
#include "platform/shell/url.hpp"

namespace morvane::shell::gtk {

namespace {

void finish_with_error(WebKitURISchemeRequest* request, const std::string& message) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, message.c_str());
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  auto& app = *static_cast<GtkApp*>(data);
  try {
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    const auto url = parse_url(uri ? uri : "");
    if (!url || url->host != std::string(kFrontendHost)) {
      finish_with_error(request, "Asset not found");
      return;
    }
    auto served = serve_asset(app.config.assets, app.config.content_security_policy, url->path);
    if (!served) {
      finish_with_error(request, served.error());
      return;
    }
    ServedAsset asset = std::move(served.value());
    GBytes* bytes =
        g_bytes_new_with_free_func(asset.bytes.get(), asset.size, g_free, asset.bytes.get());
    asset.bytes.release();
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    g_bytes_unref(bytes);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(asset.size));
    g_object_unref(stream);
    webkit_uri_scheme_response_set_status(response, 200, "OK");
    webkit_uri_scheme_response_set_content_type(response, asset.content_type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", asset.content_type.c_str());
    soup_message_headers_append(headers, "Content-Security-Policy",
                                asset.content_security_policy.c_str());
    soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
  } catch (...) {
    finish_with_error(request, "Asset could not be served");
  }
}

}  // namespace

void register_asset_scheme(WebKitWebContext* context, GtkApp& app) {
  webkit_web_context_register_uri_scheme(context, kFrontendScheme, on_scheme_request, &app,
                                         nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kFrontendScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kFrontendScheme);
}

}  // namespace morvane::shell::gtk
