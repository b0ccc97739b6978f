/*
 * Gives each test a fake shell and puts the process-wide desktop and state flags back to their
 * starting values, both before and after the test. Tests act through the fake and then examine its
 * calls, its emitted events and the captured log. A derived fixture that overrides the set-up must
 * run this one first, or its own changes would be reset.
 */
#pragma once
// A fake shell installed for one test, with the desktop state as at start.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "desktop/monitors.h"
#include "desktop/popup_creation.h"
#include "desktop/popup_registry.h"
#include "shell/fake_shell.h"
#include "state/state.h"
#include "support/log_capture.h"

namespace dorva::testing {

inline shell::Screen screen(const char* name, int x, int y, int width, int height, bool primary = false) {
    return {name, x, y, width, height, 1.0, primary};
}

struct DesktopTest : ::testing::Test {
    shell::FakeShell fake;
    LogCapture captured;

    void SetUp() override {
        reset();
        shell::install(&fake);
    }
    // The shell pointer is withdrawn here because the fake is a member and dies with the fixture.
    void TearDown() override {
        reset();
        shell::install(nullptr);
    }
    // Static and limited to globals: a test may call it between cases, but the fake's records and
    // the captured log stay and have to be cleared separately.
    static void reset() {
        desktop::LAST_MONITOR_COUNT = 0;
        desktop::AUTO_RESTART_ENABLED = true;
        desktop::RESTART_PENDING = false;
        desktop::RESTART_NOTIFICATION_SHOWN = false;
        desktop::POPUP_CREATION_LOCK = false;
        desktop::POPUP_CLEANUP_IN_PROGRESS = false;
        state::POPUP_VISIBLE = false;
        state::OPERATION_IN_PROGRESS = false;
        state::FALLBACK_TIMERS_CANCELLED = false;
        state::EXTENDED_RECORDING_MODE = false;
        desktop::clear_popup_registry();
        desktop::clear_monitor_cache();
        // A test's clock may capture its local variables by reference, so it must not stay
        // installed for the next test.
        desktop::set_monitor_clock(nullptr);
        desktop::set_fallback_timer_sleep(nullptr);
    }

    void add(const std::string& label) {
        shell::WindowSpec spec;
        spec.label = label;
        fake.add_window(spec);
    }
    // Compares whole lines, symbols included; part of a message does not match.
    bool logged(const std::string& line) const {
        auto lines = captured.out();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    // The lines that start with one of the prefixes, in order.
    std::vector<std::string> lines_with(std::initializer_list<const char*> prefixes) const {
        std::vector<std::string> found;
        for (const auto& line : captured.out())
            for (const char* p : prefixes)
                if (line.rfind(p, 0) == 0) {
                    found.push_back(line);
                    // Stops at the first matching prefix, so a line that fits two of them is
                    // listed once.
                    break;
                }
        return found;
    }
    std::vector<shell::FakeShell::Emitted> emitted(const std::string& name) const {
        std::vector<shell::FakeShell::Emitted> out;
        for (const auto& e : fake.emitted())
            if (e.event == name) out.push_back(e);
        return out;
    }
    int calls(const std::string& call) const {
        auto all = fake.calls();
        return static_cast<int>(std::count(all.begin(), all.end(), call));
    }
};

}  // namespace dorva::testing
