#pragma once
// Started by the direct trigger after the number of monitors changed: if the
// operation is still open 4 s later, the page is taken to be unable to act and
// the back end delivers the stored recording itself.
#include <asio/awaitable.hpp>

namespace dorva::core {

asio::awaitable<void> watch_webview2_corruption();

}  // namespace dorva::core
