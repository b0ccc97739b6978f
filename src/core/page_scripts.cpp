/*
 * Builds the JavaScript text that the fallbacks run in the main page. One script is constant; the
 * other embeds the pasted text as JSON, then escapes two line separators that JSON permits but
 * older engines reject. Both test for the page's handler before calling it.
 */
#include "core/page_scripts.h"

#include "common/json.h"

namespace dorva::core {

namespace {

// JSON leaves U+2028 and U+2029 unescaped, but script engines older than
// ES2019 end a string literal at them.
std::string escape_line_separators(std::string text) {
    static const std::pair<std::string_view, std::string_view> kSeparators[] = {{"\u2028", "\\u2028"},
                                                                                {"\u2029", "\\u2029"}};
    for (const auto& [raw, escaped] : kSeparators) {
        // The search resumes behind the inserted escape. In "a", U+2028, "b" the match at 1
        // becomes six characters, so the next search starts at 7, on "b".
        for (std::size_t at = text.find(raw); at != std::string::npos; at = text.find(raw, at + escaped.size()))
            text.replace(at, raw.size(), escaped);
    }
    return text;
}

}  // namespace

const std::string& direct_trigger_script() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::string script =
        "\n"
        "            console.log('🚀 DIRECT COMMAND: Executing direct frontend transcription trigger');\n"
        "            if (window.handleDirectTranscriptionTrigger) {\n"
        "                window.handleDirectTranscriptionTrigger();\n"
        "            } else {\n"
        "                console.error('❌ DIRECT COMMAND: handleDirectTranscriptionTrigger function not found');\n"
        "            }\n"
        "        ";
    return script;
}

std::string backend_completion_script(std::string_view pasted_text) {
    // The finished JSON can be escaped as a whole, because these separators can occur only inside
    // its strings.
    ordered_json notice = {{"success", true}, {"text", std::string(pasted_text)}, {"source", "backend_only"}};
    return "\n"
           "            console.log('🔔 BACKEND NOTIFICATION: Backend transcription completed');\n"
           "            if (window.handleBackendTranscriptionComplete) {\n"
           "                window.handleBackendTranscriptionComplete(" +
           escape_line_separators(to_json_text(notice)) +
           ");\n"
           "            }\n"
           "        ";
}

}  // namespace dorva::core
