/*
 * Watches a widget's paint events from outside through an event filter, and reports two moments in
 * the player's start-up. One paint can yield both lines if statuses are already there.
 */
#include "app/startup_trace.h"

#include "player/player.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

long long MonotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

}  // namespace

std::unique_ptr<StartupTrace> StartupTrace::FromEnvironment(QWidget& stage, const Player& player) {
    const char* wanted = std::getenv("KALVEX_TRACE_STARTUP");
    // An empty value counts as unset.
    if (wanted == nullptr || *wanted == '\0') {
        return nullptr;
    }
    return std::unique_ptr<StartupTrace>(new StartupTrace(stage, player));
}

StartupTrace::StartupTrace(QWidget& stage, const Player& player) : m_player(player) {
    stage.installEventFilter(this);
}

bool StartupTrace::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Paint) {
        // False lets the event go on to the widget, so tracing never suppresses a paint.
        return false;
    }
    if (!m_painted) {
        m_painted = true;
        std::fprintf(stderr, "first-paint %lld\n", MonotonicNs());
    }
    if (!m_player.StatusList().empty()) {
        std::fprintf(stderr, "first-cards %lld\n", MonotonicNs());
        watched->removeEventFilter(this);
        // Queued rather than called directly, so the current paint is delivered before the program
        // quits.
        QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
    }
    return false;
}
