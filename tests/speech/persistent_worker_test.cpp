// The persistent worker and the transcription and preload commands, against a
// fake runtime: Debian's python3 running our real embedded worker script with
// a stand-in faster_whisper package.
#include <gtest/gtest.h>
#include <signal.h>

#include <thread>

#include "common/command_args.h"
#include "state/state.h"
#include "fake_faster_whisper.h"
#include "speech/persistent_worker.h"
#include "speech/time_limits.h"
#include "speech_test_support.h"
#include "support/eventually.h"

using namespace speech_test;
using namespace std::chrono_literals;
using dorva::json;
namespace speech = dorva::speech;

namespace {

class PersistentWorker : public ::testing::Test {
protected:
    // Runs once, before the first test. The tests here do not rewrite the interpreter or the
    // package, but what one leaves in the folder, such as stalled-once, is still there for the
    // next.
    static void SetUpTestSuite() {
        runtime_dir = new ScratchDir("speech-worker");
        make_fake_interpreter(runtime_dir->path);
        write_fake_faster_whisper(runtime_dir->path, kFakeFasterWhisper);
    }
    void SetUp() override {
        // Set for each test because ARuntimeWithoutThePackageFailsTheHandshake points the shell at
        // other folders.
        SpeechEnvironment::get().shell().set_resource_dir(runtime_dir->path);
        speech::time_limits().worker_ready = 10s;
        speech::time_limits().worker_answer_base = 10s;
        // The bound on an answer is the base plus this factor times the length of the recording in
        // seconds. With these values a recording of 2 s may take 10 + 3 x 2 = 16 s.
        speech::time_limits().worker_answer_per_audio_second = 3.0;
        // Takes the place of that sum when the worker reports no length.
        speech::time_limits().worker_answer_unknown_length = 10s;
        SpeechEnvironment::get().take_log();
    }
    void TearDown() override {
        // Returns false when no worker is running, which is normal after tests that end with an
        // empty slot, so the result is not checked.
        speech::stop_persistent_service();
        EXPECT_EQ(leftover_temp_files(), std::vector<std::string>{}) << "temporary audio is always removed";
    }

    // The fake's record of what reached WhisperModel and transcribe.
    static json record_of(const dorva::CommandReply& reply) {
        EXPECT_TRUE(reply.ok) << reply.error;
        auto line = dorva::parse_json(reply.value.get<std::string>());
        EXPECT_TRUE(line) << reply.value;
        auto record = dorva::parse_json((*line)["text"].get<std::string>());
        EXPECT_TRUE(record) << (*line)["text"];
        return *record;
    }

    // Model and language are json values so that a test can pass null as well as a text. The
    // default audio of three bytes keeps the length-dependent part of the bound close to zero.
    static dorva::CommandReply transcribe(json model, json language, std::vector<int> audio = {1, 2, 3}) {
        return run_command("transcribe_audio_persistent",
                           {{"audioData", audio}, {"modelName", model}, {"language", language}});
    }

