// The web process side of the answer channel: takes an answer's memory file, makes its text into
// a string of the page's own script world and hands it to the transport that the shell injected
// (`__MORVANE_IPC__.receive(ticket, text)`), then acknowledges the message. Only the studio's own
// page receives answers.

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <webkit2/webkit-web-extension.h>

#include <cstring>

#include "platform/answer_channel/answer_channel.hpp"
#include "platform/shell/url.hpp"

namespace {

using morvane::shell::kAnswerMessageName;
using morvane::shell::kFrontendOrigin;

bool own_page(WebKitWebPage* page) {
  const char* uri = webkit_web_page_get_uri(page);
  const std::size_t origin = std::strlen(kFrontendOrigin);
  return uri && std::strncmp(uri, kFrontendOrigin, origin) == 0 && uri[origin] == '/';
}

// Hands the text of `fd` to the page's transport; false when it could not.
bool deliver(WebKitWebPage* page, const char* ticket, int fd) {
  struct stat info {};
  if (fstat(fd, &info) != 0 || info.st_size <= 0) return false;
  const auto size = static_cast<std::size_t>(info.st_size);
  void* text = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  if (text == MAP_FAILED) return false;
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  WebKitFrame* frame = webkit_web_page_get_main_frame(page);
  G_GNUC_END_IGNORE_DEPRECATIONS
  JSCContext* context = webkit_frame_get_js_context(frame);
  // The string copies the text; the mapping goes as soon as it is made.
  GBytes* bytes = g_bytes_new_static(text, size);
  JSCValue* string = jsc_value_new_string_from_bytes(context, bytes);
  g_bytes_unref(bytes);
  munmap(text, size);
  bool delivered = false;
  JSCValue* transport = jsc_context_get_value(context, "__MORVANE_IPC__");
  if (jsc_value_is_object(transport)) {
    JSCValue* receive = jsc_value_object_get_property(transport, "receive");
    if (jsc_value_is_function(receive)) {
      JSCValue* name = jsc_value_new_string(context, ticket);
      JSCValue* result = jsc_value_function_call(receive, JSC_TYPE_VALUE, name, JSC_TYPE_VALUE,
                                                 string, G_TYPE_NONE);
      delivered = jsc_value_is_boolean(result) && jsc_value_to_boolean(result);
      g_object_unref(result);
      g_object_unref(name);
    }
    g_object_unref(receive);
  }
  g_object_unref(transport);
  g_object_unref(string);
  jsc_context_clear_exception(context);
  g_object_unref(context);
  return delivered;
}

gboolean on_message(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
  if (std::strcmp(webkit_user_message_get_name(message), kAnswerMessageName) != 0) return FALSE;
  bool delivered = false;
  GVariant* parameters = webkit_user_message_get_parameters(message);
  GUnixFDList* fds = webkit_user_message_get_fd_list(message);
  if (own_page(page) && parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(s)")) &&
      fds && g_unix_fd_list_get_length(fds) == 1) {
    const char* ticket = nullptr;
    g_variant_get(parameters, "(&s)", &ticket);
    const int fd = g_unix_fd_list_get(fds, 0, nullptr);
    if (fd >= 0) {
      delivered = deliver(page, ticket, fd);
      close(fd);
    }
  }
  webkit_user_message_send_reply(
      message, webkit_user_message_new(kAnswerMessageName, g_variant_new_boolean(delivered)));
  return TRUE;
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  g_signal_connect(page, "user-message-received", G_CALLBACK(on_message), nullptr);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
}
