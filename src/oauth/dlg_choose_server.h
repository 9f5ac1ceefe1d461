// "Your server": the start dialog, run when no service is set up yet and
// from "Server and account…". The user names a Mastodon-API instance by its
// address ("mastodon.social", "https://gts.example", "http://127.0.0.1:8080";
// https when no scheme is given), or, as the second choice, the version-1
// API host with its consumer key and secret. OK checks a Mastodon address on
// a worker (the instance's own description: /api/v2/instance, else
// /api/v1/instance), and once it answers as an instance writes the choice to
// the configuration file and closes; the status line says why not
// otherwise, and nothing is written. A version-1 choice is checked for its
// form only (no request). The dialog keeps painting while the check is out;
// OK is held meanwhile, and Cancel or Escape stops the check.
#pragma once

#include "core/service/mastodon/instance_check.h"
#include "platform/background_task.h"
#include "platform/settings.h"

#include <QDialog>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class CDlgChooseServer : public QDialog {
    Q_OBJECT

  public:
    // `settings` give the configuration folder, the bounds of the check and
    // the server chosen now (shown as the dialog opens).
    explicit CDlgChooseServer(const platform::Settings& settings, QWidget* parent = nullptr);

    QRadioButton* MastodonChoice() const { return m_mastodonChoice; }
    QRadioButton* Version1Choice() const { return m_version1Choice; }
    QLineEdit* AddressBox() const { return m_addressBox; }
    QLineEdit* ApiHostBox() const { return m_apiHostBox; }
    QLineEdit* ConsumerKeyBox() const { return m_consumerKeyBox; }
    QLineEdit* ConsumerSecretBox() const { return m_consumerSecretBox; }
    QLabel* StatusLine() const { return m_statusLine; }
    QPushButton* OkButton() const { return m_okButton; }
    bool Checking() const { return m_check.Running(); }

    // Checks the choice; writes it and closes with OK when it holds.
    void OnOK();
    void accept() override { OnOK(); }
    void done(int result) override;

    // Out: the server written to the configuration file, set when the
    // dialog closed with OK.
    std::optional<platform::ServerChoice> m_chosen;

  private:
    void BuildControls();
    void ShowChoice();
    void ApplyCheck(const std::string& address, const mastodon::InstanceCheck& check);
    // Writes `choice` and closes, or says in the status line why it cannot.
    void Keep(platform::ServerChoice choice);
    void HoldOk(bool held);

    const platform::Settings m_settings;
    QRadioButton* m_mastodonChoice = nullptr;
    QRadioButton* m_version1Choice = nullptr;
    QLineEdit* m_addressBox = nullptr;
    QLineEdit* m_apiHostBox = nullptr;
    QLineEdit* m_consumerKeyBox = nullptr;
    QLineEdit* m_consumerSecretBox = nullptr;
    QLabel* m_statusLine = nullptr;
    QPushButton* m_okButton = nullptr;
    platform::BackgroundTask m_check;
};