    // Static because SetUpTestSuite fills it before any fixture object exists.
    static inline ScratchDir* runtime_dir = nullptr;
};

TEST_F(PersistentWorker, AnswersWithTheResultLineAndReusesTheWorker) {
    auto first = transcribe(nullptr, nullptr, std::vector<int>(1000, 7));
    ASSERT_TRUE(first.ok) << first.error;
    auto line = *dorva::parse_json(first.value.get<std::string>());
    // The line as the worker's JSON encoder wrote it: keys in order, text stripped.
    std::vector<std::string> keys;
    // ordered_json keeps the keys in the order they were written, which the check of the key order
    // depends on.
    auto ordered = dorva::ordered_json::parse(first.value.get<std::string>());
    for (auto& [key, value] : ordered.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"text", "language", "language_probability", "segments"}));
    EXPECT_EQ(line["language"], "en");
    EXPECT_EQ(line["language_probability"], 0.75);
    EXPECT_EQ(line["segments"][0]["start"], 0.0);
    EXPECT_EQ(line["segments"][0]["end"], 1.5);
    auto record = record_of(first);
    EXPECT_EQ(record["model"], "base") << "a null model name means base";
    EXPECT_EQ(record["language"], nullptr) << "a null language is sent as auto: automatic detection";
    EXPECT_EQ(record["device"], "cpu");
    EXPECT_EQ(record["compute_type"], "int8");
    EXPECT_EQ(record["beam_size"], 5);
    EXPECT_EQ(record["best_of"], 5);
    EXPECT_EQ(record["temperature"], 0.0);
    EXPECT_EQ(record["audio_bytes"], 1000) << "the file holds exactly the audio bytes while the worker reads it";

    auto pid = speech::persistent_worker_pid();
    ASSERT_TRUE(pid);
    // The worker was started by a request with a null model, so its reuse here also shows that
    // null and base count as the same model.
    auto second = transcribe("base", "de");
    EXPECT_EQ(record_of(second)["language"], "de");
    EXPECT_EQ(record_of(second)["pid"], *pid) << "the second request reuses the worker";
    EXPECT_TRUE(SpeechEnvironment::get().log_contains(
        "🔍 SERVICE CHECK: healthy=true, model_matches=true (current: 'base', requested: 'base')"));
    EXPECT_TRUE(SpeechEnvironment::get().log_contains("✅ Persistent transcription completed"));
}

// There is one worker at a time, bound to the model it was started with. Names are compared
// exactly, so Base after base means stopping one process and starting another.
TEST_F(PersistentWorker, AnotherModelNameReplacesTheWorkerAndCaseMatters) {
    auto base = record_of(transcribe("base", "en"));
    auto upper = record_of(transcribe("Base", "en"));
    EXPECT_EQ(upper["model"], "Base");
    EXPECT_NE(upper["pid"], base["pid"]);
    EXPECT_FALSE(process_alive(base["pid"].get<int>())) << "the old worker is killed and reaped";
    EXPECT_TRUE(SpeechEnvironment::get().log_contains("🔄 Stopped old persistent service"));
}

TEST_F(PersistentWorker, ModelNamesReachTheModelIntact) {
    // The last name has 128 characters, the longest that is accepted. The test below shows 129
    // being refused.
    for (std::string name : {std::string("small.en"), std::string("large-v3"),
                             std::string("Systran/faster-distil-whisper_small.en"), std::string(128, 'm')}) {
        auto record = record_of(transcribe(name, "auto"));
        EXPECT_EQ(record["model"], name) << name;
    }
}

// What is not a model's name is refused by every command it can reach, before
// it is logged and before the running worker is touched.
TEST_F(PersistentWorker, TextsThatAreNoModelsNameAreRefusedAndTheWorkerKeepsRunning) {
    const std::string refusal =
        "Invalid model name: a model's name is 1 to 128 letters, digits, '.', '-', '_' or '/', starting with a "
        "letter or a digit";
    // This worker must survive all the refusals below, so its pid is kept for comparison at the
    // end.
    auto pid = record_of(transcribe("base", "en"))["pid"];
    SpeechEnvironment::get().take_log();
    const std::string huge(10 << 20, 'a');
    // The name with a NUL passes its length of 8, because a plain C string would end at the NUL
    // and leave nul, a valid name. A slash is allowed inside a name but not at its start, and
    // letters means ASCII letters, so the accented one is refused too.
    for (std::string name :
         {huge, std::string(129, 'm'), std::string(""), std::string("a\"b'c\\d"),
          std::string("\\\"); import os; os._exit(9) #"), std::string("line\nbreak"), std::string("caf\xC3\xA9"),
          std::string("nul\0byte", 8), std::string("{model} {path}"), std::string("-base"),
          std::string("/opt/models/base"), std::string("../base"), std::string("base model")}) {
        const std::string shown = name.substr(0, 40);
        // The three commands share one rule and one message. The preload command gets audioData as
        // well, which does not change its answer.
        for (const char* command : {"transcribe_audio_persistent", "preload_whisper_model", "transcribe_audio_direct"}) {
            auto reply = run_command(command, {{"audioData", {1, 2, 3}}, {"modelName", name}});
            EXPECT_FALSE(reply.ok) << command << " " << shown;
            EXPECT_EQ(reply.error, refusal) << command << " " << shown;
        }
    }
    // A logged copy of the 10 MiB name would break the length limit, and a SERVICE line would mean
    // that the request got as far as looking at the worker.
    for (const auto& line : SpeechEnvironment::get().take_log()) {
        EXPECT_LT(line.size(), 200u) << line.substr(0, 80);
        EXPECT_EQ(line.find("SERVICE"), std::string::npos) << line;
    }
    EXPECT_EQ(speech::persistent_worker_pid(), pid.get<int>()) << "the working worker was not stopped";
    EXPECT_TRUE(process_alive(pid.get<int>()));
    // An equal pid shows that the worker is not only alive but still answers.
    EXPECT_EQ(record_of(transcribe("base", "en"))["pid"], pid);
}

