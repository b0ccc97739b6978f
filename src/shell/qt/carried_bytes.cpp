#include "shell/qt/carried_bytes.h"

#include <QByteArray>

namespace dorva::shell::qt {

Status unpack_carried_bytes(ordered_json& args) {
    auto it = args.find("audioData");
    if (it == args.end() || !it->is_object() || it->size() != 1) return Status::ok();
    auto text = it->find("base64");
    if (text == it->end() || !text->is_string()) return Status::ok();
    const std::string& encoded = text->get_ref<const std::string&>();
    auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromRawData(encoded.data(), qsizetype(encoded.size())),
                                                  QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return Status::fail("Invalid argument audioData: not base64");
    ordered_json::array_t bytes;
    bytes.reserve(std::size_t(decoded.decoded.size()));
    for (char c : decoded.decoded) bytes.emplace_back(static_cast<std::uint64_t>(static_cast<unsigned char>(c)));
    *it = std::move(bytes);
    return Status::ok();
}

}  // namespace dorva::shell::qt
