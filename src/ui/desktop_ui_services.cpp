/*
 * Forwards each request straight to Qt or to OpenMessageBox and keeps no state.
 */
#include "ui/desktop_ui_services.h"

#include "ui/message_box.h"

#include <QDesktopServices>
#include <QDialog>
#include <QUrl>

#include <utility>

void DesktopUiServices::ShowMessage(QWidget* parent, const QString& text,
                                    std::function<void()> closed) {
    OpenMessageBox(parent, text, std::move(closed));
}

int DesktopUiServices::RunDialog(QDialog& dialog) {
    return dialog.exec();
}

void DesktopUiServices::OpenBrowser(const QString& address) {
    // StrictMode makes a malformed address an invalid URL instead of repairing it.
    QDesktopServices::openUrl(QUrl(address, QUrl::StrictMode));
}
