// The services the windows ask of the desktop: the program's one message box,
// running a dialog, and opening an address in the browser. Injected into the
// windows and dialogs that need them, so that tests answer them without a
// user (tests/support/recording_ui_services.h) and the program shows real
// widgets (DesktopUiServices). UI thread only.
#pragma once

#include <QString>

#include <functional>

class QDialog;
class QWidget;

class UiServices {
  public:
    virtual ~UiServices() = default;

    // The program's one message box: caption "Kalvex", an OK button, the
    // warning icon and `text` as plain text (it may come from a server),
    // over `parent` (may be null). Returns at once, without a nested event
    // loop; `closed` (may be empty) runs on the UI thread once the user has
    // closed the box. A box whose parent goes first is closed with it, and
    // then `closed` does not run.
    virtual void ShowMessage(QWidget* parent, const QString& text,
                             std::function<void()> closed) = 0;

    // Runs `dialog` modally and returns its result (QDialog::Accepted or
    // QDialog::Rejected).
    virtual int RunDialog(QDialog& dialog) = 0;

    // Asks the desktop to open `address` in the user's browser. The outcome
    // is not reported: the browser is outside the program.
    virtual void OpenBrowser(const QString& address) = 0;
};
