#pragma once
// A fake desktop layer installed for one test, and the paste's clock at a
// moment far after every earlier test's pastes.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>

#include "desktop/paste.h"
#include "os/fake_desktop_os.h"
#include "support/log_capture.h"

namespace dorva::testing {

class FakeDesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        os::install_desktop(&fake);
        fake.set_foreground_window(os::ForegroundWindow{"notes.txt - Editor", "Gedit"});
        start_ms += 10'000'000;
        now_ms.store(start_ms);
        desktop::set_paste_clock([this] { return now_ms.load(); });
    }
    void TearDown() override {
        desktop::set_paste_clock(nullptr);
        os::install_desktop(nullptr);
    }
    void advance(std::uint64_t ms) { now_ms += ms; }

    os::FakeDesktopOs fake;
    LogCapture log;
    std::atomic<std::uint64_t> now_ms{0};
    static inline std::uint64_t start_ms = 1'700'000'000'000;
};

}  // namespace dorva::testing
