// The program's one message box: caption "Kalvex", an OK button and the
// warning icon. Safe to call from any thread.
#pragma once

#include <QString>

#include <atomic>
#include <functional>

namespace platform {

// Shows `text` and returns once the user closed the box. On the UI thread
// the box is shown directly; from a worker it is shown on the UI thread
// while the worker waits. A worker passes its stop flag as `cancel`: when
// the flag is set the wait ends (so a shutdown never deadlocks on a box).
void ShowMessageBox(const QString& text, const std::atomic<bool>* cancel = nullptr);

// Replaces the box by `sink`, called on the calling thread instead of
// showing anything (tests record the texts). An empty sink restores the box.
using MessageBoxSink = std::function<void(const QString& text)>;
void SetMessageBoxSink(MessageBoxSink sink);

}  // namespace platform
