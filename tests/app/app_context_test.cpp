/*
 * Checks what build_app_context hands to the program: the main window with its identity and icon,
 * the rules for which window may call which operation, and the embedded page assets. Each test
 * builds a context of its own, so the tests share nothing and can run in any order.
 */
#include <gtest/gtest.h>

#include <brotli/decode.h>

#include "app/app_context.h"

using namespace dorva;

TEST(AppContext, MainWindowAndIdentity) {
    auto context = app::build_app_context();
    EXPECT_EQ(context.product_name, "Dorvalint");
    EXPECT_EQ(context.version, "1.0.13");
    EXPECT_EQ(context.identifier, "com.quillbank-works.dorvalint");
    ASSERT_EQ(context.windows.size(), 1u);
    const auto& main = context.windows[0];
    EXPECT_EQ(main.label, "main");
    EXPECT_EQ(main.page, "index.html");
    EXPECT_EQ(main.title, "Dorvalint - Smart Voice to Action");
    EXPECT_EQ(main.width, 1200);
    EXPECT_EQ(main.height, 800);
    EXPECT_EQ(main.min_width, 800);
    EXPECT_EQ(main.min_height, 600);
    EXPECT_FALSE(context.global_script_object);
    EXPECT_EQ(context.icon.width, 256);
    // Four bytes a pixel: 256 * 256 * 4 = 262144.
    EXPECT_EQ(context.icon.rgba.size(), 262144u);
}

TEST(AppContext, CapabilityCoversExactlyTheMainAndFirstPopupWindows) {
    auto context = app::build_app_context();
    struct Case {
        const char* window;
        const char* group;
        const char* op;
        bool allowed;
    };
    // The refused rows each miss by one thing: a per-monitor label that merely begins with an
    // allowed one, a capital letter in "Main", an operation outside those granted in an allowed
    // group, and a group that is not granted.
    const Case cases[] = {
        {"main", "fs", "write_text_file", true},
        {"recording-popup", "window", "set_position", true},
        {"recording-popup", "dialog", "save", true},
        {"recording-popup-monitor-1", "window", "show", false},
        {"recording-popup-monitor-1", "event", "listen", false},
        {"Main", "fs", "exists", false},
        {"main", "fs", "remove", false},
        {"main", "shell", "open", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(context.allows(c.window, c.group, c.op), c.allowed) << c.window << " " << c.op;
    EXPECT_TRUE(context.has_capability("recording-popup"));
    EXPECT_FALSE(context.has_capability("recording-popup-monitor-2"));
}

TEST(AppContext, EmbeddedAssetsDecompressToTheirServedSize) {
    auto context = app::build_app_context();
    // Fatal, because the loop below dereferences the pointer.
    ASSERT_NE(context.assets, nullptr);
    ASSERT_TRUE(context.assets->count("/index.html"));
    bool has_script = false;
    for (const auto& [key, asset] : *context.assets) {
        ASSERT_EQ(key[0], '/');
        std::string out(asset.served_size, '\0');
        // Brotli takes the buffer's capacity here and writes back the decoded length. An asset
        // longer than its served size fails the call; a shorter one is caught by the size
        // comparison after it.
        size_t size = out.size();
        ASSERT_EQ(BrotliDecoderDecompress(asset.size, asset.data, &size, reinterpret_cast<uint8_t*>(out.data())),
                  BROTLI_DECODER_RESULT_SUCCESS)
            << key;
        EXPECT_EQ(size, asset.served_size) << key;
        if (key.rfind("/assets/", 0) == 0 && key.ends_with(".js")) has_script = true;
        if (key == "/index.html") {
            EXPECT_NE(out.find("<div id=\"root\"></div>"), std::string::npos);
        }
    }
    EXPECT_TRUE(has_script);
    // The digest's 32 bytes make eleven groups of three, the last one padded, at four characters
    // each.
    EXPECT_EQ(context.script_hash.size(), 44u);  // base64 of a SHA-256 digest
}
