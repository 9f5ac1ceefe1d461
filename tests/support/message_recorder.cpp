/*
 * Collects message box texts through a sink set in the platform layer. The list is read and
 * changed only under the mutex, so a box may be reported from another thread than the test's.
 */
#include "support/message_recorder.h"

#include "platform/message_box.h"

MessageRecorder& MessageRecorder::Global() {
    static MessageRecorder recorder;
    return recorder;
}

void MessageRecorder::Install() {
    // The sink holds a bare pointer to this recorder, which must therefore outlive it; the static
    // one in Global lasts until exit.
    platform::SetMessageBoxSink([this](const QString& text) {
        std::lock_guard lock(m_mutex);
        m_texts.append(text);
    });
}

QStringList MessageRecorder::Texts() const {
    std::lock_guard lock(m_mutex);
    return m_texts;
}

void MessageRecorder::Clear() {
    std::lock_guard lock(m_mutex);
    m_texts.clear();
}
