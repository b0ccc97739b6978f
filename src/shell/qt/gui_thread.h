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

template <class F>
auto run_on_gui(F&& fn) -> std::invoke_result_t<F> {
    using R = std::invoke_result_t<F>;
    if (on_gui_thread()) return fn();
    if constexpr (std::is_void_v<R>) {
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::forward<F>(fn), Qt::BlockingQueuedConnection);
    } else {
        std::optional<R> result;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [&] { result.emplace(fn()); }, Qt::BlockingQueuedConnection);
        return std::move(*result);
    }
}

// Fire and forget: queued to the GUI thread.
template <class F>
void post_to_gui(F&& fn) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::forward<F>(fn), Qt::QueuedConnection);
}

}  // namespace dorva::shell::qt

namespace dorva::shell::qt {

// As run_on_gui, but waits at most `bound`; none when the GUI thread did not
// get to it in time (or there is no application). A call not yet started
// when the bound runs out is dropped; one already running finishes on its
// own, so it must own whatever it captured.
template <class F>
auto run_on_gui_within(std::chrono::milliseconds bound, F fn) -> std::optional<std::invoke_result_t<F&>> {
    using R = std::invoke_result_t<F&>;
    static_assert(!std::is_void_v<R>, "return a value to learn that the call ran");
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return std::nullopt;
    if (on_gui_thread()) return fn();
    struct Call {
        std::mutex mutex;
        std::condition_variable done;
        bool abandoned = false;
        std::optional<R> result;
    };
    auto call = std::make_shared<Call>();
    QMetaObject::invokeMethod(
        app,
        [call, fn = std::move(fn)]() mutable {
            {
                std::lock_guard lock(call->mutex);
                if (call->abandoned) return;
            }
            R result = fn();
            std::lock_guard lock(call->mutex);
            call->result.emplace(std::move(result));
            call->done.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock lock(call->mutex);
    if (!call->done.wait_for(lock, bound, [&] { return call->result.has_value(); })) {
        call->abandoned = true;
        return std::nullopt;
    }
    return std::move(call->result);
}

}  // namespace dorva::shell::qt
