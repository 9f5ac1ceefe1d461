/*
 * Builds each Qt event on the stack and hands it over with sendEvent, which bypasses the event
 * queue, so the widget's handlers have already run when the function returns.
 */
#include "support/stage_input.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

void SendKey(QWidget& widget, Qt::Key key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(&widget, &press);
}

void SendWheel(QWidget& widget, int delta) {
    // Only the vertical angle delta matters here; the position is arbitrary.
    QWheelEvent wheel(QPointF(100, 100), QPointF(100, 100), QPoint(), QPoint(0, delta),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&widget, &wheel);
}

void SendDoubleClick(QWidget& widget, QPoint at) {
    QMouseEvent click(QEvent::MouseButtonDblClick, at, widget.mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&widget, &click);
}
