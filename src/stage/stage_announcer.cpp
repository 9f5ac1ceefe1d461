#include "stage/stage_announcer.h"

#include <QAccessible>

StageAnnouncer::StageAnnouncer(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("stage-announcer"));
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    resize(0, 0);
}

void StageAnnouncer::Announce(const QString& text) {
    m_text = text;
    ++m_count;
    // The accessible name is the text (stage_accessible.cpp); a second
    // announcement of the same words is still a name change to the reader.
    QAccessibleEvent event(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}
