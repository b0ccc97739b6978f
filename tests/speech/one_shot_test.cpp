// The one-shot transcription and the health check against a fake runtime.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cerrno>

#include "fake_faster_whisper.h"
#include "speech/time_limits.h"
#include "speech_test_support.h"

using namespace speech_test;
using namespace std::chrono_literals;
using dorva::json;
namespace speech = dorva::speech;

namespace {

// Runs the one-shot transcription and health commands through run_command against a scratch
// resource folder with a fake interpreter and a fake faster_whisper package. The fake model
// returns a JSON record of the arguments it received as the transcribed text, so record_of decodes
// twice: first the reply line, then its text field. Resource folder, time limits and log are
// shared by the whole process, which is why SetUp sets them before each test. Tests then change
// the runtime by rewriting or deleting files in the folder between commands, so the order of steps
// within a test matters. TearDown checks that no temporary files remain.
class OneShot : public ::testing::Test {
protected:
    void SetUp() override {
        make_fake_interpreter(dir.path);
        write_fake_faster_whisper(dir.path, kFakeFasterWhisper);
        SpeechEnvironment::get().shell().set_resource_dir(dir.path);
        // The limits outlive a test, and ProcessFailuresAreErrors lowers one of them to 1500 ms,
        // so both are set again here.
        speech::time_limits().one_shot_run = 20s;
        speech::time_limits().health_run = 20s;
        SpeechEnvironment::get().take_log();
    }
    void TearDown() override { EXPECT_EQ(leftover_temp_files(), std::vector<std::string>{}); }

    // Only for replies that carry a record. A failure object has an empty text, which does not
    // parse as JSON.
    static json record_of(const dorva::CommandReply& reply) {
        EXPECT_TRUE(reply.ok) << reply.error;
        auto line = dorva::parse_json(reply.value.get<std::string>());
        EXPECT_TRUE(line) << reply.value;
        return *dorva::parse_json((*line)["text"].get<std::string>());
    }

