#include "platform/message_box.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace platform {
namespace {

std::mutex g_sinkMutex;
MessageBoxSink g_sink;

void ShowOnUiThread(const QString& text) {
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Kalvex"), text, QMessageBox::Ok);
    // Texts can come from a server (a status line): never read them as markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

// Shared between a waiting worker and the queued call, which can outlive
// the wait when the worker was cancelled.
struct Handoff {
    std::mutex mutex;
    std::condition_variable closed;
    bool done = false;
};

}  // namespace

void SetMessageBoxSink(MessageBoxSink sink) {
    std::lock_guard lock(g_sinkMutex);
    g_sink = std::move(sink);
}

void ShowMessageBox(const QString& text, const std::atomic<bool>* cancel) {
    {
        std::unique_lock lock(g_sinkMutex);
        if (g_sink) {
            MessageBoxSink sink = g_sink;
            lock.unlock();
            sink(text);
            return;
        }
    }
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) {
        return;
    }
    if (QThread::currentThread() == app->thread()) {
        ShowOnUiThread(text);
        return;
    }
    auto handoff = std::make_shared<Handoff>();
    QMetaObject::invokeMethod(
        app,
        [handoff, text] {
            ShowOnUiThread(text);
            std::lock_guard lock(handoff->mutex);
            handoff->done = true;
            handoff->closed.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock lock(handoff->mutex);
    while (!handoff->done) {
        if (cancel != nullptr && cancel->load()) {
            return;
        }
        handoff->closed.wait_for(lock, std::chrono::milliseconds(50));
    }
}

}  // namespace platform
