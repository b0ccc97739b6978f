#include "shell/qt/bridge_script.h"

#include <QFile>

namespace dorva::shell::qt {

namespace {
const char* kBridgeWrapper = R"JS(
(function () {
  if (window.__DORVALINT_BRIDGE__) return;
  var pending = new Map();
  var listeners = new Map();
  var queue = [];
  var backend = null;
  var nextId = 1;

  function send(id, command, args) {
    backend.invoke(id, command, JSON.stringify(args === undefined ? {} : args));
  }
  function invoke(command, args) {
    return new Promise(function (resolve, reject) {
      var id = String(nextId++);
      pending.set(id, { resolve: resolve, reject: reject });
      if (backend) send(id, command, args); else queue.push([id, command, args]);
    });
  }
  function listen(event, handler) {
    if (!listeners.has(event)) listeners.set(event, new Set());
    var entry = { handler: handler };
    listeners.get(event).add(entry);
    return function () { var set = listeners.get(event); if (set) set.delete(entry); };
  }
  function onReply(id, ok, payload) {
    var call = pending.get(id);
    if (!call) return;
    pending.delete(id);
    if (!ok) { call.reject(payload); return; }
    var value = null;
    try { value = JSON.parse(payload); } catch (e) { call.reject('Malformed reply: ' + e); return; }
    call.resolve(value);
  }
  function onEvent(name, payload) {
    var set = listeners.get(name);
    if (!set || set.size === 0) return;
    var value = null;
    try { value = JSON.parse(payload); } catch (e) { return; }
    Array.from(set).forEach(function (entry) {
      try { entry.handler(value); } catch (e) { console.error('Event handler for ' + name + ' failed', e); }
    });
  }
  function connect() {
    if (typeof qt === 'undefined' || !qt.webChannelTransport) { setTimeout(connect, 5); return; }
    new QWebChannel(qt.webChannelTransport, function (channel) {
      backend = channel.objects.dorvalint;
      backend.reply.connect(onReply);
      backend.event.connect(onEvent);
      queue.splice(0).forEach(function (call) { send(call[0], call[1], call[2]); });
    });
  }
  Object.defineProperty(window, '__DORVALINT_BRIDGE__', {
    value: Object.freeze({ invoke: invoke, listen: listen }),
    writable: false,
    configurable: false,
  });
  connect();
})();
)JS";
}  // namespace

QString bridge_script() {
    QFile channel(":/qtwebchannel/qwebchannel.js");
    QString source;
    if (channel.open(QIODevice::ReadOnly)) source = QString::fromUtf8(channel.readAll());
    return source + "\n" + QString::fromUtf8(kBridgeWrapper);
}

}  // namespace dorva::shell::qt
