// The program's one message box: caption "Kalvex", an OK button and the
// warning icon. UI thread only.
#pragma once

#include <QString>

#include <functional>

namespace platform {

// Shows `text` and returns once the user closed the box. The text is shown
// as plain text (it may come from a server).
void ShowMessageBox(const QString& text);

// Replaces the box by `sink`, called on the calling thread instead of
// showing anything (tests record the texts). An empty sink restores the box.
using MessageBoxSink = std::function<void(const QString& text)>;
void SetMessageBoxSink(MessageBoxSink sink);

}  // namespace platform
