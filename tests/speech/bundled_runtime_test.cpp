// The commands against the real bundled runtime: Debian's python3 environment
// with the offline engine, on spoken WebM/Opus recordings.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "bundled_runtime.h"
#include "speech/persistent_worker.h"
#include "speech/time_limits.h"
#include "speech_test_support.h"
#include "support/await_task.h"

using namespace speech_test;
using dorva::json;
namespace speech = dorva::speech;

namespace {

constexpr double kTolerableWordErrors = 0.25;

const std::string kReport = "please send the quarterly report to the finance team before friday";
const std::string kMeeting = "the meeting has been moved to thursday afternoon";
const std::string kParcel = "the parcel arrived at the front desk this morning";

bool maps_a_library(pid_t pid, const std::string& name) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.find("/" + name) != std::string::npos) return true;
    return false;
}

std::size_t open_descriptors(pid_t pid) {
    auto fds = std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd");
    return static_cast<std::size_t>(std::distance(fds, std::filesystem::directory_iterator()));
}

class BundledRuntime : public ::testing::Test {
protected:
    void SetUp() override {
        SpeechEnvironment::get().shell().set_resource_dir(bundled_resources());
        speech::time_limits() = speech::TimeLimits{};
    }
    void TearDown() override { EXPECT_EQ(leftover_temp_files(), std::vector<std::string>{}); }
    static void TearDownTestSuite() { speech::stop_persistent_service(); }

    static json result_line(const dorva::CommandReply& reply) {
        EXPECT_TRUE(reply.ok) << reply.error;
        auto line = dorva::parse_json(reply.ok ? reply.value.get<std::string>() : "null");
        EXPECT_TRUE(line && line->is_object()) << reply.value;
        return line ? *line : json();
    }

    static void expect_heard(const json& line, const Recording& said) {
        ASSERT_TRUE(line.contains("text")) << line;
        EXPECT_LE(word_error_rate(said.words, line["text"]), kTolerableWordErrors)
            << "said: " << said.words << "\nheard: " << line["text"];
        ASSERT_FALSE(line["segments"].empty()) << line;
        double last_end = 0;
        for (const auto& s : line["segments"]) {
            EXPECT_GE(s["start"].get<double>(), last_end) << line;
            EXPECT_GT(s["end"].get<double>(), s["start"].get<double>()) << line;
            last_end = s["end"];
        }
        EXPECT_LE(last_end, said.seconds + 0.5) << line;
        EXPECT_GE(line["language_probability"].get<double>(), 0.0);
        EXPECT_LE(line["language_probability"].get<double>(), 1.0);
    }
};

TEST_F(BundledRuntime, PersistentWorkerTranscribesSpeechAndIsReused) {
    auto report = spoken(kReport, "slt");
    auto first = result_line(run_command("transcribe_audio_persistent",
                                         {{"audioData", report.webm}, {"modelName", "base"}, {"language", nullptr}}));
    expect_heard(first, report);
    EXPECT_EQ(first["language"], "en");
    auto pid = speech::persistent_worker_pid();
    ASSERT_TRUE(pid);

    auto meeting = spoken(kMeeting, "rms");
    auto second = result_line(run_command("transcribe_audio_persistent",
                                          {{"audioData", meeting.webm}, {"modelName", "base"}, {"language", "en"}}));
    expect_heard(second, meeting);
    EXPECT_EQ(speech::persistent_worker_pid(), pid) << "the second request reuses the worker";

    // The preload of the loaded model only warms it up.
    auto preload = run_command("preload_whisper_model", {{"modelName", "base"}});
    EXPECT_EQ(preload.value, "base model ready for instant transcription");
    EXPECT_EQ(speech::persistent_worker_pid(), pid);

    // An empty recording is the engine's failure object, answered as a success.
    auto empty = result_line(run_command("transcribe_audio_persistent", {{"audioData", json::array()}}));
    EXPECT_EQ(empty["text"], "");
    EXPECT_EQ(empty["language"], "unknown");
    EXPECT_TRUE(empty.contains("error"));
    EXPECT_EQ(speech::persistent_worker_pid(), pid) << "the worker survives a bad file";
}

TEST_F(BundledRuntime, AFreshWorkerIsWarmAtReadyAndAnswersRequestAfterRequest) {
    speech::stop_persistent_service();
    ASSERT_TRUE(dorva::testing::await_task(speech::ensure_persistent_service("base")));
    auto pid = speech::persistent_worker_pid();
    ASSERT_TRUE(pid);
    // The audio decoder is loaded by READY, so the first request (no preload) does not wait for it.
    EXPECT_TRUE(maps_a_library(*pid, "libavcodec")) << "the decoder is imported before READY";

    // Request after request on one worker, the recordings in turn: each answer
    // is its own recording's words, and nothing is left open per request.
    const Recording said[] = {spoken(kReport, "slt"), spoken(kMeeting, "rms"), spoken(kParcel, "awb")};
    std::size_t descriptors = 0;
    for (int i = 0; i < 12; ++i) {
        const Recording& r = said[i % 3];
        expect_heard(result_line(run_command("transcribe_audio_persistent",
                                             {{"audioData", r.webm}, {"modelName", "base"}, {"language", "en"}})),
                     r);
        if (i == 2) descriptors = open_descriptors(*pid);
    }
    EXPECT_EQ(speech::persistent_worker_pid(), pid);
    EXPECT_EQ(open_descriptors(*pid), descriptors) << "descriptors left open by requests";
}

TEST_F(BundledRuntime, UnknownModelsFailAsTheRealPackageWould) {
    auto reply = run_command("transcribe_audio_persistent", {{"audioData", {1}}, {"modelName", "huge"}});
    EXPECT_EQ(reply.error,
              "Service failed to initialize: {\"error\": \"Invalid model size 'huge', expected one of: tiny.en, tiny, "
              "base.en, base, small.en, small\"}\n");
}

TEST_F(BundledRuntime, OneShotTranscriptionAndHealthCheck) {
    auto said = spoken(kMeeting, "awb");
    auto line = result_line(
        run_command("transcribe_audio_direct",
                    {{"audioData", said.webm}, {"modelName", "small"}, {"language", "auto"}, {"temperature", 0}}));
    expect_heard(line, said);

    auto health = run_command("check_whisper_health_direct");
    EXPECT_EQ(
        health.value,
        "{\"status\": \"healthy\", \"models_available\": true, \"dependencies_ok\": true, \"engine\": \"bundled-english\"}")
        << health.error;
}

}  // namespace
