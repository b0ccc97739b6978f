// A broken store lock stays broken for the rest of the process, so these
// cases run in a program of their own.
#include "core/stored_recording.h"

#include "fallback_fixture.h"

using namespace core_test;
using namespace dorva;

// Storing, clearing and transcribing each meet the same broken lock and answer with an error of
// their own wording instead of throwing.
TEST_F(FallbackTest, ABrokenStoreLockIsReportedByEveryUser) {
    CommandTable table;
    core::add_stored_recording_commands(table);
    auto call = [&](const std::string& name, json args = json::object()) {
        return dorva::testing::await_task(run_command_body(*table.find(name), {name, std::move(args), "main"}));
    };
    // Marks the lock as broken directly, with no task having to fail while holding it.
    state::STORED_AUDIO().mark_poisoned();
    EXPECT_EQ(call("store_recording_audio_data", {{"audioData", {1}}}).error,
              "Failed to store audio data: poisoned lock: another task failed inside");
    EXPECT_EQ(call("clear_stored_audio_data").error,
              "Failed to clear stored audio data: poisoned lock: another task failed inside");
    // Opened so that the last check means something: the failed transcription leaves the operation
    // open, and closing it is left to others.
    open_operation();
    EXPECT_EQ(call("execute_backend_transcription_with_stored_audio").error,
              "Failed to access stored audio data: poisoned lock: another task failed inside");
    EXPECT_TRUE(logged("❌ Failed to access stored audio data: poisoned lock: another task failed inside"));
    EXPECT_TRUE(state::OPERATION_IN_PROGRESS);
}
