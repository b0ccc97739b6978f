// Finding the runtime, path forms, script literals and the warm-up audio.
#include <gtest/gtest.h>

#include "os/process/capture.h"
#include "speech/embedded_scripts.h"
#include "speech/python_literal.h"
#include "speech/runtime_lookup.h"
#include "speech/silent_wav.h"
#include "speech/speech_service.h"
#include "speech_test_support.h"

using namespace speech_test;
namespace speech = dorva::speech;

// Checks the helpers behind the speech commands one at a time, without starting a worker. The
// lookup tests lay out files in scratch folders and compare the interpreter and script that are
// chosen: locate_in fails unless it finds both, whereas choose_service_layout still returns a
// fallback pair. The literal tests compare exact escapes and then let a real Python read the texts
// back. The last test takes the warm-up audio apart field by field.
TEST(RuntimeLookup, ChoosesTheLayoutByTheResourceFolder) {
    ScratchDir root("speech-lookup");
    const std::string py = std::string("python/") + speech::kInterpreterInFolder;
    // Each case has its own top folder under one root, so files made for one cannot satisfy
    // another. In X both interpreters exist and the one beside the app folder wins. In Z the
    // folder name merely ends in app, so the interpreter beside it is not considered and the
    // lookup fails.
    struct Case {
        std::string name;
        std::string resource;             // relative to root
        std::vector<std::string> files;   // relative to root
        std::string interpreter, script;  // expected, relative to root; empty: the lookup fails
    } cases[] = {
        {"app layout: interpreter beside the app folder",
         "X/app",
         {"X/" + py, "X/app/" + py, "X/app/whisper_service_faster.py"},
         "X/" + py,
         "X/app/whisper_service_faster.py"},
        {"app folder without a sibling interpreter uses its own",
         "Y/app",
         {"Y/app/" + py, "Y/app/whisper_service_faster.py"},
         "Y/app/" + py,
         "Y/app/whisper_service_faster.py"},
        {"myapp is not app", "Z/myapp", {"Z/" + py, "Z/myapp/whisper_service_faster.py"}, "", ""},
        {"plain layout", "R", {"R/" + py, "R/whisper_service_faster.py"}, "R/" + py, "R/whisper_service_faster.py"},
        {"script missing", "S", {"S/" + py}, "", ""},
        {"interpreter missing", "T", {"T/whisper_service_faster.py"}, "", ""},
        {"a directory counts as present",
         "U",
         {"U/" + py + "/", "U/whisper_service_faster.py/"},
         "U/" + py,
         "U/whisper_service_faster.py"},
    };
    for (const auto& c : cases) {
        for (const auto& f : c.files) {
            // A trailing slash asks for a folder instead of a file. The lookup tests only whether
            // something exists at the path, not what it is.
            if (f.ends_with("/"))
                std::filesystem::create_directories(root.path / f);
            else
                write_file(root.path / f, "", true);
        }
        auto found = speech::locate_in(root.path / c.resource);
        if (c.interpreter.empty()) {
            ASSERT_FALSE(found) << c.name;
            EXPECT_EQ(found.error(), "Could not find Python executable or Whisper script in bundle") << c.name;
        } else {
            ASSERT_TRUE(found) << c.name << ": " << found.error();
            EXPECT_EQ(found.value().interpreter, (root.path / c.interpreter).string()) << c.name;
            EXPECT_EQ(found.value().script, (root.path / c.script).string()) << c.name;
        }
    }
}

// Unlike locate_in, this choice has no failure result. Without an interpreter in the bundle it
// gives the bare command name, and in case E it even gives the path of a script that was not
// created, with only the log telling the difference.
TEST(RuntimeLookup, ServiceLayouts) {
    ScratchDir root("speech-service-layout");
    const std::string py = std::string("python/") + speech::kInterpreterInFolder;
    const std::string script = speech::kServiceScript;
    struct Case {
        std::string resource;
        std::vector<std::string> files;
        std::string interpreter, script, log;  // interpreter empty: the bare name
    } cases[] = {
        {"A/app", {"A/" + py, "A/app/" + script}, "A/" + py, "A/app/" + script, "Found Structure 0"},
        {"B", {"B/" + py, "B/app/" + script}, "B/" + py, "B/app/" + script, "Found Structure 1"},
        {"C", {"C/" + py, "C/" + script}, "C/" + py, "C/" + script, "Found Structure 2"},
        {"D", {"D/bin/" + script}, "", "D/bin/" + script, "Found Structure 3: System Python with script at "},
        {"E", {}, "", "E/" + script, "Could not find valid production bundle structure"},
    };
    for (const auto& c : cases) {
        for (const auto& f : c.files) write_file(root.path / f, "", true);
        // Emptied for each case, so that the line of an earlier layout cannot satisfy the check
        // below.
        SpeechEnvironment::get().take_log();
        auto layout = speech::choose_service_layout(root.path / c.resource);
        EXPECT_EQ(layout.interpreter,
                  c.interpreter.empty() ? speech::kBareInterpreter : (root.path / c.interpreter).string())
            << c.resource;
        EXPECT_EQ(layout.script, (root.path / c.script).string()) << c.resource;
        EXPECT_TRUE(SpeechEnvironment::get().log_contains(c.log)) << c.resource;
    }
}

