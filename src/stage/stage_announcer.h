// The stage's voice for assistive technology: an object of the
// notification role whose name is the last announcement. Qt 6.4 has no
// announcement event, so a screen reader hears a new announcement as the
// change of this object's name. It shows nothing (no size, no paint).
#pragma once

#include <QString>
#include <QWidget>

class StageAnnouncer : public QWidget {
    Q_OBJECT

  public:
    explicit StageAnnouncer(QWidget* parent);

    // Makes `text` the object's name and tells assistive technology.
    void Announce(const QString& text);
    const QString& Text() const { return m_text; }
    // How many announcements were made (for inspection).
    int Count() const { return m_count; }

  private:
    QString m_text;
    int m_count = 0;
};
