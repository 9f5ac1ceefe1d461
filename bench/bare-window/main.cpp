// kalvex-bare-window: the floor of Kalvex's start-up time. A window of the
// stage's size that paints black; at its first paint it prints the
// CLOCK_MONOTONIC time in nanoseconds ("first-paint N") on standard error,
// as Kalvex does under KALVEX_TRACE_STARTUP, and quits.
#include <QApplication>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <ctime>

namespace {

long long MonotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

class BlackWindow : public QWidget {
  protected:
    void paintEvent(QPaintEvent*) override {
        if (!m_painted) {
            m_painted = true;
            std::fprintf(stderr, "first-paint %lld\n", MonotonicNs());
            QTimer::singleShot(0, qApp, &QApplication::quit);
        }
        QPainter(this).fillRect(rect(), Qt::black);
    }

  private:
    bool m_painted = false;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    BlackWindow window;
    window.resize(1060, 640);
    window.show();
    return app.exec();
}
