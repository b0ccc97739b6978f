#include "common/curl_global.h"

#include <curl/curl.h>

#include <mutex>

namespace dorva {

void ensure_curl_global() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

namespace {
// Never undone with curl_global_cleanup: a detached thread may still make a
// request while the process ends, and OpenSSL frees its own state at exit.
const bool set_up_at_start = (ensure_curl_global(), true);
}  // namespace

}  // namespace dorva
