#include "platform/shell/client_script.hpp"

namespace morvane::shell {

const char* client_script() {
  return R"JS((function () {
  'use strict';
  if (window.__MORVANE_IPC__) return;
  var handler = window.webkit && window.webkit.messageHandlers &&
      window.webkit.messageHandlers.morvane;
  var receiver = null;
  // A large answer reaches the page beside its reply, through the shell's web process module,
  // and waits here under its ticket; the reply is then {ticket} and takes it.
  var arrived = Object.create(null);
  var ticketForm = /^[0-9a-f]{32}$/;
  var receive = function (ticket, text) {
    if (typeof ticket !== 'string' || !ticketForm.test(ticket) || typeof text !== 'string') {
      return false;
    }
    arrived[ticket] = text;
    return true;
  };
  var post = function (message) {
    if (typeof message !== 'string') {
      return Promise.reject('Bridge messages are JSON text');
    }
    if (!handler) return Promise.reject('The desktop bridge is not available.');
    return handler.postMessage(message).then(function (answer) {
      if (typeof answer === 'string') return answer;
      var ticket = answer && typeof answer === 'object' ? answer.ticket : undefined;
      if (typeof ticket !== 'string' || !ticketForm.test(ticket)) throw 'Malformed answer';
      var text = arrived[ticket];
      delete arrived[ticket];
      if (typeof text !== 'string') throw 'Malformed answer';
      return text;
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
      receive: receive,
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
}

}  // namespace morvane::shell
