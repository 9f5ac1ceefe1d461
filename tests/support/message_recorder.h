// Records the message boxes the program would show.
#pragma once

#include <QString>
#include <QStringList>

#include <mutex>

class MessageRecorder {
public:
    static MessageRecorder& Global();

    // Routes every message box to this recorder.
    void Install();

    QStringList Texts() const;
    void Clear();

private:
    mutable std::mutex m_mutex;
    QStringList m_texts;
};