    // GoogleTest builds a new fixture object for each test, so an interpreter that one test
    // overwrites cannot reach another.
    ScratchDir dir{"speech-oneshot"};
};

// Null arguments select the defaults: model base, temperature 0.1 and no language. Other values
// must arrive unchanged, including the upper case of AUTO and a language with a quote, a backslash
// and a line break, which would break a script that pasted them in unescaped.
TEST_F(OneShot, PassesTheValuesAndDefaultsToTheModel) {
    struct Case {
        json args;
        json model, language, temperature;
        std::string temperature_type;
    } cases[] = {
        {{{"modelName", nullptr}, {"language", nullptr}, {"temperature", nullptr}}, "base", nullptr, 0.1, "float"},
        {{{"modelName", "small"}, {"language", "fr"}, {"temperature", 0}}, "small", "fr", 0, "int"},
        {{{"modelName", "tiny"}, {"language", "AUTO"}, {"temperature", 1}}, "tiny", "AUTO", 1, "int"},
        {{{"modelName", "small.en"}, {"language", "a'b\\c\nd"}, {"temperature", 0.25}}, "small.en", "a'b\\c\nd", 0.25, "float"},
    };
    for (auto& c : cases) {
        json args = c.args;
        // The length is what counts: audio_bytes must come back as 321, so nothing was added or
        // cut on the way to the model.
        args["audioData"] = std::vector<int>(321, 9);
        auto record = record_of(run_command("transcribe_audio_direct", args));
        EXPECT_EQ(record["model"], c.model) << args;
        EXPECT_EQ(record["language"], c.language) << args;
        EXPECT_EQ(record["temperature"], c.temperature) << args;
        // JSON numbers compare by value, so 0 equals 0.0 in the check above. The Python type has
        // to be compared separately.
        EXPECT_EQ(record["temperature_type"], c.temperature_type) << "0 is written as 0, 1 as 1: " << args;
        EXPECT_EQ(record["audio_bytes"], 321);
        EXPECT_EQ(record["beam_size"], 5);
    }
    EXPECT_TRUE(SpeechEnvironment::get().log_contains("📍 Setting working directory: " + dir.path.string()));
    EXPECT_TRUE(SpeechEnvironment::get().log_contains("✅ Direct transcription successful"));
}

// A run's interpreter gives way to the program's own threads for the processor.
TEST_F(OneShot, RunsYieldTheProcessorToTheProgram) {
    // getpriority may return -1 as a valid niceness, so only errno, cleared beforehand, tells a
    // failure from a result.
    errno = 0;
    const int ours = ::getpriority(PRIO_PROCESS, 0);
    ASSERT_EQ(errno, 0);
    auto record = record_of(run_command("transcribe_audio_direct", {{"audioData", {1, 2, 3}}}));
    // Niceness ends at 19: a test process at 0 expects 10, one at 12 expects 19 and not 22.
    EXPECT_EQ(record["niceness"], std::min(19, ours + 10)) << "ours: " << ours;
}

// An exception while the model loads still gives an ok reply. The caller has to look for the error
// field in the JSON.
TEST_F(OneShot, FailuresInsideTheInterpreterAreResults) {
    auto failed = run_command("transcribe_audio_direct", {{"audioData", {1}}, {"modelName", "fail-load"}});
    ASSERT_TRUE(failed.ok) << failed.error;
    EXPECT_EQ(failed.value, "{\"error\": \"cannot load weights\", \"text\": \"\", \"language\": \"unknown\"}");

    // Extra output of the package comes back with the result line, trimmed as one text.
    auto noisy = run_command("transcribe_audio_direct", {{"audioData", {1}}, {"modelName", "noisy"}});
    ASSERT_TRUE(noisy.ok);
    EXPECT_TRUE(noisy.value.get<std::string>().starts_with("note from the package\n{\"text\": ")) << noisy.value;
}

TEST_F(OneShot, ProcessFailuresAreErrors) {
    auto crashed = run_command("transcribe_audio_direct", {{"audioData", {1}}, {"modelName", "exit"}});
    EXPECT_FALSE(crashed.ok);
    EXPECT_EQ(crashed.error, "Transcription failed: the interpreter ended with exit code 3");

    // Shortened only for the hanging model, which would otherwise hold the test for the full 20 s.
    speech::time_limits().one_shot_run = 1500ms;
    auto hung = run_command("transcribe_audio_direct", {{"audioData", {1}}, {"modelName", "hang"}});
    EXPECT_EQ(hung.error, "Transcription failed: no result within 1500 ms, the process was stopped");

    // An interpreter that writes its own complaint on stderr and fails: the text is passed on untrimmed.
    write_file(dir.path / "python" / "bin" / "python3", "#!/bin/sh\necho 'broken runtime' >&2\nexit 1\n", true);
    // The replaced interpreter ignores its arguments, so one file serves both commands and only
    // their prefixes differ. The line break written by echo stays in the error.
    EXPECT_EQ(run_command("transcribe_audio_direct", {{"audioData", {1}}}).error,
              "Transcription failed: broken runtime\n");
    EXPECT_EQ(run_command("check_whisper_health_direct").error, "Health check failed: broken runtime\n");

    // An interpreter that cannot be run at all.
    write_file(dir.path / "python" / "bin" / "python3", "not a program", false);
    // The file still exists, so the lookup succeeds and it is starting the process that fails,
    // with EACCES, 13 on Linux. Hence the prefix differs from that of an interpreter that ran and
    // failed.
    auto unrunnable = run_command("transcribe_audio_direct", {{"audioData", {1}}});
    EXPECT_EQ(unrunnable.error, "Failed to execute transcription: Permission denied (os error 13)");
    EXPECT_EQ(run_command("check_whisper_health_direct").error,
              "Failed to execute health check: Permission denied (os error 13)");
}

TEST_F(OneShot, HealthCheckReportsWhatImports) {
    // faster_whisper alone: whisper is missing, the report says so and the command succeeds.
    auto missing = run_command("check_whisper_health_direct");
    ASSERT_TRUE(missing.ok) << missing.error;
    EXPECT_EQ(missing.value,
              "{\"status\": \"error\", \"error\": \"No module named 'whisper'\", \"dependencies_ok\": false}");

    // An empty __init__.py is enough to make whisper importable, and importing it is what the
    // check was missing.
    write_file(dir.path / "site" / "whisper" / "__init__.py", "");
    auto healthy = run_command("check_whisper_health_direct");
    EXPECT_EQ(
        healthy.value,
        "{\"status\": \"healthy\", \"models_available\": true, \"dependencies_ok\": true, \"engine\": \"whisper\"}");
    EXPECT_TRUE(SpeechEnvironment::get().log_contains("✅ Direct health check successful: {\"status\": \"healthy\""));

    // The bundled offline engine says what it is by its version.
    write_fake_faster_whisper(dir.path,
                              std::string(kFakeFasterWhisper) + "\n__version__ = '0.0.0+bundled-pocketsphinx'\n");
    // Only the version line was added since the previous check, so the change of engine comes from
    // it alone.
    EXPECT_EQ(
        run_command("check_whisper_health_direct").value,
        "{\"status\": \"healthy\", \"models_available\": true, \"dependencies_ok\": true, \"engine\": \"bundled-english\"}");

    // Must stay last: without the python folder both commands fail in the lookup, before a process
    // is started.
    std::filesystem::remove_all(dir.path / "python");
    EXPECT_EQ(run_command("check_whisper_health_direct").error,
              "Could not find Python executable or Whisper script in bundle");
    EXPECT_EQ(run_command("transcribe_audio_direct", {{"audioData", {1}}}).error,
              "Could not find Python executable or Whisper script in bundle");
}

}  // namespace
