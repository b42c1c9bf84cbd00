// The GTK 3 and WebKitGTK shell: the running application, the page's script messages through
// the bridge, events to the page and the run itself. The window, the asset scheme, file drops and
// the automation build's session live in the gtk_*.cpp files beside it.

#include <fcntl.h>
#include <gio/gunixfdlist.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/fd_write.hpp"
#include "base/json_dump.hpp"
#include "platform/answer_channel/answer_channel.hpp"
#include "platform/shell/bridge.hpp"
#include "platform/shell/client_script.hpp"
#include "platform/shell/gtk_app.hpp"
#include "platform/shell/gtk_dialogs.hpp"
#include "platform/shell/shell.hpp"

namespace morvane::shell {

namespace gtk {

namespace {

// The application that runs, for emit_event, which has no handle to it. Set and read on the main
// thread only; every signal handler gets its application as user data instead.
GtkApp* g_running_app = nullptr;

// Returns `value` (taken over) to the page and drops the reply and its context.
void finish_reply(WebKitScriptMessageReply* reply, JSCContext* context, JSCValue* value) {
  webkit_script_message_reply_return_value(reply, value);
  g_object_unref(value);
  webkit_script_message_reply_unref(reply);
  g_object_unref(context);
}

// A large answer on its way through the channel, until the page's module acknowledges it.
struct ChannelSend {
  WebKitScriptMessageReply* reply;
  JSCContext* context;
  std::string ticket;
};

void on_channel_acknowledged(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<ChannelSend> sent(static_cast<ChannelSend*>(data));
  WebKitUserMessage* acknowledgement =
      webkit_web_view_send_message_to_page_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
  bool delivered = false;
  if (acknowledgement) {
    GVariant* parameters = webkit_user_message_get_parameters(acknowledgement);
    delivered = parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE_BOOLEAN) &&
                g_variant_get_boolean(parameters);
    g_object_unref(acknowledgement);
  }
  std::optional<std::string> text;
  if (g_running_app) text = g_running_app->answers.take(sent->ticket);
  JSCValue* value = nullptr;
  if (delivered) {
    value = ticket_value(sent->context, sent->ticket);
  } else if (text) {
    value = answer_value(sent->context, *text);
  } else {
    // Dropped meanwhile: the page it was for is gone.
    value = answer_value(sent->context,
                         answer_envelope(false, failure_json("The answer could not be delivered")));
  }
  text.reset();
  finish_reply(sent->reply, sent->context, value);
}

// Writes `text` into a sealed memory file and sends it to the page's module under a new ticket;
// the reply follows the module's acknowledgement. The text stays held until then, to be returned
// as it is should the channel fail.
void send_through_channel(GtkApp& app, WebKitScriptMessageReply* reply, JSCContext* context,
                          std::string text) {
  auto memory = answer_memory_file(text);
  if (!memory) {
    finish_reply(reply, context, answer_value(context, text));
    return;
  }
  std::string ticket = app.answers.hold(std::move(text));
  GUnixFDList* fds = g_unix_fd_list_new_from_array(&*memory, 1);  // takes the descriptor
  WebKitUserMessage* message = webkit_user_message_new_with_fd_list(
      kAnswerMessageName, g_variant_new("(s)", ticket.c_str()), fds);
  g_object_unref(fds);
  auto* sent = new ChannelSend{reply, context, std::move(ticket)};
  webkit_web_view_send_message_to_page(app.view, message, nullptr, on_channel_acknowledged, sent);
}

// One pending answer to the page. The first answer wins; an invocation dropped without an answer
// is failed rather than left hanging.
class PendingReply {
 public:
  PendingReply(WebKitScriptMessageReply* reply, JSCContext* context, std::string command)
      : reply_(webkit_script_message_reply_ref(reply)),
        context_(JSC_CONTEXT(g_object_ref(context))),
        command_(std::move(command)) {}

  ~PendingReply() {
    if (!answered_.exchange(true)) {
      send(
          answer_envelope(false, failure_json("Command " + command_ + " ended without an answer")));
    } else {
      release();
    }
  }

  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;

  void answer(bool ok, std::string json) {
    if (answered_.exchange(true)) return;
    send(answer_envelope(ok, std::move(json)));
  }

