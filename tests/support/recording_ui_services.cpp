/*
 * Keeps the texts and addresses in plain lists and the callbacks of held boxes in a queue, so a
 * test decides when the code behind a box goes on. Nothing is locked.
 */
#include "support/recording_ui_services.h"

#include <utility>

void RecordingUiServices::ShowMessage(QWidget*, const QString& text, std::function<void()> closed) {
    m_texts.append(text);
    if (m_holdBoxes) {
        // An empty callback is queued as well, so that OpenBoxCount counts the box.
        m_openBoxes.push_back(std::move(closed));
        return;
    }
    if (closed) {
        closed();
    }
}

int RecordingUiServices::RunDialog(QDialog& dialog) {
    return m_answer ? m_answer(dialog) : int(QDialog::Rejected);
}

void RecordingUiServices::OpenBrowser(const QString& address) {
    m_addresses.append(address);
}

void RecordingUiServices::Clear() {
    m_texts.clear();
    m_addresses.clear();
}

bool RecordingUiServices::CloseOldestBox() {
    if (m_openBoxes.empty()) {
        return false;
    }
    // Taken out of the queue before it runs, because the callback may itself open or close a box
    // and so change the queue.
    std::function<void()> closed = std::move(m_openBoxes.front());
    m_openBoxes.pop_front();
    if (closed) {
        closed();
    }
    return true;
}
