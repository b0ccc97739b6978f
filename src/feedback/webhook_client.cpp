/*
 * Sends one signed body with libcurl and reduces the outcome to a status or a transport failure.
 * create_http_client prepares a handle with the options that hold for the client's life;
 * post_webhook checks the endpoint, adds the options of this request and blocks until the transfer
 * ends. on_header ends it on purpose at the close of the final header block, which libcurl reports
 * as an error, so the recorded status is looked at before the result code. An endpoint that breaks
 * the URL rules is refused before any connection is made.
 */
#include "feedback/webhook_client.h"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <system_error>

#include "common/curl_global.h"

namespace dorva::feedback {
namespace {

struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// Only a literal loopback address (or "localhost") may be reached over plain
// http; "127.0.0.1.example.com" is a remote name and does not count.
bool is_loopback_host(const std::string& host) {
    // libcurl hands out an IPv6 host with its brackets, hence "[::1]".
    if (host == "localhost" || host == "[::1]") return true;
    in_addr address{};
    return ::inet_pton(AF_INET, host.c_str(), &address) == 1 && (ntohl(address.s_addr) >> 24) == 127;
}

std::string url_part(CURLU* url, CURLUPart part) {
    char* text = nullptr;
    // A missing part and a failed call both yield an empty string, which post_webhook refuses as a
    // host or a scheme.
    if (curl_url_get(url, part, &text, 0) != CURLUE_OK || !text) return {};
    std::string out(text);
    // libcurl allocated the text, so it must go back through curl_free, after the copy is made.
    curl_free(text);
    return out;
}

// Tracks the answer's header block: once the final status's headers are all
// in, the transfer is stopped, so a body (or a stalled one) is never waited for.
struct HeaderWatch {
    // The status of the header block being read; it moves to final_status only at the blank line
    // that closes the block.
    long status = 0;
    std::optional<long> final_status;
};

// libcurl calls this once for each header line. A return value other than the line's size aborts
// the transfer.
size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto* watch = static_cast<HeaderWatch*>(user);
    std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
        auto space = line.find(' ');
        // "HTTP/1.1 404 Not Found" gives 404: the number starts after the first space and strtol
        // stops at the next one.
        watch->status = space == std::string_view::npos ? 0 : std::strtol(line.data() + space + 1, nullptr, 10);
    } else if (line == "\r\n" || line == "\n") {
        // Blocks such as 100 or 103 are followed by another answer, so reading goes on. 101 counts
        // as final, because no further HTTP answer has to follow it.
        bool informational = watch->status >= 100 && watch->status < 200 && watch->status != 101;
        if (!informational) {
            watch->final_status = watch->status;
            return 0;  // stop here; the status is all we need
        }
    }
    return size * count;
}

// Sets options in turn and keeps the first failure.
struct Options {
    CURL* curl;
    CURLcode code = CURLE_OK;
    template <class Value>
    void set(CURLoption option, Value value) {
        if (code == CURLE_OK) code = curl_easy_setopt(curl, option, value);
    }
};

// Reports every byte as taken; a smaller count would make libcurl fail the transfer.
size_t discard_body(char*, size_t size, size_t count, void*) { return size * count; }

TransportFailure classify(CURLcode code, long os_errno) {
    // Checked before the switch, because a connection attempt the system gave up on arrives as
    // CURLE_COULDNT_CONNECT with ETIMEDOUT and should read as a time-out.
    if (code == CURLE_OPERATION_TIMEDOUT || os_errno == ETIMEDOUT) return TransportFailure::TimedOut;
    switch (code) {
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_CONNECT:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_USE_SSL_FAILED: return TransportFailure::Connect;
        default: return TransportFailure::Other;
    }
}

// For requests that never started: status stays empty, so the caller takes its network error path.
PostResult refused(std::string description) {
    PostResult result;
    result.failure = TransportFailure::Other;
    result.description = std::move(description);
    return result;
}

}  // namespace

