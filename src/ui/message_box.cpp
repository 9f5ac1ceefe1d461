#include "ui/message_box.h"

#include <QMessageBox>

#include <utility>

void OpenMessageBox(QWidget* parent, const QString& text, std::function<void()> closed) {
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Kalvex"), text,
                                QMessageBox::Ok, parent);
    // Texts can come from a server (a status line): never read them as markup.
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    if (closed) {
        QObject::connect(box, &QMessageBox::finished, box,
                         [closed = std::move(closed)](int) { closed(); });
    }
    box->open();
}