// The first line a starting worker prints has to be its ready signal. In these cases another line
// arrives and is quoted in the error with its line break, and the process is not kept.
TEST_F(PersistentWorker, StartFailuresLeaveTheSlotEmpty) {
    struct Case {
        std::string model;
        std::string error;
    } cases[] = {
        {"warn", "Service failed to initialize: Warning: this stand-in prints before it is ready\n"},
        {"fail-load", "Service failed to initialize: {\"error\": \"cannot load weights\"}\n"},
    };
    for (const auto& c : cases) {
        auto reply = transcribe(c.model, "en");
        EXPECT_FALSE(reply.ok) << c.model;
        EXPECT_EQ(reply.error, c.error) << c.model;
        EXPECT_FALSE(speech::persistent_worker_pid()) << c.model;
    }
    // The next request starts a worker again.
    EXPECT_EQ(record_of(transcribe("base", "en"))["model"], "base");
}

// Two different failures: with an interpreter but no package the worker starts and reports the
// failed import itself, while in an empty folder the lookup fails and nothing is started.
TEST_F(PersistentWorker, ARuntimeWithoutThePackageFailsTheHandshake) {
    ScratchDir bare("speech-bare");
    make_fake_interpreter(bare.path);
    SpeechEnvironment::get().shell().set_resource_dir(bare.path);
    auto reply = transcribe("base", "en");
    EXPECT_EQ(reply.error, "Service failed to initialize: {\"error\": \"No module named 'faster_whisper'\"}\n");

    ScratchDir empty("speech-empty");
    SpeechEnvironment::get().shell().set_resource_dir(empty.path);
    EXPECT_EQ(transcribe("base", "en").error, "Could not find Python executable or Whisper script in bundle");
    EXPECT_EQ(run_command("preload_whisper_model", {{"modelName", "base"}}).error,
              "Could not find Python executable or Whisper script in bundle");
}

TEST_F(PersistentWorker, AWorkerThatNeverGetsReadyIsKilledAndTheSlotLeftEmpty) {
    speech::time_limits().worker_ready = 1500ms;
    auto start = std::chrono::steady_clock::now();
    auto never_ready = transcribe("never-ready", "en");
    EXPECT_EQ(never_ready.error, "Failed to read ready signal: no answer from the worker within 1500 ms");
    // Well above the 1500 ms limit to allow for slow machines, yet below the 10 s from SetUp, so
    // the test fails if the shorter limit is not applied.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 8s);
    EXPECT_FALSE(speech::persistent_worker_pid());

    // The locks are free again: a normal request goes through.
    EXPECT_EQ(record_of(transcribe("base", "en"))["model"], "base");
}

