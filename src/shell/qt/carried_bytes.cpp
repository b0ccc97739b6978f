#include "shell/qt/carried_bytes.h"

#include <QByteArray>
#include <QVariantMap>

#include "shell/qt/call_arguments.h"

namespace dorva::shell::qt {

std::size_t carried_size(const ByteArguments& bytes) {
    std::size_t total = 0;
    for (const auto& [key, list] : bytes) total += list.size();
    return total;
}

bool is_parcel_id(const QString& call_id) {
    if (call_id.isEmpty() || call_id.size() > 16 || call_id.front() == u'0') return false;
    for (QChar c : call_id)
        if (c < u'0' || c > u'9') return false;
    return true;
}

QString parcels_script(const QStringList& call_ids, std::size_t max_bytes) {
    return "window.__DORVALINT_BRIDGE__.takeParcels(['" + call_ids.join("','") + "'], " + QString::number(max_bytes) +
           ")";
}

Outcome<ByteArguments> parcel_bytes(const QVariant& parcel, std::size_t max_bytes) {
    using Taken = Outcome<ByteArguments>;
    if (parcel.typeId() != QMetaType::QVariantMap)
        return Taken::fail("The call's recording could not be taken from the page");
    const QVariantMap map = parcel.toMap();
    ByteArguments bytes;
    std::size_t total = 0;
    for (std::string_view key : kCarriedByteKeys) {
        auto it = map.find(QString::fromUtf8(key.data(), qsizetype(key.size())));
        if (it == map.end() || it->typeId() != QMetaType::QByteArray) continue;
        const QByteArray data = it->toByteArray();
        total += std::size_t(data.size());
        if (total > max_bytes) return Taken::fail(too_large_error(total));
        const auto* begin = reinterpret_cast<const std::uint8_t*>(data.constData());
        bytes.emplace(std::string(key), std::vector<std::uint8_t>(begin, begin + data.size()));
    }
    return Taken::ok(std::move(bytes));
}

}  // namespace dorva::shell::qt
