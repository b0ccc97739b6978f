/*
 * Finds the text caret by running a helper program and parsing two numbers from its output. Time
 * limit and exit status are judged before the output is looked at, and each failure comes back as
 * a text in the Outcome.
 */
#include "os/x11/x11_caret.h"

#include <filesystem>
#include <sstream>

#include "common/text.h"
#include "os/process/capture.h"

namespace dorva::os::x11 {

namespace {

std::filesystem::path helper_path() {
    std::error_code error;
    auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    // When the link cannot be read this is the bare name, which has no slash and is therefore
    // searched on PATH.
    return (error ? std::filesystem::path() : program.parent_path()) / "dorvalint-caret";
}

}  // namespace

Outcome<ScreenPoint> caret_from_accessibility_bus(std::chrono::milliseconds bound) {
    process::Spec spec;
    spec.argv = {helper_path().string()};
    spec.in = process::Stdio::Null;
    auto run = process::run_captured(std::move(spec), bound);
    if (!run) return Outcome<ScreenPoint>::fail("the caret helper could not be started: " + run.error());
    const process::Captured& answer = run.value();
    if (answer.timed_out) return Outcome<ScreenPoint>::fail("the accessibility bus did not answer in time");
    // The helper's own message is preferred; one that ends silently by signal 9 is reported as
    // "signal 9".
    if (!answer.status.success())
        return Outcome<ScreenPoint>::fail(std::string(trim(answer.err)).empty() ? answer.status.describe()
                                                                                : std::string(trim(answer.err)));
    std::istringstream words(answer.out);
    ScreenPoint point;
    if (!(words >> point.x >> point.y)) return Outcome<ScreenPoint>::fail("the caret helper gave no position");
    return Outcome<ScreenPoint>::ok(point);
}

}  // namespace dorva::os::x11
