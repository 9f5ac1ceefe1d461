// The main window: the stage view as central widget, the menu with the
// F5 and F1 accelerators, and a two-pane status bar (command prompts on the left,
// the mode pane on the right). It shows what the player signals and hosts
// the commands' dialogs; the player does the work.
#pragma once

#include "core/service/list_service.h"
#include "lists/list_choice.h"

#include <QMainWindow>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

class CChildView;
class CKeysSheet;
class Player;
class QAction;
class QLabel;
class ServiceListsFetch;
class UiServices;
namespace platform {
struct ServerChoice;
}
namespace service {
struct ServiceList;
}

// What start-up does instead of the interactive commands: credentials that
// are already known (demo mode) and a list named on the command line.
struct StartupPlan {
    struct Credentials {
        std::string token;
        std::string tokenSecret;
    };
    std::optional<Credentials> credentials;
    std::optional<ListChoice> list;
};

class CMainFrame : public QMainWindow {
    Q_OBJECT

  public:
    // Builds the window around `player`; `ui` shows its boxes and dialogs
    // (both must outlive it). Runs no command: start-up calls
    // RunStartupCommands once the window is shown.
    CMainFrame(Player& player, UiServices& ui);
    ~CMainFrame() override;

    CChildView& View() { return *m_wndView; }
    Player& GetPlayer() { return m_player; }
    QAction* Action(int commandId) const;
    QLabel* ModePane() const { return m_modePane; }
    // "自動送り" beside the mode pane, shown while follow mode is on.
    QLabel* FollowPane() const { return m_followPane; }

    // The start-up commands, run from the event loop after the window is
    // shown, with the window as the dialogs' parent: the credentials command,
    // then the list choice, each replaced by what `plan` knows. The list
    // choice starts once the credentials are known (a keyring's answer
    // arrives through the event loop; nothing waits for it).
    void RunStartupCommands(const StartupPlan& plan);

    // Commands hosted here because they show dialogs.
    // Loads or acquires the access token (command::kOAuth) of the service
    // the settings name; `then` runs once the credentials are in the player
    // (at once with the file store and a kept version-1 token). On Mastodon a
    // token dialog it opens shows `openingNote` (may be empty).
    void OnOAuth(std::function<void()> then = {}, const QString& openingNote = {});
    // Chooses a list and starts it (command::kSelectList): the list file's
    // entries on the version-1 service, the account's lists on Mastodon.
    void OnSelectList();
    // Shows the keyboard-shortcuts sheet (command::kKeys: F1, and "?" on the
    // stage), made on first use and kept; it is not modal.
    void OnShowKeys();
    // The sheet once it was shown, else nullptr (owned by the window).
    CKeysSheet* KeysSheet() const { return m_keysSheet; }
    // "Server and account…" (command::kServerAndAccount, main_frame_server.cpp):
    // shows the server and the signed-in account; switches to another server
    // (the start dialog, then the sign-in and the list dialog) or signs out
    // (the token forgotten, the sign-in offered).
    void OnServerAndAccount();

    // Mode pane text (m_statusText).
    void SetModeText(const QString& text);
    // Window title to show (m_title); set at once when the window exists.
    void SetTitle(const QString& title);
    // The status bar's message pane; an empty text clears it.
    void SetMessagePaneText(const QString& text);

    QString m_statusText;
    QString m_title;

  signals:
    void AboutRequested();

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void BuildMenu();
    // The commands' prompts (status and tool tips) in the words of the
    // service (m_service->Words()).
    void ShowPrompts();
    void BuildStatusBar();
    void UpdateCommandStates();
    void ShowFollowMode(bool on);
    // Mastodon: starts the list, named by its title in the window title.
    void StartServiceList(const service::ServiceList& list);
    // Mastodon: looks up the list named on the command line (or the one
    // chosen last) among the account's lists (on a worker) and starts it;
    // when it cannot, says in a box why not, or with `dialogWhenNotPlayed`
    // opens the list dialog instead.
    void StartNamedServiceList(const QString& idOrTitle, bool dialogWhenNotPlayed = false);
    // The player dropped a token the server refused: on Mastodon the kept
    // token goes too and the token dialog asks again.
    void OnTokenRejected();
    // The start dialog ("Your server"); `then` runs once it chose a server
    // and the frame plays from it, not at all when it was cancelled.
    void ChooseServerThen(std::function<void()> then);
    // Plays from the server `choice` names: the current list's work stops,
    // the player and the frame's service are made for the new server.
    void SwitchServer(const platform::ServerChoice& choice);
    // Forgets this server's token (the client stays) and offers the sign-in.
    void SignOut();
    // The sign-in (its token dialog showing `openingNote`), then the list
    // dialog once a token came: what a start does.
    void SignInAndChooseList(const QString& openingNote = {});

    Player& m_player;
    UiServices& m_ui;
    // What the configured service offers (a code sign-in, the account's
    // lists): the frame's commands ask it, never which service it is.
    // Made again when the user switches to another server.
    std::shared_ptr<const service::ListService> m_service;
    CChildView* m_wndView = nullptr;  // owned by the window as central widget
    QLabel* m_modePane = nullptr;     // owned by the status bar
    QLabel* m_followPane = nullptr;   // owned by the status bar
    std::map<int, QAction*> m_actions;
    unsigned m_credentialsRun = 0;  // the latest credentials command; older answers are dropped
    std::unique_ptr<ServiceListsFetch> m_namedListLookup;  // for a list named at start-up
    CKeysSheet* m_keysSheet = nullptr;  // a child window, made when first shown
};
