#include "core/backend_transcription.h"

#include "core/page_scripts.h"
#include "core/stored_recording.h"
#include "fallback_fixture.h"

using namespace core_test;
using namespace dorva;

namespace {

struct BackendTranscription : FallbackTest {
    CommandTable table;
    void SetUp() override {
        FallbackTest::SetUp();
        core::add_stored_recording_commands(table);
    }
    CommandReply call(const std::string& name, json args = json::object()) {
        return dorva::testing::await_task(run_command_body(*table.find(name), {name, std::move(args), "main"}));
    }
    CommandReply execute(json args = json::object()) {
        return call("execute_backend_transcription_with_stored_audio", std::move(args));
    }
    static std::string success(const std::string& text) {
        return "Backend-only transcription completed successfully. Text injected: '" + text + "'";
    }
    // The notice handed to the page, read back from the script as a script engine would.
    std::optional<json> notice() const {
        auto scripts = shell.scripts();
        if (scripts.empty()) return std::nullopt;
        const std::string& script = scripts.back().second;
        const std::string call = "window.handleBackendTranscriptionComplete(";
        auto from = script.find(call);
        auto to = script.rfind(");");
        if (from == std::string::npos || to == std::string::npos) return std::nullopt;
        from += call.size();
        return parse_json(script.substr(from, to - from));
    }
};

}  // namespace

TEST_F(BackendTranscription, StoredRecordingIsPastedTheOperationClosedAndThePageTold) {
    open_operation();
    state::RECORDING = true;  // whatever the flags say, a completed run clears them
    state::POPUP_VISIBLE = true;
    add_popup("recording-popup");
    ASSERT_TRUE(call("store_recording_audio_data", {{"audioData", {26, 69, 223, 163}}}).ok);
    CommandReply reply = execute({{"modelName", "base"}, {"language", "en"}});
    ASSERT_TRUE(reply.ok) << reply.error;
    EXPECT_EQ(reply.value, success("hello from the stored recording"));
    EXPECT_EQ(desktop.clipboard(), "hello from the stored recording");
    EXPECT_EQ(desktop.pastes(), 1);
    EXPECT_FALSE(state::OPERATION_IN_PROGRESS);
    EXPECT_FALSE(state::RECORDING);
    EXPECT_FALSE(state::POPUP_VISIBLE);
    EXPECT_FALSE(stored());
    EXPECT_FALSE(shell.window_exists("recording-popup"));
    EXPECT_TRUE(logged("✅ Retrieved stored audio data (4 bytes)"));
    EXPECT_TRUE(logged("✅ Frontend notification sent successfully"));
    EXPECT_EQ(notice(),
              (json{{"success", true}, {"text", "hello from the stored recording"}, {"source", "backend_only"}}));
    // The transcript reaches the log only as its length.
    EXPECT_TRUE(logged("📝 Using transcribed text for injection: 31 characters"));
    EXPECT_EQ(log.all().find("hello from"), std::string::npos);
}

// The back end's own paste of a transcript goes the way every paste goes:
// without the control characters that would act as keys where it lands.
TEST_F(BackendTranscription, ATranscriptsControlCharactersAreNotPasted) {
    open_operation();
    transcription_answers(R"({"text": "note \u0003 touch FILE\r", "language": "en"})");
    ASSERT_TRUE(call("store_recording_audio_data", {{"audioData", {26, 69, 223, 163}}}).ok);
    CommandReply reply = execute({{"modelName", "base"}, {"language", "en"}});
    ASSERT_TRUE(reply.ok) << reply.error;
    EXPECT_EQ(desktop.clipboard(), "note  touch FILE\n");
    EXPECT_EQ(desktop.pastes(), 1);
    EXPECT_TRUE(
        logged("🧹 Left out 1 control character from the text to paste: they would act as keys where it is pasted"));
}

TEST_F(BackendTranscription, RefusalsLeaveTheStateAsItWas) {
    // Nothing stored, operation open.
    open_operation();
    CommandReply none = execute();
    EXPECT_FALSE(none.ok);
    EXPECT_EQ(none.error, "No audio data available for backend transcription");
    EXPECT_TRUE(state::OPERATION_IN_PROGRESS);

    // The page already completed the operation: its recording stays stored.
    store({1, 2});
    state::OPERATION_IN_PROGRESS = false;
    EXPECT_EQ(execute().value, "Frontend transcription already completed");
    EXPECT_TRUE(stored());

    // Cancelled while waiting for the lock: the flag is cleared.
    open_operation();
    state::TRANSCRIPTION_CANCELLED = true;
    EXPECT_EQ(execute().value, "Backend transcription cancelled");
    EXPECT_FALSE(state::TRANSCRIPTION_CANCELLED);
    EXPECT_TRUE(state::OPERATION_IN_PROGRESS);
    EXPECT_EQ(desktop.pastes(), 0);
    EXPECT_TRUE(shell.scripts().empty());
}

