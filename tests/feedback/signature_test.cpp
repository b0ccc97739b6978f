// The webhook signature against the RFC 4231 HMAC-SHA-256 vectors.
#include <gtest/gtest.h>
#include <openssl/sha.h>

#include "feedback/signature.h"

namespace dorva::feedback {
namespace {

std::string bytes(std::size_t n, unsigned char value) { return std::string(n, char(value)); }

std::string sha256(const std::string& data) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest);
    return std::string(reinterpret_cast<const char*>(digest), sizeof digest);
}

TEST(WebhookSignature, Rfc4231Vectors) {
    struct Case {
        const char* name;
        std::string key;
        std::string data;
        std::string hex;  // full code, or its first 32 digits for the truncated case 5
    };
    const std::string key131 = bytes(131, 0xaa);
    const Case cases[] = {
        {"1", bytes(20, 0x0b), "Hi There", "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {"2", "Jefe", "what do ya want for nothing?", "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {"3", bytes(20, 0xaa), bytes(50, 0xdd), "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
        {"4",
         std::string(
             "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19", 25),
         bytes(50, 0xcd), "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
        {"5", bytes(20, 0x0c), "Test With Truncation", "a3b6167473100ee06e0c796c2955552b"},
        {"6", key131, "Test Using Larger Than Block-Size Key - Hash Key First",
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
        {"7", key131,
         "This is a test using a larger than block-size key and a larger than block-size data. The key needs to be "
         "hashed before being used by the HMAC algorithm.",
         "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
    };
    for (const auto& c : cases) {
        std::string result = sign_feedback_body(c.data, c.key);
        ASSERT_EQ(result.size(), 71u) << c.name;
        EXPECT_EQ(result.substr(0, 7 + c.hex.size()), "sha256=" + c.hex) << "RFC 4231 case " << c.name;
    }
}

TEST(WebhookSignature, EdgeKeysAndBodies) {
    // Known HMAC-SHA256 values of the empty key over the empty message.
    EXPECT_EQ(sign_feedback_body("", ""), "sha256=b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad");
    // A 64-byte key is used directly; a 65-byte one is first replaced by its
    // SHA-256 digest, which then pads like any short key.
    const std::string k64 = bytes(64, 'k'), k65 = bytes(65, 'k');
    EXPECT_EQ(sign_feedback_body("body", k64), "sha256=2e213d30b446410b3c21ed0982394dd2add15ccc4da5abab1cac32e7fd6eb01f");
    EXPECT_EQ(sign_feedback_body("body", k65), "sha256=2da24f5c5e8c4884fbeebd56a313b1578530a805d626213a9338445723ad28f6");
    EXPECT_EQ(sign_feedback_body("body", k65), sign_feedback_body("body", sha256(k65)));
    EXPECT_NE(sign_feedback_body("body", k64), sign_feedback_body("body", sha256(k64)));
    // Trailing zero bytes are the key block's own padding: a short key and the
    // same key with zeros up to 64 bytes sign alike.
    EXPECT_EQ(sign_feedback_body("body", "key"), sign_feedback_body("body", "key" + bytes(61, 0)));
    // Look-alike texts with different bytes: precomposed vs combining accent.
    EXPECT_NE(sign_feedback_body("caf\xC3\xA9", "s"), sign_feedback_body("cafe\xCC\x81", "s"));
    EXPECT_NE(sign_feedback_body("b", "caf\xC3\xA9"), sign_feedback_body("b", "cafe\xCC\x81"));
    for (const std::string& result : {sign_feedback_body("", "x"), sign_feedback_body(bytes(5000, 'z'), "")}) {
        EXPECT_EQ(result.rfind("sha256=", 0), 0u);
        EXPECT_EQ(result.find_first_not_of("0123456789abcdef", 7), std::string::npos) << result;
    }
}

}  // namespace
}  // namespace dorva::feedback
