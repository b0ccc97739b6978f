#include <algorithm>
#include <cmath>

#include "app/app_context.h"

namespace dorva::app {

namespace {

// Coverage of a rounded rectangle at a pixel centre, with a one-pixel soft edge.
float rounded_rect(float x, float y, float left, float top, float right, float bottom, float radius) {
    float cx = std::clamp(x, left + radius, right - radius);
    float cy = std::clamp(y, top + radius, bottom - radius);
    float d = std::hypot(x - cx, y - cy) - radius;
    return std::clamp(0.5f - d, 0.0f, 1.0f);
}

float ring_arc(float x, float y, float cx, float cy, float r, float width) {
    if (y < cy) return 0.0f;  // the lower half only: the microphone's stand
    float d = std::fabs(std::hypot(x - cx, y - cy) - r) - width / 2;
    return std::clamp(0.5f - d, 0.0f, 1.0f);
}

}  // namespace

shell::AppIcon make_app_icon() {
    constexpr int kSize = 256;
    shell::AppIcon icon;
    icon.width = kSize;
    icon.height = kSize;
    icon.rgba.resize(kSize * kSize * 4);
    for (int py = 0; py < kSize; ++py) {
        for (int px = 0; px < kSize; ++px) {
            float x = px + 0.5f, y = py + 0.5f;
            float tile = rounded_rect(x, y, 8, 8, 248, 248, 56);
            float mic = std::max({rounded_rect(x, y, 100, 40, 156, 150, 28), ring_arc(x, y, 128, 118, 60, 14),
                                  rounded_rect(x, y, 121, 176, 135, 212, 3), rounded_rect(x, y, 92, 204, 164, 218, 7)});
            // Blue tile (#3b82f6) with a white microphone.
            float r = 0x3b + (255 - 0x3b) * mic, g = 0x82 + (255 - 0x82) * mic, b = 0xf6 + (255 - 0xf6) * mic;
            std::uint8_t* p = &icon.rgba[(py * kSize + px) * 4];
            p[0] = std::uint8_t(r);
            p[1] = std::uint8_t(g);
            p[2] = std::uint8_t(b);
            p[3] = std::uint8_t(255 * tile);
        }
    }
    return icon;
}

}  // namespace dorva::app
