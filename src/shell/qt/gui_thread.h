#pragma once
// Window work belongs on the GUI thread. These run a function there from any
// thread; the caller holds no lock of the application while it waits.
#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>

namespace dorva::shell::qt {

inline bool on_gui_thread() { return QThread::currentThread() == QCoreApplication::instance()->thread(); }

// How long a caller waits for the GUI thread to take up its call.
inline constexpr std::chrono::milliseconds kGuiAnswerLimit{5000};

// Runs fn on the GUI thread and answers its result. When the GUI thread has
// not taken the call up within `limit` (it is stuck, or its loop has ended)
// the call is dropped and `unanswered` is returned. A call already started is
// waited for to its end, so `fn` never runs after the caller has left.
template <class F, class R = std::invoke_result_t<F&>>
R run_on_gui(F&& fn, R unanswered, std::chrono::milliseconds limit = kGuiAnswerLimit) {
    if (on_gui_thread()) return fn();
    enum class Phase { Waiting, Running, Done, Dropped };
    struct Call {
        std::mutex mutex;
        std::condition_variable changed;
        Phase phase = Phase::Waiting;
        std::optional<R> result;
    };
    auto call = std::make_shared<Call>();
    auto* target = &fn;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [call, target] {
            {
                std::lock_guard lock(call->mutex);
                if (call->phase != Phase::Waiting) return;  // the caller gave up: target is gone
                call->phase = Phase::Running;
            }
            std::optional<R> result;
            result.emplace((*target)());
            std::lock_guard lock(call->mutex);
            call->result = std::move(result);
            call->phase = Phase::Done;
            call->changed.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock lock(call->mutex);
    if (!call->changed.wait_for(lock, limit, [&] { return call->phase != Phase::Waiting; })) {
        call->phase = Phase::Dropped;
        return unanswered;
    }
    call->changed.wait(lock, [&] { return call->phase == Phase::Done; });
    return std::move(*call->result);
}

// Fire and forget: queued to the GUI thread.
template <class F>
void post_to_gui(F&& fn) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::forward<F>(fn), Qt::QueuedConnection);
}

}  // namespace dorva::shell::qt
