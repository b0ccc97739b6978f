#include "shell/qt/bridge_script.h"

#include <QFile>

#include "common/json.h"
#include "shell/qt/call_arguments.h"
#include "shell/qt/carried_bytes.h"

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

  // The back end refuses larger calls: one that is surely too large is not sent at all.
  var MAX_ARGUMENT_BYTES = %1;
  var STARTUP_NOTICES = Object.freeze(%2.map(Object.freeze));
  function send(id, command, text) {
    backend.invoke(id, command, text);
  }
  // A recording's bytes (a list of values 0-255 under a byte key) travel as
  // base64 text, which the back end hands the command as bytes; any other
  // value goes as it is, for the command to judge.
  var BYTE_KEYS = %3;
  function isByteList(value) {
    if (!Array.isArray(value)) return false;
    for (var i = 0; i < value.length; i++) {
      var b = value[i];
      if (typeof b !== 'number' || !(b >= 0 && b <= 255) || b % 1 !== 0) return false;
    }
    return true;
  }
  function base64Of(list) {
    var binary = '';
    for (var i = 0; i < list.length; i += 0x8000) binary += String.fromCharCode.apply(null, list.slice(i, i + 0x8000));
    return btoa(binary);
  }
  function carried(args) {
    if (!args || typeof args !== 'object') return args;
    var keys = BYTE_KEYS.filter(function (key) { return isByteList(args[key]); });
    if (keys.length === 0) return args;
    var copy = {};
    Object.keys(args).forEach(function (key) {
      copy[key] = keys.indexOf(key) >= 0 ? { base64: base64Of(args[key]) } : args[key];
    });
    return copy;
  }
  function invoke(command, args) {
    return new Promise(function (resolve, reject) {
      var text = JSON.stringify(args === undefined ? {} : carried(args));
      if (text.length > MAX_ARGUMENT_BYTES) {
        reject('Command arguments are too large: ' + text.length + ' bytes, at most ' + MAX_ARGUMENT_BYTES +
          ' are accepted');
        return;
      }
      var id = String(nextId++);
      pending.set(id, { resolve: resolve, reject: reject });
      if (backend) send(id, command, text); else queue.push([id, command, text]);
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
    value: Object.freeze({
      invoke: invoke,
      listen: listen,
      startupNotices: function () { return STARTUP_NOTICES; },
    }),
    writable: false,
    configurable: false,
  });
  connect();
})();
)JS";
}  // namespace

QString bridge_script(const std::vector<StartupNotice>& notices) {
    QFile channel(":/qtwebchannel/qwebchannel.js");
    QString source;
    if (channel.open(QIODevice::ReadOnly)) source = QString::fromUtf8(channel.readAll());
    ordered_json list = ordered_json::array();
    for (const StartupNotice& n : notices) list.push_back({{"message", n.message}, {"type", n.type}});
    ordered_json byte_keys = ordered_json::array();
    for (std::string_view key : kCarriedByteKeys) byte_keys.push_back(key);
    return source + "\n" +
           QString::fromUtf8(kBridgeWrapper)
               .arg(QString::number(kMaxCallArgumentBytes), QString::fromStdString(to_json_text(list)),
                    QString::fromStdString(to_json_text(byte_keys)));
}

}  // namespace dorva::shell::qt
