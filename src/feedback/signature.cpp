/*
 * Computes a keyed SHA-256 digest in one OpenSSL call and writes it as text behind a fixed prefix.
 * The raw digest buffer is wiped before the text is returned.
 */
#include "feedback/signature.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <array>

namespace dorva::feedback {

std::string sign_feedback_body(std::string_view body, std::string_view secret) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> code{};
    unsigned int length = 0;
    // An empty key is valid (64 zero bytes); OpenSSL wants a non-null pointer for it.
    static const unsigned char kNoKey = 0;
    const void* key = secret.empty() ? static_cast<const void*>(&kNoKey) : secret.data();
    static const unsigned char kNoData = 0;
    const auto* data = body.empty() ? &kNoData : reinterpret_cast<const unsigned char*>(body.data());
    HMAC(EVP_sha256(), key, static_cast<int>(secret.size()), data, body.size(), code.data(), &length);
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out = "sha256=";
    // 7 characters of prefix plus two per digest byte: 7 + 2 * 32 = 71.
    out.reserve(7 + 2 * length);
    for (unsigned int i = 0; i < length; ++i) {
        // High half first, so the byte 0x0A becomes "0a" and keeps its leading zero.
        out += kDigits[code[i] >> 4];
        out += kDigits[code[i] & 0xF];
    }
    OPENSSL_cleanse(code.data(), code.size());
    return out;
}

}  // namespace dorva::feedback
