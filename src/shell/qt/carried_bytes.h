#pragma once
// Recordings do not cross the web channel: as text, a 30 s recording is some
// 640 KB of base64 (or 1.8 MB as a list of byte values) that the channel
// carries in 60 ms or more. The page's bridge wrapper keeps the bytes of a
// call's byte keys as a parcel under the call's id and sends the call without
// them; the back end then takes the parcel out of the page as a script's
// result, which the web engine hands over as binary (some 7 ms for 30 s).
// The parcels waiting then are taken in one script, not one script each: the
// engine runs a page's scripts one after the other, and a flood of calls with
// bytes would otherwise keep every later call waiting for hundreds of them.
#include <QString>
#include <QStringList>
#include <QVariant>
#include <array>
#include <string_view>

#include "common/command.h"
#include "common/status.h"

namespace dorva::shell::qt {

// The argument keys whose bytes the wrapper carries in a parcel.
inline constexpr std::array<std::string_view, 1> kCarriedByteKeys{"audioData"};

// The bytes one take brings over at most (beyond its first parcel): the
// engine copies a script's result whole, so a burst of large recordings comes
// over in parts.
inline constexpr std::size_t kMaxTakenBytes = std::size_t(16) << 20;

// The carried bytes of a call, all keys together.
std::size_t carried_size(const ByteArguments& bytes);

// True for the call ids the wrapper makes (decimal digits, no leading zero):
// only such an id may enter the script that takes a parcel.
bool is_parcel_id(const QString& call_id);

// The page script that takes the parcels of the calls `call_ids` (ids
// `is_parcel_id` accepted), in their order, up to `max_bytes` in all but at
// least the first. Its result has a key for each call taken, holding its
// parcel (null when the page had none); the calls after those are left for
// another take. The wrapper forgets the parcels it hands over.
QString parcels_script(const QStringList& call_ids, std::size_t max_bytes);

// The parcel's bytes by key, from the script's result: an object whose byte
// keys hold binary values. Anything else there is not the wrapper's and is
// left out; a result that is no object (the page went away, or something took
// the parcel first) is an error. At most `max_bytes` in all.
Outcome<ByteArguments> parcel_bytes(const QVariant& parcel, std::size_t max_bytes);

}  // namespace dorva::shell::qt