TEST_F(BackendTranscription, TheTextToPasteComesFromTheAnswerOrTheReplacement) {
    struct Case {
        std::string answer;
        std::optional<std::string> replacement;
        std::optional<std::string> pasted;  // none: nothing is pasted
    };
    const Case cases[] = {
        {R"({"text": "spoken words", "language": "en"})", std::nullopt, "spoken words"},
        {R"({"text": 5})", std::nullopt, R"({"text": 5})"},                // not a text: the raw answer
        {R"({"language": "en"})", std::nullopt, R"({"language": "en"})"},  // no text member
        {"plain words", std::nullopt, "plain words"},                      // not JSON
        {R"({"text": ""})", std::nullopt, std::nullopt},                   // empty transcript
        {R"({"text": ""})", "", ""},                                       // an empty replacement still wins
        {R"({"text": "spoken words"})", "typed instead", "typed instead"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        open_operation();
        store({7, 7});
        transcription_answers(c.answer);
        json args = json::object();
        if (c.replacement) args["textToInject"] = *c.replacement;
        const int pastes = desktop.pastes();
        clock.advance(2000ms);  // past the paste debounce of the previous case
        CommandReply reply = execute(args);
        ASSERT_TRUE(reply.ok) << reply.error;
        if (!c.pasted) {
            EXPECT_EQ(reply.value, "No text to inject - transcription was empty");
            EXPECT_EQ(desktop.pastes(), pastes);
            EXPECT_TRUE(state::OPERATION_IN_PROGRESS);
            EXPECT_TRUE(stored());
            continue;
        }
        EXPECT_EQ(reply.value, success(*c.pasted));
        EXPECT_EQ(desktop.pastes(), pastes + 1);
        EXPECT_EQ(desktop.clipboard(), *c.pasted);
        EXPECT_FALSE(state::OPERATION_IN_PROGRESS);
    }
    EXPECT_TRUE(logged("⚠️ No text field in transcription result, using raw result"));
    EXPECT_TRUE(logged("⚠️ Transcription result is not JSON, treating as plain text"));
    EXPECT_TRUE(logged("⚠️ No transcribed text available, skipping injection"));
    EXPECT_TRUE(logged("📝 Using provided text for injection: 0 characters"));
}

TEST_F(BackendTranscription, FailuresOfTheTranscriptionAndThePasteKeepTheRecording) {
    open_operation();
    store({1, 2, 3});
    transcription_answers("", 2, "no model");
    CommandReply failed = execute();
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(failed.error.rfind("Backend transcription failed: ", 0), 0u) << failed.error;
    EXPECT_NE(failed.error.find("no model"), std::string::npos);

    transcription_answers(R"({"text": "words"})");
    desktop.fail_paste("no keyboard");
    CommandReply not_pasted = execute();
    EXPECT_FALSE(not_pasted.ok);
    EXPECT_EQ(not_pasted.error, "Text injection failed: Failed to send paste keystroke");
    EXPECT_TRUE(state::OPERATION_IN_PROGRESS);
    EXPECT_TRUE(stored());
    EXPECT_TRUE(shell.scripts().empty());
}

TEST_F(BackendTranscription, APasteTheDebounceDropsIsPastedOnceTheDebounceHasPassed) {
    open_operation();
    store({1});
    // The page pasted something a moment ago.
    ASSERT_TRUE(desktop::paste_text("the page's paste"));
    const int pastes = desktop.pastes();
    CommandReply reply = execute();
    ASSERT_TRUE(reply.ok) << reply.error;
    EXPECT_EQ(reply.value, success("hello from the stored recording"));
    EXPECT_EQ(desktop.pastes(), pastes + 1);
    EXPECT_EQ(desktop.clipboard(), "hello from the stored recording");
    EXPECT_TRUE(logged("⏳ Paste debounced - pasting again in 1000 ms"));
    EXPECT_FALSE(state::OPERATION_IN_PROGRESS);
}

TEST_F(BackendTranscription, TheNoticeCarriesAnyTextUnchanged) {
    const std::string texts[] = {
        "it's",
        "say \"hi\"",
        "back\\slash",
        "two\nlines",
        "line\u2028separator and paragraph\u2029separator",
        "</script><script>alert(1)</script>'); alert(2); ('",
        "tab\there, nul-free control \x01",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        const std::string script = core::backend_completion_script(text);
        // Nothing but the JSON literal holds the text: no raw line break or separator inside the call.
        const auto call = script.find("handleBackendTranscriptionComplete(");
        const auto end = script.find(");\n", call);
        const std::string argument = script.substr(call, end - call);
        EXPECT_EQ(argument.find('\n'), std::string::npos);
        EXPECT_EQ(argument.find("\u2028"), std::string::npos);
        EXPECT_EQ(argument.find("\u2029"), std::string::npos);
        auto parsed = parse_json(argument.substr(std::string("handleBackendTranscriptionComplete(").size()));
        ASSERT_TRUE(parsed);
        EXPECT_EQ((*parsed)["text"], text);
    }
    // In the page, the notice follows a console line and a test for the function.
    const std::string script = core::backend_completion_script("x");
    EXPECT_NE(script.find("console.log('🔔 BACKEND NOTIFICATION: Backend transcription completed');"), std::string::npos);
    EXPECT_NE(script.find("if (window.handleBackendTranscriptionComplete) {"), std::string::npos);
    EXPECT_NE(script.find(R"({"success":true,"text":"x","source":"backend_only"})"), std::string::npos);
}

TEST_F(BackendTranscription, APageThatCannotBeToldDoesNotUndoThePaste) {
    open_operation();
    store({1});
    shell.set_page_ready("main", false);
    CommandReply reply = execute();
    EXPECT_EQ(reply.value, success("hello from the stored recording"));
    EXPECT_TRUE(log.has("⚠️ Frontend notification failed (WebView2 context may still be corrupted): "));

    // Without a main window nothing is sent and nothing logged.
    open_operation();
    store({1});
    ASSERT_TRUE(shell.destroy_window("main"));
    log.clear();
    clock.advance(2000ms);
    EXPECT_EQ(execute().value, success("hello from the stored recording"));
    EXPECT_FALSE(log.has("⚠️ Frontend notification failed"));
    EXPECT_FALSE(log.has("✅ Frontend notification sent successfully"));
}

TEST_F(BackendTranscription, TheLockWaitIsBounded) {
    open_operation();
    store({1});
    auto held = state::TRANSCRIPTION_MUTEX().try_lock();
    const auto saved = core::fallback_limits().transcription_lock_wait;
    core::fallback_limits().transcription_lock_wait = 100ms;
    CommandReply reply = execute();
    core::fallback_limits().transcription_lock_wait = saved;
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.error, "Backend transcription failed: the transcription lock was not free within 100 ms");
    EXPECT_TRUE(logged("⏱️ BACKEND TRANSCRIPTION MUTEX: Not free within 100 ms - giving up"));
    EXPECT_TRUE(stored());
}

