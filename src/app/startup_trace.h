// Start-up timing for scripts/measure-startup: with KALVEX_TRACE_STARTUP set
// in the environment, the stage's first paint and its first paint with
// cards are written to standard error as CLOCK_MONOTONIC nanoseconds
// ("first-paint N", "first-cards N"), and the program quits after the
// latter. Without the variable nothing is made.
#pragma once

#include <QObject>

#include <memory>

class Player;
class QWidget;

class StartupTrace : public QObject {
    Q_OBJECT

  public:
    // A trace of `stage`'s paints when the environment asks for one, else null.
    static std::unique_ptr<StartupTrace> FromEnvironment(QWidget& stage, const Player& player);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    StartupTrace(QWidget& stage, const Player& player);

    const Player& m_player;
    bool m_painted = false;
};
