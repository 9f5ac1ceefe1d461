// The list finder ("リストを追加"): the user types a screen name, fetches that
// user's lists and chooses one with OK or a double click. The request runs on
// the UI thread while the dialog waits (bounded by the exchange timeouts).
#pragma once

#include "core/net/http.h"
#include "platform/settings.h"

#include <QDialog>

#include <string>

class QLineEdit;
class QListWidget;
class QPushButton;

class CDlgFindList : public QDialog {
    Q_OBJECT

  public:
    explicit CDlgFindList(const platform::Settings& settings, QWidget* parent = nullptr);

    // Set when the dialog ends with a choice: the user box's text at that
    // moment and the chosen list's name.
    std::u16string m_owner;
    std::u16string m_list;

    // "リストを取得": fetches the lists of the user named in the user box.
    // Empty box: nothing happens. Connect failure: nothing is shown and the
    // list box keeps its content.
    void OnGetLists();

    // Checks an answer and fills `listBox` (see the cases in the source).
    static void ShowLists(const net::Answer& answer, QListWidget* listBox);

    // OK or a double click: without a selected list nothing happens;
    // otherwise stores the choice and ends the dialog with OK.
    void OnChoose();

  private:
    platform::Settings m_settings;
    QLineEdit* m_userBox;           // control 3003
    QPushButton* m_getListsButton;  // control 3004
    QListWidget* m_listBox;         // control 3005, sorted, disabled until lists arrive
};