 private:
  // Hands the reply and context over to the main thread, which returns the answer and drops them.
  // A large answer goes through the answer channel when there is one; otherwise, or should the
  // channel fail, the text is returned as a string value, and goes as soon as the value holds its
  // copy.
  void send(std::string text) {
    WebKitScriptMessageReply* reply = std::exchange(reply_, nullptr);
    JSCContext* context = std::exchange(context_, nullptr);
    on_main_thread([reply, context, text = std::move(text)]() mutable {
      GtkApp* app = g_running_app;
      if (app && app->answer_channel && app->view && AnswerTickets::carries(text.size())) {
        send_through_channel(*app, reply, context, std::move(text));
        return;
      }
      JSCValue* value = answer_value(context, text);
      std::string().swap(text);
      finish_reply(reply, context, value);
    });
  }

  void release() {
    WebKitScriptMessageReply* reply = std::exchange(reply_, nullptr);
    JSCContext* context = std::exchange(context_, nullptr);
    if (!reply) return;
    on_main_thread([reply, context] {
      webkit_script_message_reply_unref(reply);
      g_object_unref(context);
    });
  }

  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
  std::string command_;
  std::atomic<bool> answered_{false};
};

Resolver make_resolver(const std::shared_ptr<PendingReply>& pending) {
  return [pending](bool ok, std::string json) { pending->answer(ok, std::move(json)); };
}

gboolean on_script_message(WebKitUserContentManager*, JSCValue* value,
                           WebKitScriptMessageReply* reply, gpointer user_data) {
  auto& app = *static_cast<GtkApp*>(user_data);
  try {
    std::string command = "(unknown)";
    std::shared_ptr<PendingReply> pending;
    if (!jsc_value_is_string(value)) {
      pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(value), command);
      pending->answer(false, failure_json("Malformed message: bridge messages are JSON text"));
      return TRUE;
    }
    GBytes* bytes = jsc_value_to_string_as_bytes(value);
    gsize size = 0;
    const char* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    auto message = parse_bridge_message(std::string_view(data ? data : "", size));
    g_bytes_unref(bytes);
    if (!message) {
      pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(value), command);
      pending->answer(false, failure_json(message.error()));
      return TRUE;
    }
    command = message->command;
    pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(value), command);
    if (!app.dispatcher) {
      pending->answer(false, failure_json("The application is not ready"));
      return TRUE;
    }
    app.dispatcher->dispatch(app.source_of_view(), std::move(message.value()),
                             make_resolver(pending));
  } catch (...) {
    // The pending reply, if any, fails the invocation when its last holder goes.
  }
  return TRUE;
}

}  // namespace