Outcome<HttpClient> create_http_client(std::chrono::milliseconds timeout, const std::string& user_agent) {
    // libcurl's global set-up has to be done before the first handle is created.
    ensure_curl_global();
    CURL* curl = curl_easy_init();
    if (!curl) return Outcome<HttpClient>::fail("the transfer handle could not be allocated");
    // Owned from here on, so the failing return below releases the handle as well.
    HttpClient client{std::shared_ptr<void>(curl, [](void* h) { curl_easy_cleanup(static_cast<CURL*>(h)); })};
    Options options{curl};
    // Keeps libcurl from using signals for its time-outs, which does not go together with several
    // threads.
    options.set(CURLOPT_NOSIGNAL, 1L);
    options.set(CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
    options.set(CURLOPT_USERAGENT, user_agent.c_str());
    options.set(CURLOPT_FOLLOWLOCATION, 0L);
    options.set(CURLOPT_SSL_VERIFYPEER, 1L);
    // 2 demands that the certificate names the host contacted; the option above checks only that
    // its chain is trusted.
    options.set(CURLOPT_SSL_VERIFYHOST, 2L);
    options.set(CURLOPT_PROTOCOLS_STR, "http,https");
    // Loopback hosts are reached directly even if the environment sets a proxy, so a plain http
    // request to them does not leave through one.
    options.set(CURLOPT_NOPROXY, "localhost,127.0.0.0/8,::1");
    // A proxy's "200 Connection established" must not pass for the webhook's answer.
    options.set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    if (options.code != CURLE_OK) return Outcome<HttpClient>::fail(curl_easy_strerror(options.code));
    return Outcome<HttpClient>::ok(std::move(client));
}

PostResult post_webhook(HttpClient& client, const std::string& endpoint, const std::vector<std::string>& headers,
                        const std::string& body) {
    auto* curl = static_cast<CURL*>(client.handle.get());

    // The URL is parsed once here and the transfer uses that very parse, so the
    // scheme rule below judges exactly what will be contacted.
    std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
    // With no flags set, libcurl does not guess a scheme: "example.com/hook" is refused.
    if (!url || curl_url_set(url.get(), CURLUPART_URL, endpoint.c_str(), 0) != CURLUE_OK) {
        return refused("the endpoint is not an absolute http or https URL");
    }
    const std::string scheme = url_part(url.get(), CURLUPART_SCHEME);
    const std::string host = url_part(url.get(), CURLUPART_HOST);
    if (host.empty()) return refused("the endpoint has no host");
    if (scheme != "https" && !(scheme == "http" && is_loopback_host(host))) {
        return refused("the endpoint must use https (plain http is accepted for loopback hosts only)");
    }

    std::unique_ptr<curl_slist, ListDeleter> list;
    auto append = [&](const std::string& line) {
        curl_slist* next = curl_slist_append(list.get(), line.c_str());
        if (next) {
            // curl_slist_append returns the head of the same list, so the old pointer is released
            // first; reset alone would free the list just extended. On failure the old list stays
            // owned.
            list.release();
            list.reset(next);
        }
        return next != nullptr;
    };
    bool listed = true;
    for (const std::string& header : headers) listed = listed && append(header);
    // No "Expect: 100-continue" round trip for larger bodies.
    listed = listed && append("Expect:");
    if (!listed) return refused("the request headers could not be built");

    HeaderWatch watch;
    Options options{curl};
    options.set(CURLOPT_CURLU, url.get());
    options.set(CURLOPT_POST, 1L);
    options.set(CURLOPT_HTTPHEADER, list.get());
    // Must come before CURLOPT_COPYPOSTFIELDS, which copies this many bytes; without it the copy
    // would end at the first zero byte.
    options.set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    options.set(CURLOPT_COPYPOSTFIELDS, body.c_str());
    options.set(CURLOPT_HEADERFUNCTION, on_header);
    options.set(CURLOPT_HEADERDATA, &watch);
    options.set(CURLOPT_WRITEFUNCTION, discard_body);
    if (options.code != CURLE_OK) return refused(curl_easy_strerror(options.code));

    const CURLcode code = curl_easy_perform(curl);
    // The transfer must not keep pointers to this call's header list and URL.
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(curl, CURLOPT_CURLU, nullptr);

    PostResult result;
    if (watch.final_status) {
        result.status = watch.final_status;
        return result;
    }
    long os_errno = 0;
    // Read before classify, which needs the system's error number to tell a time-out from a
    // refused connection.
    curl_easy_getinfo(curl, CURLINFO_OS_ERRNO, &os_errno);
    result.failure = classify(code, os_errno);
    result.description = curl_easy_strerror(code);
    if (os_errno != 0)
        result.description += " (" + std::error_code(int(os_errno), std::generic_category()).message() + ")";
    return result;
}

}  // namespace dorva::feedback
