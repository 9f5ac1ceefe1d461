// "Server and account": the server the program plays from and the account
// signed in there (its display name and @acct, asked of the server on a
// worker when the dialog is first shown, where the service can say who a
// token belongs to). Its buttons end it with what the user chose: another
// server (the start dialog runs next), signing out (this server's token is
// forgotten), or nothing.
#pragma once

#include "core/service/list_service.h"
#include "platform/background_task.h"
#include "platform/settings.h"

#include <QDialog>

#include <memory>
#include <optional>
#include <string>

class QLabel;
class QPushButton;
class QShowEvent;

class CDlgAccount : public QDialog {
    Q_OBJECT

  public:
    enum class Choice { kNone, kSwitchServer, kSignOut };

    // `service` is the one the frame plays from (its AccountOfToken() may be null);
    // `token`: the signed-in token, none when signed out.
    CDlgAccount(std::shared_ptr<const service::ListService> service,
                const platform::Settings& settings, std::optional<std::string> token,
                QWidget* parent = nullptr);

    QLabel* ServerLine() const { return m_serverLine; }
    QLabel* AccountLine() const { return m_accountLine; }
    QPushButton* SwitchButton() const { return m_switchButton; }
    QPushButton* SignOutButton() const { return m_signOutButton; }
    bool Fetching() const { return m_fetch.Running(); }
    void done(int result) override;

    // Out: what the user chose (kNone when the dialog was closed).
    Choice m_choice = Choice::kNone;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void ShowAccount(const service::AccountReply& reply);

    const std::shared_ptr<const service::ListService> m_service;
    const platform::Settings m_settings;
    const std::optional<std::string> m_token;
    QLabel* m_serverLine = nullptr;
    QLabel* m_accountLine = nullptr;
    QPushButton* m_switchButton = nullptr;
    QPushButton* m_signOutButton = nullptr;
    platform::BackgroundTask m_fetch;
    bool m_fetchStarted = false;
};