// A worker that stops answering is replaced and the recording transcribed once
// more; when the new one is silent too, the answer is a failure object with
// the bound, and the next request finds no silent worker in its way.
TEST_F(PersistentWorker, ASilentWorkerIsReplacedAndTheRecordingTriedOnceMore) {
    // For three bytes of audio the bound is 1.5 + 3 x 0.003 s, about 1.51 s, which the messages
    // show as 2 s.
    speech::time_limits().worker_answer_base = 1500ms;
    const std::string again = "🔄 Transcribing the recording once more with a new worker";

    // The file is expected to appear once the first worker has stalled. An older one would make
    // the check for it below meaningless.
    std::filesystem::remove(runtime_dir->path / "stalled-once");
    auto first = record_of(transcribe("stall-once", "en"));
    auto pid = speech::persistent_worker_pid();
    ASSERT_TRUE(pid);
    EXPECT_EQ(first["pid"], *pid) << "answered by the new worker";
    EXPECT_TRUE(std::filesystem::exists(runtime_dir->path / "stalled-once")) << "the first one was stopped";
    EXPECT_TRUE(SpeechEnvironment::get().log_contains("❌ Persistent worker gave no answer within 2 s; killing it"));
    EXPECT_TRUE(SpeechEnvironment::get().log_contains(again));
    // Only silence costs a worker its place: once the replacement has answered, later requests for
    // the same model keep it.
    EXPECT_EQ(record_of(transcribe("stall-once", "en"))["pid"], *pid) << "the new worker stays";

    // Without this the retry line logged for stall-once would also satisfy the check made for
    // hang.
    SpeechEnvironment::get().take_log();
    auto hung = transcribe("hang", "en");
    // After two silent workers the reply is still ok and carries the error inside the JSON, unlike
    // the one-shot command, where a timeout is a failed reply.
    ASSERT_TRUE(hung.ok) << hung.error;
    EXPECT_EQ(hung.value,
              R"({"error": "the speech engine did not answer within 2 s", "text": "", "language": "unknown"})");
    EXPECT_TRUE(SpeechEnvironment::get().log_contains(again));
    EXPECT_FALSE(speech::persistent_worker_pid()) << "no silent worker is kept";
    // Sending directly does not start a worker, so it shows that the slot is really empty.
    EXPECT_EQ(speech::send_persistent_request("/tmp/x", "en").error(), "Persistent service not available");

    speech::time_limits().worker_answer_base = 10s;
    EXPECT_EQ(record_of(transcribe("base", "en"))["model"], "base");
}

// The bound grows with the length the worker reports for the recording: base
// 1 s and 3 s per second of audio; the fake takes 2 s over its segments.
TEST_F(PersistentWorker, TheBoundOnAnAnswerGrowsWithTheRecordingsLength) {
    speech::time_limits().worker_answer_base = 1s;
    speech::time_limits().worker_answer_unknown_length = 4s;
    struct Case {
        const char* model;
        int audio_bytes;     // 1000 per second of audio
        const char* silent;  // the bound of a request that was not answered, or none
    } cases[] = {
        {"slow", 1000, nullptr},          // 1 + 3 x 1 s: answered
        {"slow", 100, "2 s"},             // 1 + 3 x 0.1 s = 1.3 s: too short
        {"slow-unmeasured", 1, nullptr},  // its length unknown: the 4 s bound
    };
    for (const auto& c : cases) {
        auto reply = transcribe(c.model, "en", std::vector<int>(c.audio_bytes, 1));
        ASSERT_TRUE(reply.ok) << c.model << " " << reply.error;
        auto line = *dorva::parse_json(reply.value.get<std::string>());
        if (c.silent) {
            // The bound is rounded up to whole seconds for the message: 1.3 s becomes 2 s.
            EXPECT_EQ(line["error"], std::string("the speech engine did not answer within ") + c.silent) << c.audio_bytes;
        } else {
            EXPECT_EQ(record_of(reply)["audio_bytes"], c.audio_bytes) << c.model;
        }
    }
}

// If stderr were a pipe that nobody read, the worker would block in a write once the pipe was
// full, and the request would run into its time limit. Repeating the request gives the output time
// to add up.
TEST_F(PersistentWorker, AChattyWorkerDoesNotBlockOnItsStderr) {
    for (int i = 0; i < 3; ++i) EXPECT_EQ(record_of(transcribe("chatty", "en"))["model"], "chatty") << i;
}

// The record tells how much was freed before this request, so the same worker reports 0, then 1,
// then 2. A worker replaced in between would start again at 0.
TEST_F(PersistentWorker, EachRequestsCyclicGarbageIsCollectedBeforeTheNext) {
    // With automatic collection off, only the worker's own collection after each answer frees them.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(record_of(transcribe("cycles", "en"))["collected"], i) << i;
}

