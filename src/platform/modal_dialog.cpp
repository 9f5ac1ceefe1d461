/*
 * Runs a dialog through QDialog::exec, or hands it to the sink set in its place.
 */
#include "platform/modal_dialog.h"

#include <mutex>

namespace platform {
namespace {

std::mutex g_sinkMutex;
ModalDialogSink g_sink;

}  // namespace

void SetModalDialogSink(ModalDialogSink sink) {
    std::lock_guard lock(g_sinkMutex);
    g_sink = std::move(sink);
}

int RunModalDialog(QDialog& dialog) {
    // A copy, so the lock is not held while the dialog runs.
    ModalDialogSink sink;
    {
        std::lock_guard lock(g_sinkMutex);
        sink = g_sink;
    }
    return sink ? sink(dialog) : dialog.exec();
}

}  // namespace platform
