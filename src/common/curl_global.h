#pragma once
// libcurl's one-time set-up, shared by every part that makes HTTP requests.

namespace dorva {

// Sets libcurl (and the TLS library under it) up once per process. It runs
// when the program starts, on the main thread before any other thread: done
// later on a worker thread, OpenSSL keeps that thread's state under a key its
// exit handler deletes while the runtime's threads still run, so the state is
// lost, and libcurl wants its set-up done while no other thread runs. Calling
// it again is harmless.
void ensure_curl_global();

}  // namespace dorva
