// Running a dialog modally, replaceable for tests.
#pragma once

#include <QDialog>

#include <functional>

namespace platform {

// Runs `dialog` modally (QDialog::exec) and returns its result
// (QDialog::Accepted or QDialog::Rejected).
int RunModalDialog(QDialog& dialog);

// Replaces the modal run by `sink`, which gets the dialog before it was
// ever shown and returns the result (tests answer dialogs without a user).
// An empty sink restores the modal run.
using ModalDialogSink = std::function<int(QDialog& dialog)>;
void SetModalDialogSink(ModalDialogSink sink);

}  // namespace platform
