/*
 * Builds the script that links a page to the program over the web channel. The wrapper keeps each
 * accepted call in a pending map under a fresh id, sends it once the channel object is there, or
 * queues it until then, and settles its promise when a reply with that id arrives. Recordings
 * leave the JSON text and wait in the parcels map until takeParcels() or the reply removes them.
 * bridge_script() puts Qt's channel client in front and fills in the limits, the startup notices
 * and the byte keys.
 */
#include "shell/qt/bridge_script.h"

#include <QFile>

#include "common/json.h"
#include "shell/qt/call_arguments.h"
#include "shell/qt/carried_bytes.h"
#include "shell/qt/waiting_calls.h"

namespace dorva::shell::qt {

namespace {
// The markers %1 to %4 are replaced by bridge_script(), so no other percent sign in the script may
// be followed directly by a digit; the space in "b % 1" keeps that expression intact. Two bounds
// apply to a call. Its text and recording together must not exceed %1, while only the text counts
// towards %4: 100 characters of text with a 2000-byte recording weigh 2100 against the first and
// add 100 to the unanswered total. onReply() takes the same 100 off, so a call without a reply
// keeps its share.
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
  // The web channel queues each call's whole text, in the page and in the
  // program, before the back end can weigh it: the texts of the calls not yet
  // answered are bounded here, as the back end bounds those waiting for it.
  var MAX_WAITING_BYTES = %4;
  var unanswered = 0;
  var STARTUP_NOTICES = Object.freeze(%2.map(Object.freeze));
  function send(call) {
    backend[call[3] ? 'invoke_carrying' : 'invoke'](call[0], call[1], call[2]);
  }
  // A recording (a Uint8Array, an ArrayBuffer or a list of values 0-255 under
  // a byte key) does not travel as text: it waits here as its call's parcel
  // until the back end takes it out of the page as binary. Any other value
  // goes as it is, for the command to judge.
  var BYTE_KEYS = %3;
  var parcels = new Map();
  function bytesOf(value) {
    if (value instanceof Uint8Array) return value;
    if (value instanceof ArrayBuffer) return new Uint8Array(value);
    if (!Array.isArray(value)) return null;
    var bytes = new Uint8Array(value.length);
    for (var i = 0; i < value.length; i++) {
      var b = value[i];
      if (typeof b !== 'number' || !(b >= 0 && b <= 255) || b % 1 !== 0) return null;
      bytes[i] = b;
    }
    return bytes;
  }
  // The arguments without their carried keys, and the parcel (null if none).
  function split(args) {
    if (!args || typeof args !== 'object' || Array.isArray(args)) return { args: args, parcel: null, size: 0 };
    var rest = {};
    var parcel = null;
    var size = 0;
    Object.keys(args).forEach(function (key) {
      var bytes = BYTE_KEYS.indexOf(key) >= 0 ? bytesOf(args[key]) : null;
      if (!bytes) { rest[key] = args[key]; return; }
      parcel = parcel || {};
      parcel[key] = bytes;
      size += bytes.length;
    });
    return parcel ? { args: rest, parcel: parcel, size: size } : { args: args, parcel: null, size: 0 };
  }
  // The back end takes the parcels of the calls `ids` in their order, up to
  // `maxBytes` in all but at least the first; the result holds each one taken
  // under its id (null when there was none), and the rest wait for another take.
  function takeParcels(ids, maxBytes) {
    var taken = Object.create(null);  // no setter of the page's on the way
    var total = 0;
    for (var i = 0; i < ids.length; i++) {
      var held = parcels.get(ids[i]);
      var size = held ? held.size : 0;
      if (i > 0 && total + size > maxBytes) break;
      total += size;
      parcels.delete(ids[i]);
      taken[ids[i]] = held ? held.bytes : null;
    }
    return taken;
  }
  function invoke(command, args) {
    return new Promise(function (resolve, reject) {
      var call = split(args === undefined ? {} : args);
      var text = JSON.stringify(call.args);
      var size = text.length + call.size;
      if (size > MAX_ARGUMENT_BYTES) {
        reject('Command arguments are too large: ' + size + ' bytes, at most ' + MAX_ARGUMENT_BYTES +
          ' are accepted');
        return;
      }
      if (unanswered + text.length > MAX_WAITING_BYTES) {
        reject('Command arguments are too large: ' + text.length + ' bytes while ' + unanswered +
          ' bytes of earlier calls wait to be decoded, at most ' + MAX_WAITING_BYTES + ' are taken at once');
        return;
      }
      unanswered += text.length;
      var id = String(nextId++);
      pending.set(id, { resolve: resolve, reject: reject, units: text.length });
      if (call.parcel) parcels.set(id, { bytes: call.parcel, size: call.size });
      var message = [id, command, text, call.parcel !== null];
      if (backend) send(message); else queue.push(message);
    });
  }
  function listen(event, handler) {
    if (!listeners.has(event)) listeners.set(event, new Set());
    var entry = { handler: handler };
    listeners.get(event).add(entry);
    return function () { var set = listeners.get(event); if (set) set.delete(entry); };
  }
  function onReply(id, ok, payload) {
    parcels.delete(id);
    var call = pending.get(id);
    if (!call) return;
    pending.delete(id);
    unanswered -= call.units;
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
      queue.splice(0).forEach(send);
    });
  }
  Object.defineProperty(window, '__DORVALINT_BRIDGE__', {
    value: Object.freeze({
      invoke: invoke,
      listen: listen,
      takeParcels: takeParcels,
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
    // If the resource cannot be opened, source stays empty and the wrapper is returned without the
    // channel client.
    if (channel.open(QIODevice::ReadOnly)) source = QString::fromUtf8(channel.readAll());
    // Starts as an array rather than null, so that with no notices the page gets [] and the
    // wrapper's map call on it still works.
    ordered_json list = ordered_json::array();
    // Each notice becomes an object with message and type, which the wrapper freezes along with
    // the list.
    for (const StartupNotice& n : notices) list.push_back({{"message", n.message}, {"type", n.type}});
    ordered_json byte_keys = ordered_json::array();
    // The page splits calls by the key list of the C++ side, so the names are kept in one place.
    for (std::string_view key : kCarriedByteKeys) byte_keys.push_back(key);
    // The channel client comes first, since the wrapper calls connect() as it runs and that needs
    // QWebChannel. All four values go into one arg() call, which replaces the markers in a single
    // pass: a notice whose text contains "%1" is left as written, whereas chained calls would
    // substitute into it.
    return source + "\n" +
           QString::fromUtf8(kBridgeWrapper)
               .arg(QString::number(kMaxCallArgumentBytes), QString::fromStdString(to_json_text(list)),
                    QString::fromStdString(to_json_text(byte_keys)), QString::number(kMaxWaitingCallBytes));
}

}  // namespace dorva::shell::qt