TEST_F(PersistentWorker, AWorkerKilledFromOutsideIsReplaced) {
    auto first = record_of(transcribe("base", "en"));
    int pid = first["pid"].get<int>();
    ASSERT_EQ(kill(pid, SIGKILL), 0);
    // kill only sends the signal. Without waiting for the end, the next request could still find
    // the worker healthy.
    ASSERT_TRUE(dorva::testing::eventually([&] { return !process_alive(pid); }));

    auto after = transcribe("base", "en");
    EXPECT_NE(record_of(after)["pid"], pid);
    // The model still matches, so the failed health check alone is the reason for the replacement.
    EXPECT_TRUE(SpeechEnvironment::get().log_contains("healthy=false, model_matches=true"));
}

// Sends directly because the transcription command would notice the dead worker and replace it.
// The errors can only be returned if SIGPIPE does not end the process; the write then fails with
// EPIPE, 32 on Linux.
TEST_F(PersistentWorker, AWriteToAWorkerThatEndedNamesTheStepThatFailed) {
    auto record = record_of(transcribe("base", "en"));
    int pid = record["pid"].get<int>();
    ASSERT_EQ(kill(pid, SIGKILL), 0);
    ASSERT_TRUE(dorva::testing::eventually([&] { return !process_alive(pid); }));
    // A line that fits the 8192-byte request buffer fails at its flush; a longer one is sent at once.
    EXPECT_EQ(speech::send_persistent_request("/tmp/short", "en").error(),
              "Failed to flush request: Broken pipe (os error 32)");
    // The path alone has 9005 characters, more than the buffer holds, so the write fails before
    // the flush. The slot still holds the dead worker after the first failure, otherwise the error
    // would be that the service is not available.
    EXPECT_EQ(speech::send_persistent_request("/tmp/" + std::string(9000, 'a'), "en").error(),
              "Failed to send request: Broken pipe (os error 32)");
}

TEST_F(PersistentWorker, WhatThePackagePrintsIsNeverTakenForAnAnswer) {
    // Each request gets its own result line, not the previous one's.
    for (std::string language : {"en", "fr", "de"}) {
        // The languages differ so that an answer shifted by one request shows up: the second
        // request would get en instead of fr.
        auto record = record_of(transcribe("noisy", language));
        EXPECT_EQ(record["language"], language);
    }
}

// Writing to descriptor 1 goes past Python's sys.stdout object, so replacing that object alone
// would not keep such output out of the answers.
TEST_F(PersistentWorker, WhatALibraryWritesToDescriptorOneIsNeverTakenForAnAnswer) {
    for (std::string language : {"en", "fr", "de"}) {
        auto record = record_of(transcribe("native", language));
        EXPECT_EQ(record["language"], language);
    }
}

// A process started by the worker can inherit its pipes and hold them open after the worker has
// ended. A stop that waited for the end of that output would last as long as the orphan lives,
// hence the limit of 3 s.
TEST_F(PersistentWorker, AProcessTheWorkerLeftBehindDoesNotHoldUpItsStop) {
    auto record = record_of(transcribe("orphan", "en"));
    ASSERT_TRUE(record["orphan"].is_number());
    auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(speech::stop_persistent_service());
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
    ::kill(record["orphan"].get<int>(), SIGKILL);
}

// When the worker's output ends before a line arrives, the result is an empty text in an ok reply,
// not the failure object given for a silent worker.
TEST_F(PersistentWorker, AWorkerThatDiesWhileAnsweringGivesTheEmptyText) {
    auto reply = transcribe("exit", "en");
    ASSERT_TRUE(reply.ok) << reply.error;
    EXPECT_EQ(reply.value, "");
}