std::optional<int> answer_memory_file(std::string_view text) {
  const int fd = memfd_create("morvane-answer", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) return std::nullopt;
  const Status written =
      write_all(fd, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  if (!written ||
      fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) {
    close(fd);
    return std::nullopt;
  }
  return fd;
}

JSCValue* answer_value(JSCContext* context, std::string_view text) {
  // The value copies the text; the bytes object only lends it and is released here.
  GBytes* bytes = g_bytes_new_static(text.data(), text.size());
  JSCValue* value = jsc_value_new_string_from_bytes(context, bytes);
  g_bytes_unref(bytes);
  return value;
}

JSCValue* ticket_value(JSCContext* context, const std::string& ticket) {
  JSCValue* marker = jsc_value_new_object(context, nullptr, nullptr);
  JSCValue* name = jsc_value_new_string(context, ticket.c_str());
  jsc_value_object_set_property(marker, "ticket", name);
  g_object_unref(name);
  return marker;
}

void on_main_thread(std::function<void()> work) {
  auto* job = new std::function<void()>(std::move(work));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        try {
          (*static_cast<std::function<void()>*>(data))();
        } catch (...) {
        }
        return G_SOURCE_REMOVE;
      },
      job, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

void connect_bridge(WebKitUserContentManager* content, GtkApp& app) {
  g_signal_connect(
      content, (std::string("script-message-with-reply-received::") + kMessageHandlerName).c_str(),
      G_CALLBACK(on_script_message), &app);
  webkit_user_content_manager_register_script_message_handler_with_reply(
      content, kMessageHandlerName, nullptr);
}

void GtkApp::open_dialog(const nlohmann::json& options, Resolver resolve) {
  show_open_dialog(GTK_WINDOW(window), options, std::move(resolve));
}

void GtkApp::save_dialog(const nlohmann::json& options, Resolver resolve) {
  show_save_dialog(GTK_WINDOW(window), options, std::move(resolve));
}

void GtkApp::deliver_event(const std::string& event, const std::string& payload_json) {
  if (!view) return;
  const std::string script = "window.__MORVANE_IPC__&&window.__MORVANE_IPC__.deliver(" +
                             dump_json(nlohmann::json(event)) + "," +
                             dump_json(nlohmann::json(payload_json)) + ");";
  webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

Result<std::filesystem::path> GtkApp::resolve_resource(const std::string& relative) const {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || exe.empty()) return fail("Unable to determine the application's resource folder");
  return exe.parent_path() / "resources" / relative;
}

void GtkApp::emit(const std::string& event, const std::string& payload_json) {
  emit_event(event, payload_json);
}

CallSource GtkApp::source_of_view() const {
  CallSource source{window_label, CallContext::Remote};
  const char* uri = view ? webkit_web_view_get_uri(view) : nullptr;
  if (!uri) return source;
  const auto url = parse_url(uri);
  if (url && url->scheme == kFrontendScheme && url->host == std::string(kFrontendHost)) {
    source.context = CallContext::Local;
  }
  return source;
}

bool GtkApp::navigation_allowed(const std::string& uri) const {
  const auto url = parse_url(uri);
  if (!url) return false;
  for (const auto& plugin : plugins) {
    if (plugin.on_navigation && !plugin.on_navigation(*url)) return false;
  }
  return true;
}

namespace {

// A run that stops before its event loop: the window built so far no longer reaches the
// application, which is about to go.
std::optional<StartFailure> stop_before_loop(GtkApp& app, StartFailure failure) {
  g_running_app = nullptr;
  if (app.view) {
    g_signal_handlers_disconnect_by_data(webkit_web_view_get_user_content_manager(app.view), &app);
    g_signal_handlers_disconnect_by_data(app.view, &app);
  }
  if (app.window) g_signal_handlers_disconnect_by_data(app.window, &app);
  return failure;
}

}  // namespace

}  // namespace gtk

void emit_event(const std::string& event, const std::string& payload_json) {
  // The running application is looked up on the main thread, so an event sent while the
  // application stops is dropped rather than delivered to a window that is gone.
  gtk::on_main_thread([event, payload_json] {
    if (gtk::g_running_app && gtk::g_running_app->dispatcher) {
      gtk::g_running_app->dispatcher->emit(event, payload_json);
    }
  });
}

void close_application() {
  gtk::on_main_thread([] {
    if (gtk::g_running_app && gtk::g_running_app->window) {
      gtk_widget_destroy(gtk::g_running_app->window);
    }
  });
}

std::optional<StartFailure> Builder::run(AppConfig config) && {
  g_set_prgname(config.identity.package_name.c_str());
  g_set_application_name(config.identity.product_name.c_str());
  gtk::choose_web_painting();
  if (!gtk_init_check(nullptr, nullptr)) {
    return StartFailure{StartFailure::Kind::Start,
                        "cannot open the display (is DISPLAY or WAYLAND_DISPLAY set?)"};
  }

  auto app = std::make_unique<gtk::GtkApp>();
  app->config = std::move(config);
  app->plugins = std::move(plugins_);
  std::set<std::string> groups = {"event", "webview"};
  for (const auto& plugin : app->plugins) {
    for (const auto& group : plugin.command_groups) groups.insert(group);
  }
  gtk::g_running_app = app.get();

  app->context = gtk::create_web_context(*app);
  InvokeHandler handler = gtk::set_up_automation(*app, std::move(invoke_));
  app->dispatcher = std::make_unique<BridgeDispatcher>(app->config.allowed_commands, groups,
                                                       std::move(handler), *app);

  for (const auto& window : app->config.windows) {
    if (!window.create) continue;
    if (auto opened = gtk::open_window(*app, window); !opened) {
      return gtk::stop_before_loop(*app, {StartFailure::Kind::Setup, opened.error()});
    }
  }

  // The set-up hook runs before the event loop handles any bridge message.
  if (setup_) {
    if (auto status = setup_(*app); !status) {
      return gtk::stop_before_loop(*app, {StartFailure::Kind::Setup, status.error()});
    }
  }

  gtk_main();
  app->dispatcher.reset();
  gtk::g_running_app = nullptr;
  g_object_unref(app->context);
  return std::nullopt;
}

}  // namespace morvane::shell
