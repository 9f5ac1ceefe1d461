// Opening an address in the user's default web browser.
#pragma once

#include <QString>

#include <functional>

namespace platform {

// Asks the desktop to open `address` (QDesktopServices::openUrl). The
// outcome is not reported: the browser is outside the program.
void OpenUrl(const QString& address);

// Replaces the browser by `sink`, called with each address instead (tests
// record the addresses). An empty sink restores the browser.
using BrowserSink = std::function<void(const QString& address)>;
void SetBrowserSink(BrowserSink sink);

}  // namespace platform
