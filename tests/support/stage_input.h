// The user's input to the stage view, sent straight to a widget: an arrow
// key, a wheel turn and a double-click.
#pragma once

#include <QPoint>
#include <QWidget>

void SendKey(QWidget& widget, Qt::Key key);
// A vertical wheel turn of `delta` (120 is one notch away from the user).
void SendWheel(QWidget& widget, int delta);
void SendDoubleClick(QWidget& widget, QPoint at);
