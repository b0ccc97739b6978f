/*
 * Makes one blocking HTTP GET with a bearer token and returns the body of a 2xx answer. While curl
 * runs the transfer, two callbacks fill a Response on the caller's stack; the status line kept
 * there words the error for any other code. Each failure comes back as a failed Outcome with a
 * message.
 */
#include "speech/health_request.h"

#include <curl/curl.h>

#include <memory>

#include "common/curl_global.h"
#include "common/text.h"
#include "common/utf8.h"

namespace dorva::speech {

namespace {

struct Response {
    std::string status_line;  // the last status line seen ("HTTP/1.1 503 Service Unavailable")
    std::string body;
};

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    std::string_view line(data, size * count);
    // Each new status line replaces the last, so an interim 100 response does not hide the final
    // one.
    if (line.starts_with("HTTP/")) static_cast<Response*>(user)->status_line = std::string(trim(line));
    // Returning any other count makes curl abort the transfer.
    return size * count;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    // Called once per chunk, so the body is appended to; the data is not null-terminated.
    static_cast<Response*>(user)->body.append(data, size * count);
    return size * count;
}

// "503 Service Unavailable" from the status line; the number alone without a reason phrase.
std::string status_text(const Response& response, long code) {
    // "HTTP/1.1 503 Service Unavailable" is cut after its first space; without a space the numeric
    // code stands in.
    auto first_space = response.status_line.find(' ');
    if (first_space == std::string::npos) return std::to_string(code);
    return response.status_line.substr(first_space + 1);
}

}  // namespace

Outcome<std::string> get_health(const std::string& host, int port, const std::string& path, const std::string& token,
                                std::chrono::milliseconds limit) {
    using R = Outcome<std::string>;
    ensure_curl_global();

    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) return R::fail("Failed to connect to health endpoint: could not create an HTTP client");
    Response response;
    const std::string url = "http://" + host + ":" + std::to_string(port) + path;
    const std::string authorization = "Authorization: Bearer " + token;
    // curl keeps only a pointer to this list, so it must live until the transfer is done.
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(
        curl_slist_append(nullptr, authorization.c_str()), curl_slist_free_all);
    if (!headers) return R::fail("Failed to connect to health endpoint: could not create an HTTP client");
    curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(curl.get(), CURLOPT_NOPROXY, "*");  // loopback must never go through http_proxy
    // Limits the whole transfer, connecting included; curl takes 0 as no limit.
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT_MS, static_cast<long>(limit.count()));
    // Keeps curl from using signals for timeouts, which is unsuitable in a program with several
    // threads.
    curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(curl.get(), CURLOPT_HEADERDATA, &response);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &response);
    CURLcode result = curl_easy_perform(curl.get());
    // Covers transport errors only: a 503 still gives CURLE_OK and is judged by its code below.
    if (result != CURLE_OK)
        return R::fail(std::string("Failed to connect to health endpoint: ") + curl_easy_strerror(result));
    long code = 0;
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &code);
    // Redirects are not followed, so a 301 fails here while a 204 passes with an empty body.
    if (code < 200 || code > 299) return R::fail("Health check failed with status: " + status_text(response, code));
    return R::ok(utf8::lossy(response.body));
}

}  // namespace dorva::speech
