#include "shell/qt/carried_bytes.h"

#include <QByteArray>

namespace dorva::shell::qt {

namespace {
const std::string* carried_text(const ordered_json& value) {
    if (!value.is_object() || value.size() != 1) return nullptr;
    auto text = value.find("base64");
    if (text == value.end() || !text->is_string()) return nullptr;
    return &text->get_ref<const std::string&>();
}
}  // namespace

Status take_carried_bytes(ordered_json& args, ByteArguments& bytes) {
    for (std::string_view key : kCarriedByteKeys) {
        auto it = args.find(std::string(key));
        if (it == args.end()) continue;
        const std::string* encoded = carried_text(*it);
        if (!encoded) continue;
        auto decoded = QByteArray::fromBase64Encoding(
            QByteArray::fromRawData(encoded->data(), qsizetype(encoded->size())), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded) return Status::fail("Invalid argument " + std::string(key) + ": not base64");
        const auto* begin = reinterpret_cast<const std::uint8_t*>(decoded.decoded.constData());
        bytes.insert_or_assign(std::string(key), std::vector<std::uint8_t>(begin, begin + decoded.decoded.size()));
        args.erase(it);
    }
    return Status::ok();
}

}  // namespace dorva::shell::qt
