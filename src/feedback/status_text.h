#pragma once
// What an HTTP answer's status means for the feedback form.
#include <string>

namespace dorva::feedback {

// "404 Not Found"; a code without a registered phrase gets "<unknown status code>".
std::string http_status_text(long code);

// The user's text for a status outside 200 to 299.
std::string failed_status_error_text(long code);

}  // namespace dorva::feedback
