// Screenshots of the main window for documentation and headless checks:
// periodic shots into a folder, a last shot before quitting, and the quit
// timer itself.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

class QWidget;

class WindowShots : public QObject {
    Q_OBJECT

public:
    explicit WindowShots(QWidget* window, QObject* parent = nullptr);

    // Writes window-NNNN.png into `folder` every `seconds`.
    void ShootEvery(int seconds, const QString& folder);
    // Quits the application after `seconds`, writing `finalShot` first when
    // it is not empty.
    void QuitAfter(int seconds, const QString& finalShot);

    // Grabs the window into `file` (PNG); false when it cannot be written.
    bool Shoot(const QString& file) const;

private:
    QWidget* m_window;
    QTimer m_every;
    QTimer m_quit;
    QString m_folder;
    QString m_finalShot;
    int m_count = 0;
};
