#include "stage/stage_announcer.h"

#include <QAccessible>
#include <QtGlobal>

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
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    // Where Qt has announcements (object:announcement on AT-SPI), readers
    // that listen for those hear it too.
    QAccessibleAnnouncementEvent announcement(this, text);
    QAccessible::updateAccessibility(&announcement);
#endif
}
