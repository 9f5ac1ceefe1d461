// Operating modal dialogs from a test: QDialog::exec() blocks the test, so
// the steps are queued first and run from the dialog's own event loop once
// a dialog of the wanted class is the active modal widget.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

// Runs `step` with the dialog as soon as a modal `Dialog` is active. When
// none appears within `patience`, the test fails and whatever modal dialog
// is active is rejected, so the test never hangs.
template <class Dialog>
void WhenModal(std::function<void(Dialog*)> step,
               std::chrono::milliseconds patience = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    auto* timer = new QTimer(QApplication::instance());
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, deadline, step = std::move(step)] {
        if (auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            step(dialog);
            return;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            timer->stop();
            timer->deleteLater();
            ADD_FAILURE() << "no modal " << Dialog::staticMetaObject.className() << " appeared";
            if (auto* other = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                other->reject();
            }
        }
    });
    timer->start();
}
