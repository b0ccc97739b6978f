/*
 * Turns the pages' requests into calls to the clipboard, paste and cursor routines, and their
 * results into replies. add_paste_commands enters the handlers in the command table; a handler
 * reads its text argument if it takes one, runs the routine and wraps the Status or Outcome as
 * success or failure. Clipboard access, pastes and the text caret lookup go through
 * runtime::run_blocking, while cutting a sentence and reading the mouse position run directly in
 * the coroutine. The paste of a whole text must first win a claim in the shared state, so that the
 * page does not repeat a paste the back end already made.
 */
#include "desktop/paste_commands.h"

#include <exception>

#include "common/command_args.h"
#include "common/runtime.h"
#include "desktop/clipboard.h"
#include "desktop/cursor_position.h"
#include "desktop/paste.h"
#include "state/state.h"

namespace dorva::desktop {

namespace {

// The page's paste of a recording the back end already pasted itself.
constexpr const char* kAlreadyPastedByBackend = "Nothing was pasted: the back end already pasted this recording";

// The clipboard and paste routines pause their thread; they run on the
// blocking pool so the task threads stay free.
CommandReply status_reply(const Status& status) {
    return status ? CommandReply::success() : CommandReply::failure(status.error());
}

CommandReply point_reply(const Outcome<os::ScreenPoint>& point) {
    if (!point) return CommandReply::failure(point.error());
    // The page gets a plain array, x first and y second, so the order of the two is part of the
    // contract.
    return CommandReply::success(ordered_json::array({point.value().x, point.value().y}));
}

asio::awaitable<CommandReply> clear_clipboard_on_recording_start(const CommandRequest&) {
    // The outcome of the clearing is not passed on: once the call returns, the reply is success.
    co_await runtime::run_blocking([] { clear_clipboard_before_recording(); });
    co_return CommandReply::success();
}

asio::awaitable<CommandReply> clear_clipboard(const CommandRequest&) {
    co_return status_reply(co_await runtime::run_blocking([] { return clear_clipboard_with_retry(); }));
}

asio::awaitable<CommandReply> get_clipboard_content(const CommandRequest&) {
    auto text = co_await runtime::run_blocking([] { return clipboard_text(); });
    if (!text) co_return CommandReply::failure(text.error());
    co_return CommandReply::success(text.value());
}

asio::awaitable<CommandReply> copy_to_clipboard_and_paste(const CommandRequest& request) {
    std::string text = args::Reader(request.name, request.args).text("text");
    // A page that was held up may come to its paste after the back end pasted the same recording.
    if (!state::claim_paste_for_page()) co_return CommandReply::failure(kAlreadyPastedByBackend);
    // Capturing text by reference holds because the string lives in this coroutine's frame, which
    // stays suspended until the blocking call has finished. A debounced paste comes back as a
    // failure.
    co_return status_reply(co_await runtime::run_blocking([&text] { return paste_text(text); }));
}

asio::awaitable<CommandReply> remove_last_sentence(const CommandRequest& request) {
    std::string text = args::Reader(request.name, request.args).text("text");
    // "One. Two." and "One. Two" both become "One."; a text without a full stop, exclamation or
    // question mark comes back whole, only trimmed.
    co_return CommandReply::success(cut_last_sentence(text));
}

asio::awaitable<CommandReply> remove_last_sentence_and_paste(const CommandRequest& request) {
    std::string text = cut_last_sentence(args::Reader(request.name, request.args).text("text"));
    // This goes through the same debounce as the other paste command: if both arrive within 1000
    // ms, the later one fails and pastes nothing.
    co_return status_reply(co_await runtime::run_blocking([&text] { return paste_text(text); }));
}

asio::awaitable<CommandReply> get_cursor_position(const CommandRequest&) {
    co_return point_reply(get_mouse_cursor_position());
}

asio::awaitable<CommandReply> get_text_cursor_position(const CommandRequest&) {
    std::string join_error;
    auto point = co_await runtime::run_blocking([&join_error]() -> Outcome<os::ScreenPoint> {
        // Exceptions are caught inside the blocking job and carried out as text, so the page gets
        // a failure reply instead of the exception leaving the handler.
        try {
            return get_text_caret_position();
        } catch (const std::exception& e) {
            join_error = e.what();
        } catch (...) {
            join_error = "the lookup ended abnormally";
        }
        return Outcome<os::ScreenPoint>::fail("");
    });
    // Looked at before the point, which after an exception holds just a placeholder failure.
    if (!join_error.empty()) co_return CommandReply::failure("Task join error: " + join_error);
    co_return point_reply(point);
}

}  // namespace

void add_paste_commands(CommandTable& table) {
    table.add("clear_clipboard_on_recording_start", clear_clipboard_on_recording_start);
    table.add("clear_clipboard", clear_clipboard);
    table.add("get_clipboard_content", get_clipboard_content);
    table.add("copy_to_clipboard_and_paste", {"text"}, copy_to_clipboard_and_paste);
    table.add("remove_last_sentence", {"text"}, remove_last_sentence);
    table.add("remove_last_sentence_and_paste", {"text"}, remove_last_sentence_and_paste);
    table.add("get_cursor_position", get_cursor_position);
    table.add("get_text_cursor_position", get_text_cursor_position);
}

}  // namespace dorva::desktop
