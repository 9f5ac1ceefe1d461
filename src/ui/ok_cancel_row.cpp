/*
 * Builds the button row and returns pointers that own nothing: the dialog deletes the box, and
 * with it both buttons.
 */
#include "ui/ok_cancel_row.h"

#include "platform/ui_text.h"

#include <QDialogButtonBox>
#include <QPushButton>

OkCancelRow MakeOkCancelRow(QWidget* dialog) {
    OkCancelRow row;
    row.box = new QDialogButtonBox(dialog);
    row.ok = row.box->addButton(UiText::tr("OK"), QDialogButtonBox::AcceptRole);
    row.ok->setObjectName(QStringLiteral("okButton"));
    row.ok->setDefault(true);
    row.cancel = row.box->addButton(UiText::tr("キャンセル"), QDialogButtonBox::RejectRole);
    row.cancel->setObjectName(QStringLiteral("cancelButton"));
    // With auto-default on, Enter would press Cancel while it has the focus; off, Enter still goes
    // to OK.
    row.cancel->setAutoDefault(false);
    return row;
}
