// The one hand-off from a worker thread to the UI thread.
#pragma once

#include <QMetaObject>
#include <QObject>

#include <utility>

namespace platform {

// Runs `f` on `guard`'s thread (the UI thread) from its event loop. The call
// is dropped when `guard` is destroyed before it runs. Workers move plain
// values into `f`; they never touch a widget themselves.
template <class F>
void PostToUi(QObject* guard, F&& f) {
    QMetaObject::invokeMethod(guard, std::forward<F>(f), Qt::QueuedConnection);
}

}  // namespace platform
