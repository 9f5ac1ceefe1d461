// The program's one message box, shown without a nested event loop.
#pragma once

#include <QString>

#include <functional>

class QWidget;

// Opens a box with caption "Kalvex", an OK button, the warning icon and
// `text` as plain text, over `parent` (may be null), and returns at once.
// The box deletes itself when closed; then `closed` (may be empty) runs.
void OpenMessageBox(QWidget* parent, const QString& text, std::function<void()> closed);