// A request is one line with its fields separated by '|'. Passed on as it is, the second language
// would end the line early and add a request for /etc/passwd; the third shows that a carriage
// return counts as a line break too.
TEST_F(PersistentWorker, RequestLinesCannotBeForged) {
    ASSERT_TRUE(transcribe("base", "en").ok);
    for (std::string language : {"en|fr", "en\n/etc/passwd|en", "en\r"}) {
        auto reply = transcribe("base", language);
        EXPECT_EQ(reply.error, "Invalid language: it must not contain '|' or a line break") << language;
    }
    // The path is not an argument of the transcription command, so its check is reached by sending
    // directly.
    auto direct = speech::send_persistent_request("/tmp/a|b", "en");
    EXPECT_EQ(direct.error(), "Invalid audio path: it must not contain '|' or a line break");
    // The worker still answers normally after the refusals.
    EXPECT_EQ(record_of(transcribe("base", "en"))["language"], "en");
}

TEST_F(PersistentWorker, WithoutAWorkerARequestIsRefused) {
    EXPECT_EQ(speech::send_persistent_request("/tmp/x", "en").error(), "Persistent service not available");
    // The result tells whether there was a worker to stop: false here, true after the
    // transcription below.
    EXPECT_FALSE(speech::stop_persistent_service());
    ASSERT_TRUE(transcribe("base", "en").ok);
    EXPECT_TRUE(speech::stop_persistent_service());
    EXPECT_FALSE(speech::persistent_worker_pid());
}

// The flag is set before the command runs, and the command must clear it while refusing. If it
// stayed set, the next transcription would be refused as well.
TEST_F(PersistentWorker, ACancelledTranscriptionStartsNothingAndClearsTheFlag) {
    dorva::state::TRANSCRIPTION_CANCELLED = true;
    auto cancelled = transcribe("base", "en");
    EXPECT_FALSE(cancelled.ok);
    EXPECT_EQ(cancelled.error, "Transcription was cancelled");
    EXPECT_FALSE(dorva::state::TRANSCRIPTION_CANCELLED);
    EXPECT_FALSE(speech::persistent_worker_pid());
    EXPECT_TRUE(transcribe("base", "en").ok);
}

// The audio is missing, is a text instead of a list, or holds 256, which does not fit a byte.
// Decoding failures are thrown as ArgumentError rather than returned as a failed reply.
TEST_F(PersistentWorker, ArgumentsAreDecodedBeforeAnythingRuns) {
    for (json bad : {json{{"modelName", "base"}}, json{{"audioData", "abc"}}, json{{"audioData", {1, 256}}}}) {
        EXPECT_THROW(run_command("transcribe_audio_persistent", bad), dorva::args::ArgumentError) << bad;
    }
    EXPECT_FALSE(speech::persistent_worker_pid());
    // Preloading has no default model: with no arguments it is refused, whereas transcribing with
    // a null model uses base.
    EXPECT_THROW(run_command("preload_whisper_model", json::object()), dorva::args::ArgumentError);
}

TEST_F(PersistentWorker, PreloadWarmsUpWithASecondOfSilence) {
    auto ready = run_command("preload_whisper_model", {{"modelName", "base"}});
    EXPECT_EQ(ready.value, "base model ready for instant transcription");
    EXPECT_TRUE(SpeechEnvironment::get().log_contains("✅ base model successfully pre-loaded and warmed up!"));
    auto pid = speech::persistent_worker_pid();
    // The preloaded worker serves the next transcription.
    EXPECT_EQ(record_of(transcribe("base", "en"))["pid"], *pid);

    // Lowered so that the warm-up of the hanging model gives up quickly. The worker did start, so
    // the reply is ok and only its text says that the warm-up is incomplete.
    speech::time_limits().worker_answer_base = 1s;
    auto incomplete = run_command("preload_whisper_model", {{"modelName", "hang"}});
    EXPECT_TRUE(incomplete.ok);
    EXPECT_EQ(incomplete.value, "hang model service started (warm-up incomplete)");
    EXPECT_TRUE(SpeechEnvironment::get().log_contains("⚠️ Model warm-up failed: Failed to read response: "));

    // Here the handshake itself fails, so there is no worker to report and the reply is an error,
    // as it is for a transcription.
    auto failed = run_command("preload_whisper_model", {{"modelName", "fail-load"}});
    EXPECT_EQ(failed.error, "Service failed to initialize: {\"error\": \"cannot load weights\"}\n");
}

}  // namespace
