#pragma once
// Runs a call on the thread that owns `context` and waits for it: directly when the caller is
// already on that thread, otherwise as a blocking queued call. This is how a worker thread
// reaches a pane; the UI thread never waits for a worker without running its event loop, so
// the queued call always gets its turn.

#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <optional>
#include <type_traits>
#include <utility>

namespace tarnwick::ui {

template <typename Call>
auto OnUiThread(QObject* context, Call&& call) -> std::invoke_result_t<Call&> {
    using Result = std::invoke_result_t<Call&>;
    if (QThread::currentThread() == context->thread()) {
        return call();
    }
    if constexpr (std::is_void_v<Result>) {
        QMetaObject::invokeMethod(
            context, [&call] { call(); }, Qt::BlockingQueuedConnection);
    } else {
        std::optional<Result> result;
        QMetaObject::invokeMethod(
            context, [&call, &result] { result.emplace(call()); }, Qt::BlockingQueuedConnection);
        return std::move(*result);
    }
}

}  // namespace tarnwick::ui
