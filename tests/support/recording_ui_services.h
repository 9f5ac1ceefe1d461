// The UI services of the tests: message boxes are recorded instead of shown,
// dialogs are answered by a test's function (rejected by default) and
// browser addresses are recorded. UI thread only, like the services.
#pragma once

#include "ui/ui_services.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>

class RecordingUiServices final : public UiServices {
  public:
    // Records `text`. A box is closed at once (its `closed` runs before this
    // returns) unless boxes are held.
    void ShowMessage(QWidget* parent, const QString& text, std::function<void()> closed) override;
    // The answer of the function given to AnswerDialogs (QDialog::Rejected
    // when none is given).
    int RunDialog(QDialog& dialog) override;
    void OpenBrowser(const QString& address) override;

    // The texts of every box shown since the start or the last Clear, in order.
    QStringList Texts() const { return m_texts; }
    // Forgets the recorded texts and addresses (held boxes stay open).
    void Clear();

    // While on, boxes stay open until CloseOldestBox closes them; turning it
    // off closes none of those already open.
    void HoldBoxes(bool hold) { m_holdBoxes = hold; }
    // How many held boxes are open.
    int OpenBoxCount() const { return static_cast<int>(m_openBoxes.size()); }
    // Closes the box opened first among those still open and runs its
    // `closed`. False when none is open.
    bool CloseOldestBox();

    // Answers every dialog run from now on with `answer`, which gets the
    // dialog before it was ever shown (an empty function: reject them all).
    // `[](QDialog& d) { return d.exec(); }` runs them for real, for tests
    // that work them with the modal driver.
    void AnswerDialogs(std::function<int(QDialog&)> answer) { m_answer = std::move(answer); }

    // The addresses given to the browser since the start or the last Clear.
    QStringList BrowserAddresses() const { return m_addresses; }

  private:
    QStringList m_texts;
    QStringList m_addresses;
    bool m_holdBoxes = false;
    std::deque<std::function<void()>> m_openBoxes;  // each box's `closed`
    std::function<int(QDialog&)> m_answer;
};
