/*
 * Hands an address to the desktop's browser, or to the sink when one is set.
 */
#include "platform/browser.h"

#include <QDesktopServices>
#include <QUrl>

#include <mutex>

namespace platform {
namespace {

std::mutex g_sinkMutex;
BrowserSink g_sink;

}  // namespace

void SetBrowserSink(BrowserSink sink) {
    std::lock_guard lock(g_sinkMutex);
    g_sink = std::move(sink);
}

void OpenUrl(const QString& address) {
    // Copied under the lock and called outside it, so a sink may call SetBrowserSink without a
    // deadlock.
    BrowserSink sink;
    {
        std::lock_guard lock(g_sinkMutex);
        sink = g_sink;
    }
    if (sink) {
        sink(address);
        return;
    }
    QDesktopServices::openUrl(QUrl(address, QUrl::StrictMode));
}

}  // namespace platform
