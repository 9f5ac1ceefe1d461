/*
 * Builds the About dialog in its constructor: the icon, the program's name, the version line and a
 * default OK button that accepts the dialog, set out in a grid and fixed in size.
 */
#include "shell/about_box.h"

#include "platform/ui_text.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(UiText::tr("アプリケーションの情報 Kalvex"));
    auto* icon = new QLabel(this);
    icon->setPixmap(QIcon(QStringLiteral(":/kalvex/kalvex.png")).pixmap(32, 32));
    auto* name = new QLabel(QStringLiteral("Kalvex"), this);
    name->setObjectName(QStringLiteral("aboutName"));
    auto* line = new QLabel(UiText::tr("バージョン %1 — リストのステータスをステージで再生します")
                                .arg(QStringLiteral(KALVEX_VERSION)),
                            this);
    line->setObjectName(QStringLiteral("aboutLine"));
    auto* ok = new QPushButton(UiText::tr("OK"), this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* grid = new QGridLayout(this);
    // The icon spans both rows, so the name and the version line stand beside it.
    grid->addWidget(icon, 0, 0, 2, 1, Qt::AlignTop);
    grid->addWidget(name, 0, 1);
    grid->addWidget(line, 1, 1);
    grid->addWidget(ok, 1, 2, Qt::AlignBottom);
    grid->setColumnStretch(1, 1);
    // Taken last, because the hint covers only what the grid already holds.
    setFixedSize(sizeHint());
}
