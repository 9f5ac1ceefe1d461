// The list selection dialog on the Mastodon service ("リストを選択"): the
// signed-in account's lists by title, fetched on a worker when the dialog is
// first shown, with the list chosen last on this instance selected. OK (or
// Return) takes the selection and is enabled only while a list is selected.
// The box's placeholder says where the fetch stands (loading, choose one,
// none, failed); an account without lists is told that lists are made in the
// server's web interface. There is no finder here: the account's own lists
// are all there is to choose from.
#pragma once

#include "core/service/list_service.h"
#include "lists/service_lists_fetch.h"
#include "platform/settings.h"

#include <QDialog>

#include <string>

class QComboBox;
class QLabel;
class QPushButton;
class QShowEvent;
class UiServices;

class CDlgSelectServiceList : public QDialog {
    Q_OBJECT

  public:
    // `token` signs the request for the lists; `ui` shows the boxes (and
    // must outlive the dialog).
    CDlgSelectServiceList(const platform::Settings& settings, std::string token, UiServices& ui,
                          QWidget* parent = nullptr);

    // Set by OK: the chosen list's id and title.
    service::ServiceList m_chosen;

    // Whether the lists are being fetched (nothing can be chosen meanwhile).
    bool Fetching() const { return m_fetch.Running(); }

    // OK: without a selection nothing happens (the button is disabled then,
    // but Return or a caller may still ask); otherwise the selected list
    // is stored in m_chosen, remembered as this instance's last choice and
    // the dialog ends with OK.
    void OnOK();

    // Ends the dialog; a fetch under way is stopped first.
    void done(int result) override;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    // Fills the combo box (or shows the failure in a box, the box empty).
    void OnListsArrived(service::ServiceListsReply reply);
    // OK is offered exactly while a list is selected.
    void UpdateOkButton();

    platform::Settings m_settings;
    std::string m_token;
    UiServices& m_ui;
    QComboBox* m_combo;  // the titles; each item's data is the list's id
    QLabel* m_noListsHint;  // shown when the account has no lists
    QPushButton* m_okButton;
    ServiceListsFetch m_fetch;
    bool m_fetchStarted = false;
};
