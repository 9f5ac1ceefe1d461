// The frame's server commands: the start dialog, switching to another
// server, and signing out (CMainFrame, main_frame.h).
#include "core/service/make_list_service.h"
#include "lists/service_lists_fetch.h"
#include "oauth/dlg_account.h"
#include "oauth/dlg_choose_server.h"
#include "oauth/mastodon_credentials.h"
#include "platform/ui_text.h"
#include "player/player.h"
#include "shell/main_frame.h"
#include "ui/ui_services.h"

void CMainFrame::ChooseServerThen(std::function<void()> then) {
    CDlgChooseServer dialog(m_player.Settings(), this);
    if (m_ui.RunDialog(dialog) != QDialog::Accepted || !dialog.m_chosen) {
        return;  // the window stays as it is
    }
    SwitchServer(*dialog.m_chosen);
    if (then) {
        then();
    }
}

void CMainFrame::SwitchServer(const platform::ServerChoice& choice) {
    // The current list's work stops before anything of the old server is
    // let go; an answer still out for the old server is dropped.
    m_namedListLookup->Stop();
    ++m_credentialsRun;
    m_player.UseServer(platform::WithServer(m_player.Settings(), choice));
    m_service = service::MakeListService(m_player.Settings().service, m_player.Settings().apiHost,
                                         service::CardTexts::Source());
    SetTitle(QString());
    SetModeText(QStringLiteral("Starting"));
    SetMessagePaneText(QString());
    UpdateCommandStates();
}

void CMainFrame::SignInAndChooseList(const QString& openingNote) {
    OnOAuth(
        [this] {
            if (m_player.Token()) {
                OnSelectList();
            }
        },
        openingNote);
}

void CMainFrame::SignOut() {
    m_player.StopWorkers();
    // What was kept of the instance's lists goes with the account.
    m_player.ForgetStoredInstance();
    ++m_credentialsRun;
    m_player.UseCredentials(std::nullopt, std::nullopt);
    SetModeText(QStringLiteral("Starting"));
    UpdateCommandStates();
    DropMastodonToken(m_player.Settings(), this, [this] {
        SignInAndChooseList(UiText::tr(
            "サインアウトしました。もう一度サインインするには、ブラウザーで承認してください。"));
    });
}

void CMainFrame::OnServerAndAccount() {
    CDlgAccount dialog(m_service, m_player.Settings(), m_player.Token(), this);
    m_ui.RunDialog(dialog);
    switch (dialog.m_choice) {
        case CDlgAccount::Choice::kSwitchServer:
            ChooseServerThen([this] { SignInAndChooseList(); });
            return;
        case CDlgAccount::Choice::kSignOut:
            SignOut();
            return;
        case CDlgAccount::Choice::kNone:
            return;
    }
}
