// The list finder ("リストを追加"): the user types a screen name, fetches that
// user's lists and chooses one with OK or a double click. The request runs on
// a worker thread: the dialog keeps repainting, its buttons are held while
// the request runs, and closing the dialog stops the request.
#pragma once

#include "core/lists/user_lists.h"
#include "platform/background_task.h"
#include "platform/settings.h"

#include <QDialog>

#include <string>

class QLineEdit;
class QListWidget;
class QPushButton;
class UiServices;

class CDlgFindList : public QDialog {
    Q_OBJECT

  public:
    // `ui` shows the boxes (and must outlive the dialog).
    CDlgFindList(const platform::Settings& settings, UiServices& ui, QWidget* parent = nullptr);

    // Set when the dialog ends with a choice: the user box's text at that
    // moment and the chosen list's name.
    std::u16string m_owner;
    std::u16string m_list;

    // "リストを取得": starts fetching the lists of the user named in the
    // user box and returns at once; the answer is shown when it arrives.
    // Empty box: nothing happens. Connect failure: nothing is shown and the
    // list box keeps its content.
    void OnGetLists();
    // Whether a request is under way (the buttons are held meanwhile).
    bool Fetching() const { return m_fetch.Running(); }

    // Shows a reply: its message box (through `ui`, over `parent`), or its
    // names in `listBox` (see the cases in the source).
    static void ShowLists(const lists::UserListsReply& reply, QListWidget* listBox, UiServices& ui,
                          QWidget* parent);

    // OK or a double click: without a selected list nothing happens;
    // otherwise stores the choice and ends the dialog with OK.
    void OnChoose();

    // Ends the dialog; a request under way is stopped first.
    void done(int result) override;

  private:
    void HoldButtons(bool held);
    void OnListsArrived(lists::UserListsReply reply);

    platform::Settings m_settings;
    UiServices& m_ui;
    QLineEdit* m_userBox;           // control 3003
    QPushButton* m_getListsButton;  // control 3004
    QListWidget* m_listBox;         // control 3005, sorted, disabled until lists arrive
    QPushButton* m_okButton;
    platform::BackgroundTask m_fetch;
};
