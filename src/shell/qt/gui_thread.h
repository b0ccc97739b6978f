#pragma once
// Window work belongs on the GUI thread. These run a function there from any
// thread; the caller holds no lock of the application while it waits.
#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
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
