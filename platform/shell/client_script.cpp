#include "platform/shell/client_script.hpp"

namespace morvane::shell {

const char* client_script() {
  return R"JS((function () {
  'use strict';
  if (window.__MORVANE_IPC__) return;
  var handler = window.webkit && window.webkit.messageHandlers &&
      window.webkit.messageHandlers.morvane;
  var receiver = null;
  var post = function (message) {
    if (typeof message !== 'string') {
      return Promise.reject('Bridge messages are JSON text');
    }
    if (!handler) return Promise.reject('The desktop bridge is not available.');
    return handler.postMessage(message).then(function (answer) {
      if (typeof answer !== 'string') throw 'Malformed answer';
      return answer;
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
}

}  // namespace morvane::shell
