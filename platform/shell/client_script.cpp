#include "platform/shell/client_script.hpp"

#include <string>
#include <string_view>

#include "platform/shell/answer_tickets.hpp"

namespace morvane::shell {

namespace {

std::string make_client_script() {
  std::string script = R"JS((function () {
  'use strict';
  if (window.__MORVANE_IPC__) return;
  var handler = window.webkit && window.webkit.messageHandlers &&
      window.webkit.messageHandlers.morvane;
  var receiver = null;
  // A large answer comes as {ticket}: its text waits in the shell, once, under the ticket on the
  // page's own origin. Taken now, so that no later script can stand in for them.
  var fetchOnce = window.fetch.bind(window);
  var textOf = Response.prototype.text;
  var ticketForm = /^[0-9a-f]{32}$/;
  var fetchAnswer = function (ticket) {
    return fetchOnce(ANSWER_PATH + ticket, { cache: 'no-store' }).then(function (response) {
      if (!response.ok) throw 'The answer could not be read';
      return textOf.call(response);
    }, function () {
      throw 'The answer could not be read';
    });
  };
  var post = function (message) {
    if (typeof message !== 'string') {
      return Promise.reject('Bridge messages are JSON text');
    }
    if (!handler) return Promise.reject('The desktop bridge is not available.');
    return handler.postMessage(message).then(function (answer) {
      if (typeof answer === 'string') return answer;
      if (answer && typeof answer === 'object' && typeof answer.ticket === 'string' &&
          ticketForm.test(answer.ticket)) {
        return fetchAnswer(answer.ticket);
      }
      throw 'Malformed answer';
    });
  };
  Object.defineProperty(window, '__MORVANE_IPC__', {
    value: Object.freeze({
      post: post,
      setEventReceiver: function (fn) {
        receiver = typeof fn === 'function' ? fn : null;
      },
      deliver: function (event, payload) {
        if (receiver) receiver(event, payload);
      },
    }),
    writable: false,
    configurable: false,
    enumerable: false,
  });
  // A file dropped on the page is reported through the drop event; the web view itself must
  // never open it.
  var stop = function (e) { e.preventDefault(); };
  document.addEventListener('dragover', stop, true);
  document.addEventListener('drop', stop, true);
})();
)JS";
  static constexpr std::string_view kName = "ANSWER_PATH";
  std::string path = "'";
  path.append(kAnswerPathPrefix).push_back('\'');
  script.replace(script.find(kName), kName.size(), path);
  return script;
}

}  // namespace

const char* client_script() {
  static const std::string script = make_client_script();
  return script.c_str();
}

}  // namespace morvane::shell
