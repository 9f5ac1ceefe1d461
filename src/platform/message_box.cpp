#include "platform/message_box.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>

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

}  // namespace

void SetMessageBoxSink(MessageBoxSink sink) {
    std::lock_guard lock(g_sinkMutex);
    g_sink = std::move(sink);
}

void ShowMessageBox(const QString& text) {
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
    // Worker runs never show boxes: a box a run asks for is part of its
    // result and shown when the result is applied on the UI thread.
    Q_ASSERT(QThread::currentThread() == app->thread());
    ShowOnUiThread(text);
}

}  // namespace platform
