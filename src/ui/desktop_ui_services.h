// The UI services of the running program: real message boxes, modal dialogs
// and the desktop's browser.
#pragma once

#include "ui/ui_services.h"

class DesktopUiServices final : public UiServices {
  public:
    void ShowMessage(QWidget* parent, const QString& text, std::function<void()> closed) override;
    // QDialog::exec: start-up's commands run their dialogs in order, each
    // waiting for the user's answer.
    int RunDialog(QDialog& dialog) override;
    void OpenBrowser(const QString& address) override;
};