TEST_F(BackendTranscription, StoreReplacesClearEmptiesAndAnEmptyRecordingCountsAsPresent) {
    ASSERT_TRUE(call("store_recording_audio_data", {{"audioData", {1, 2, 3}}}).ok);
    ASSERT_TRUE(call("store_recording_audio_data", {{"audioData", json::array()}}).ok);
    EXPECT_EQ(*state::STORED_AUDIO().lock(), std::vector<std::uint8_t>{});
    open_operation();
    EXPECT_EQ(execute().value, success("hello from the stored recording"));
    EXPECT_TRUE(logged("✅ Retrieved stored audio data (0 bytes)"));

    // A list that is not bytes is refused before the store is touched.
    store({9});
    for (const json& bad : {json::array({1, 256}), json::array({1, "2"}), json::array({-1})}) {
        EXPECT_FALSE(call("store_recording_audio_data", {{"audioData", bad}}).ok);
        EXPECT_EQ(*state::STORED_AUDIO().lock(), std::vector<std::uint8_t>{9});
    }
    EXPECT_FALSE(call("store_recording_audio_data").ok);
    CommandReply cleared = call("clear_stored_audio_data");
    EXPECT_TRUE(cleared.ok);
    EXPECT_TRUE(cleared.value.is_null());
    EXPECT_FALSE(stored());
}

TEST_F(BackendTranscription, ANewOperationStartsWithAnEmptyStore) {
    store({1, 2});
    core::drop_stored_audio_for_new_operation();
    EXPECT_FALSE(stored());
    EXPECT_TRUE(logged("🧹 Stored recording of the previous operation dropped"));
    log.clear();
    core::drop_stored_audio_for_new_operation();  // nothing stored: nothing said
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(BackendTranscription, OneRecordingIsPastedOnceByThePageOrByTheBackEnd) {
    // The page pasted while the back end transcribed: the back end leaves it there.
    open_operation();
    store({1, 2, 3});
    ASSERT_TRUE(state::claim_paste_for_page());
    CommandReply skipped = execute();
    ASSERT_TRUE(skipped.ok) << skipped.error;
    EXPECT_EQ(skipped.value, "Frontend transcription already completed");
    EXPECT_EQ(desktop.pastes(), 0);
    EXPECT_TRUE(state::OPERATION_IN_PROGRESS);  // the page's completion closes it
    EXPECT_TRUE(stored());
    state::close_operation_after_page();
    EXPECT_FALSE(state::OPERATION_IN_PROGRESS);

    // The back end pasted first: a page that comes to its paste later is refused.
    state::reset_operation_paste();
    open_operation();
    CommandReply pasted = execute();
    ASSERT_TRUE(pasted.ok) << pasted.error;
    EXPECT_EQ(desktop.pastes(), 1);
    EXPECT_FALSE(state::claim_paste_for_page());

    // A failed paste gives the recording back to the page.
    state::reset_operation_paste();
    open_operation();
    store({1, 2, 3});
    clock.advance(2000ms);
    desktop.fail_paste("no keyboard");
    CommandReply failed = execute();
    EXPECT_FALSE(failed.ok);
    EXPECT_TRUE(state::claim_paste_for_page());
}