TEST(RuntimeLookup, NormalizesWindowsPaths) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"\\\\?\\C:\\Program Files\\X\\app", "C:\\Program Files\\X\\app"},
        {"C:/a/b", "C:\\a\\b"},
        {"/mnt/c", "C:"},
        {"/mnt/c/Users/x", "C:\\Users\\x"},
        {"/mnt/d/a/b/", "D:\\a\\b\\"},
        {"/mnt/", "\\mnt\\"},
        {"/mnt/\xC3\xA9/x", "\\mnt\\\xC3\xA9\\x"},  // not a drive letter: no split inside a character
        {"relative/path", "relative\\path"},
    };
    for (const auto& c : cases) EXPECT_EQ(speech::normalize_windows_path(c.in), c.out) << c.in;
}

TEST(PythonLiteral, EscapesEverythingThatCouldChangeTheScript) {
    struct Case {
        std::string in, literal;
    } cases[] = {
        {"base", "\"base\""},
        {"a\"b", "\"a\\\"b\""},
        {"back\\slash", "\"back\\\\slash\""},
        {"it's", "\"it's\""},
        {"l1\nl2\r\t", "\"l1\\nl2\\r\\t\""},
        {std::string("n\0l\x01\x7f", 5), "\"n\\x00l\\x01\\x7f\""},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xA4", "\"caf\\u00e9 \\u20ac \\U0001f3a4\""},
        {"bad\xFF", "\"bad\\ufffd\""},
    };
    for (const auto& c : cases) EXPECT_EQ(speech::python_string_literal(c.in), c.literal) << c.in;
}

TEST(PythonLiteral, RealPythonReadsBackTheSameText) {
    std::vector<std::string> texts = {
        "\"\"\"; import os #", "\\",      "\\\"", "x\\\ny", std::string("\0\x1b[2J", 5), "\xE2\x80\xA8 line separator",
        "\xF0\x9F\x8E\xA4",    "{model}", "'''"};
    std::string program = "import sys\n";
    // Each text is followed by the byte FF, which does not occur in UTF-8, so the boundaries stay
    // clear even for texts that contain line breaks or NUL.
    for (const auto& t : texts)
        program += "sys.stdout.buffer.write(" + speech::python_string_literal(t) + ".encode('utf-8') + b'\\xff')\n";
    auto ran = dorva::os::process::run_captured(
        {.argv = {"/usr/bin/python3", "-c", program}, .in = dorva::os::process::Stdio::Null}, std::chrono::seconds(20));
    ASSERT_TRUE(ran);
    // A literal that broke out of its quotes would usually be a syntax error, and Python's own
    // message is then shown from stderr.
    ASSERT_TRUE(ran.value().status.success()) << ran.value().err;
    std::string expected;
    for (const auto& t : texts) expected += t + "\xFF";
    EXPECT_EQ(ran.value().out, expected);
}

// Whole numbers lose their fraction, so 1.0 is written as 1 and Python reads an int, equal in
// value. Infinity has no literal in Python and has to be written as a call.
TEST(PythonLiteral, FloatsReadBackAsTheSameNumber) {
    struct Case {
        double in;
        std::string out;
    } cases[] = {{0.1, "0.1"}, {0.0, "0"}, {1.0, "1"}, {0.25, "0.25"}, {1e-7, "1e-07"}, {1.0 / 0.0, "float(\"inf\")"}};
    for (const auto& c : cases) EXPECT_EQ(speech::python_float_literal(c.in), c.out) << c.in;
}

TEST(SilentWav, IsOneSecondOfSixteenKilohertzSilence) {
    auto wav = speech::make_silent_wav();
    // A header of 44 bytes and one second of samples: 16000 x 2 bytes = 32000.
    ASSERT_EQ(wav.size(), 32044u);
    // WAV stores numbers with the lowest byte first. Putting them together by shifts gives the
    // same result on any machine.
    auto u32 = [&](int at) { return wav[at] | wav[at + 1] << 8 | wav[at + 2] << 16 | wav[at + 3] << 24; };
    auto u16 = [&](int at) { return wav[at] | wav[at + 1] << 8; };
    EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
    // The RIFF size leaves out the first 8 bytes, the tag and the size itself: 32044 - 8.
    EXPECT_EQ(u32(4), 32036);
    EXPECT_EQ(std::string(wav.begin() + 8, wav.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(u32(16), 16);
    // Format 1 is uncompressed PCM, and the next field is the number of channels, here mono.
    EXPECT_EQ(u16(20), 1);
    EXPECT_EQ(u16(22), 1);
    EXPECT_EQ(u32(24), 16000);
    // Bytes per second: 16000 samples x 1 channel x 2 bytes. The field after it is the size of one
    // sample frame, 2 bytes.
    EXPECT_EQ(u32(28), 32000);
    EXPECT_EQ(u16(32), 2);
    EXPECT_EQ(u16(34), 16);
    EXPECT_EQ(std::string(wav.begin() + 36, wav.begin() + 40), "data");
    EXPECT_EQ(u32(40), 32000);
    // Samples of 16 bits are signed, so silence is zero and not a middle value.
    EXPECT_TRUE(std::all_of(wav.begin() + 44, wav.end(), [](auto b) { return b == 0; }));
}
