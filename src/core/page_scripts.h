#pragma once
// The two scripts the back end's fallbacks evaluate in the main page.
#include <string>
#include <string_view>

namespace dorva::core {

// Calls the page's handleDirectTranscriptionTrigger without waiting for it, or
// logs in the page console that it has none.
const std::string& direct_trigger_script();

// Tells the page that the back end pasted `pasted_text` by itself: calls its
// handleBackendTranscriptionComplete (when it has one) with
// {success: true, text, source: "backend_only"}. The text enters the script
// only as a JSON string literal, so it arrives unchanged and can never end the
// literal or add script of its own.
std::string backend_completion_script(std::string_view pasted_text);

}  // namespace dorva::core
