/*
 * Two timers drive grabs of one window: a repeating one saves numbered PNG files, a single-shot
 * one saves an optional last picture and ends the event loop.
 */
#include "shell/window_shots.h"

#include <QCoreApplication>
#include <QDir>
#include <QPixmap>
#include <QWidget>

#include <cstdio>

WindowShots::WindowShots(QWidget* window, QObject* parent) : QObject(parent), m_window(window) {
    connect(&m_every, &QTimer::timeout, this, [this] {
        // The count rises before it is formatted, so the first file is window-0001.png; a save
        // that fails still uses up its number.
        Shoot(QDir(m_folder).filePath(QStringLiteral("window-%1.png").arg(++m_count, 4, 10, QLatin1Char('0'))));
    });
    m_quit.setSingleShot(true);
    connect(&m_quit, &QTimer::timeout, this, [this] {
        if (!m_finalShot.isEmpty() && !Shoot(m_finalShot)) {
            std::fprintf(stderr, "kalvex: cannot write %s\n", qPrintable(m_finalShot));
        }
        QCoreApplication::quit();
    });
}

void WindowShots::ShootEvery(int seconds, const QString& folder) {
    m_folder = folder;
    QDir().mkpath(folder);
    m_every.start(seconds * 1000);
}

void WindowShots::QuitAfter(int seconds, const QString& finalShot) {
    m_finalShot = finalShot;
    m_quit.start(seconds * 1000);
}

bool WindowShots::Shoot(const QString& file) const {
    return m_window->grab().save(file, "PNG");
}
