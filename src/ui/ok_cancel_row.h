// The OK/Cancel row of the program's dialogs: a QDialogButtonBox, so the
// desktop's style decides the buttons' order and the row's spacing.
#pragma once

class QDialogButtonBox;
class QPushButton;
class QWidget;

struct OkCancelRow {
    QDialogButtonBox* box = nullptr;
    QPushButton* ok = nullptr;      // object name "okButton", the default button
    QPushButton* cancel = nullptr;  // object name "cancelButton"
};

// Makes the row as a child of `dialog` with the program's own texts for the
// two buttons. It connects nothing: the dialog connects the buttons' clicks.
OkCancelRow MakeOkCancelRow(QWidget* dialog);
