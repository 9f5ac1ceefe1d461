// kalvex-bare-timer: the floor for Kalvex's own process at rest. A window
// of the stage's size that paints black, and a 20 ms timer that does
// nothing, like the playback timer with nothing to do. Runs until killed or
// for the seconds given as its only argument.
#include <QApplication>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <cstdlib>

namespace {

class BlackWindow : public QWidget {
  protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Qt::black); }
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    BlackWindow window;
    window.resize(1060, 640);
    window.show();
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [] {});
    tick.start(20);
    if (argc > 1) {
        QTimer::singleShot(std::atoi(argv[1]) * 1000, &app, &QApplication::quit);
    }
    return app.exec();
}
