#include "shell/main_frame.h"

#include "core/service/last_lists.h"
#include "core/service/make_list_service.h"
#include "core/text/utf8.h"
#include "lists/choose_list.h"
#include "lists/last_list_store.h"
#include "lists/named_list.h"
#include "lists/service_lists_fetch.h"
#include "oauth/credentials_store.h"
#include "oauth/mastodon_credentials.h"
#include "platform/ui_text.h"
#include "player/commands.h"
#include "player/player.h"
#include "shell/key_table.h"
#include "shell/keys_sheet.h"
#include "shell/program_icon.h"
#include "stage/child_view.h"
#include "ui/ui_services.h"

#include <QAccessible>
#include <QAction>
#include <QCloseEvent>
#include <QLabel>
#include <QMenuBar>
#include <QStatusBar>

#include <algorithm>
#include <iterator>
#include <map>
#include <optional>
#include <variant>

namespace {

enum class MenuName { kFile, kLoad, kAutoUpdate, kHelp };

struct MenuSpec {
    MenuName name;
    std::optional<MenuName> parent;  // none: on the menu bar
    // The source text only: the table is a compile-time constant, so the translation is looked up
    // when the menu is made.
    const char* title;
    bool showsCommandStates;  // holds commands that are enabled by the player's state
};

// Each MenuName needs a row here, because MenuMaker uses the search result without testing for a
// miss. The order of the rows does not set the order of the menus.
constexpr MenuSpec kMenus[] = {
    {MenuName::kFile, std::nullopt, QT_TRANSLATE_NOOP("Kalvex", "ファイル (&F)"), false},
    {MenuName::kLoad, std::nullopt, QT_TRANSLATE_NOOP("Kalvex", "読み込み (&L)"), true},
    {MenuName::kAutoUpdate, MenuName::kLoad, QT_TRANSLATE_NOOP("Kalvex", "自動更新 (&A)"), true},
    {MenuName::kHelp, std::nullopt, QT_TRANSLATE_NOOP("Kalvex", "ヘルプ (&H)"), false},
};

// One menu command: where it stands, its texts (the prompt shows in the
// status bar while the command is highlighted) and what it runs.
struct MenuCommand {
    MenuName menu;
    int commandId;
    const char* text;
    const char* prompt;
    // A plain function pointer keeps the table constexpr. The functions can capture nothing, so
    // the frame and the player are handed to them; `checked` has meaning only for checkable
    // commands.
    void (*run)(CMainFrame& frame, Player& player, bool checked);
    std::optional<Qt::Key> shortcut = std::nullopt;  // works anywhere in the window
    bool checkable = false;
};

// The menu commands in menu order.
constexpr MenuCommand kMenuCommands[] = {
    {MenuName::kFile, command::kOAuth, QT_TRANSLATE_NOOP("Kalvex", "OAuth 認証 (&A)"),
     QT_TRANSLATE_NOOP("Kalvex", "OAuth 認証のトークンを取得または読み込みます"),
     [](CMainFrame& frame, Player&, bool) { frame.OnOAuth(); }},
    {MenuName::kFile, command::kSelectList, QT_TRANSLATE_NOOP("Kalvex", "リストを選択 (&L)"),
     QT_TRANSLATE_NOOP("Kalvex", "Twitter リストを選択します"),
     [](CMainFrame& frame, Player&, bool) { frame.OnSelectList(); }},
    {MenuName::kFile, command::kServerAndAccount,
     QT_TRANSLATE_NOOP("Kalvex", "サーバーとアカウント… (&S)"),
     QT_TRANSLATE_NOOP("Kalvex",
                       "接続するサーバーとサインインしたアカウントを表示または変更します"),
     [](CMainFrame& frame, Player&, bool) { frame.OnServerAndAccount(); }},
    {MenuName::kFile, command::kForgetList, QT_TRANSLATE_NOOP("Kalvex", "このリストを忘れる (&G)"),
     QT_TRANSLATE_NOOP("Kalvex",
                       "このリストについて保存したステータスと読んだ位置を消去します"),
     [](CMainFrame&, Player& player, bool) { player.ForgetStoredList(); }},
    {MenuName::kFile, command::kExit, QT_TRANSLATE_NOOP("Kalvex", "終了 (&X)"),
     QT_TRANSLATE_NOOP("Kalvex", "Exit"), [](CMainFrame& frame, Player&, bool) { frame.close(); }},
    {MenuName::kLoad, command::kUpdateNow, QT_TRANSLATE_NOOP("Kalvex", "今すぐ更新 (&N)"),
     QT_TRANSLATE_NOOP("Kalvex", "最新の Tweet を取得します"),
     [](CMainFrame&, Player& player, bool) { player.UpdateNow(); }, Qt::Key_F5},
    {MenuName::kAutoUpdate, command::kStop, QT_TRANSLATE_NOOP("Kalvex", "停止 (&S)"),
     QT_TRANSLATE_NOOP("Kalvex", "自動更新を停止します"),
     [](CMainFrame&, Player& player, bool) { player.StopUpdates(); }},
    {MenuName::kAutoUpdate, command::kResume, QT_TRANSLATE_NOOP("Kalvex", "再開 (&R)"),
     QT_TRANSLATE_NOOP("Kalvex", "自動更新を再開します"),
     [](CMainFrame&, Player& player, bool) { player.ResumeUpdates(); }},
    {MenuName::kLoad, command::kReload, QT_TRANSLATE_NOOP("Kalvex", "読み直し (&R)"),
     QT_TRANSLATE_NOOP("Kalvex", "表示されている Tweet 以降を再ロードします"),
     [](CMainFrame&, Player& player, bool) { player.Reload(); }},
    // Only the user's choice is remembered: triggered, not toggled, so that
    // showing the mode that --follow or the setting chose saves nothing.
    {MenuName::kLoad, command::kFollow, QT_TRANSLATE_NOOP("Kalvex", "自動送り (&F)"),
     QT_TRANSLATE_NOOP("Kalvex", "新しいカードを読む速さで自動的に送ります"),
     [](CMainFrame&, Player& player, bool checked) { player.ChooseFollowMode(checked); },
     std::nullopt, true},
    {MenuName::kHelp, command::kKeys, QT_TRANSLATE_NOOP("Kalvex", "キーボード ショートカット (&K)"),
     QT_TRANSLATE_NOOP("Kalvex", "キーボード ショートカットの一覧を表示します"),
     [](CMainFrame& frame, Player&, bool) { frame.OnShowKeys(); }, Qt::Key_F1},
    {MenuName::kHelp, command::kAbout, QT_TRANSLATE_NOOP("Kalvex", "About Kalvex (&A)"),
     QT_TRANSLATE_NOOP("Kalvex", "About"),
     [](CMainFrame& frame, Player&, bool) { emit frame.AboutRequested(); }},
};

// The prompts above name the version-1 service's things ("Twitter リスト",
// "Tweet"); on a service with neutral words these read in its own terms.
struct NeutralPrompt {
    int commandId;
    const char* prompt;
};

constexpr NeutralPrompt kNeutralPrompts[] = {
    {command::kSelectList, QT_TRANSLATE_NOOP("Kalvex", "リストを選択します")},
    {command::kUpdateNow, QT_TRANSLATE_NOOP("Kalvex", "最新の投稿を取得します")},
    {command::kReload, QT_TRANSLATE_NOOP("Kalvex", "表示されている投稿以降を再ロードします")},
};

// The prompt of `item` in the words of a service.
const char* PromptIn(service::ServiceWords words, const MenuCommand& item) {
    if (words == service::ServiceWords::kNeutral) {
        for (const NeutralPrompt& neutral : kNeutralPrompts) {
            if (neutral.commandId == item.commandId) {
                return neutral.prompt;
            }
        }
    }
    return item.prompt;
}

// Makes each menu when it is first asked for, so that menus and submenus
// stand in the order of the first commands added to them.
class MenuMaker {
  public:
    explicit MenuMaker(QMenuBar& bar) : m_bar(bar) {}

    // A submenu first asks for its parent, which is made if need be. The first kAutoUpdate command
    // comes after kUpdateNow in the table, so the submenu is added to the existing kLoad menu
    // below that command and above kReload, which follows later.
    QMenu& Get(MenuName name) {
        // The reference must survive the nested Get below, which may insert the parent into the
        // same map. Insertion into a std::map leaves references to other entries valid.
        QMenu*& menu = m_made[name];
        if (menu == nullptr) {
            const MenuSpec& spec =
                *std::find_if(std::begin(kMenus), std::end(kMenus),
                              [name](const MenuSpec& s) { return s.name == name; });
            const QString title = UiText::tr(spec.title);
            menu = spec.parent ? Get(*spec.parent).addMenu(title) : m_bar.addMenu(title);
        }
        return *menu;
    }

  private:
    QMenuBar& m_bar;
    std::map<MenuName, QMenu*> m_made;  // owned by the menu bar
};

}  // namespace

CMainFrame::CMainFrame(Player& player, UiServices& ui)
    : m_player(player),
      m_ui(ui),
      m_service(service::MakeListService(player.Settings().service, player.Settings().apiHost,
                                         service::CardTexts::Source())),
      m_namedListLookup(std::make_unique<ServiceListsFetch>()) {
    setWindowIcon(ProgramIcon());
    m_wndView = new CChildView(m_player, m_ui, this);
    setCentralWidget(m_wndView);
    setFocusProxy(m_wndView);
    BuildMenu();
    BuildStatusBar();
    // "?" on the stage is the same command as F1.
    connect(m_wndView, &CChildView::KeysRequested, m_actions.at(command::kKeys), &QAction::trigger);
    SetModeText(QStringLiteral("Starting"));
    connect(&m_player, &Player::ModeTextChanged, this, &CMainFrame::SetModeText);
    connect(&m_player, &Player::TitleChanged, this, &CMainFrame::SetTitle);
    connect(&m_player, &Player::MessagePaneChanged, this, &CMainFrame::SetMessagePaneText);
    connect(&m_player, &Player::CommandStatesChanged, this, &CMainFrame::UpdateCommandStates);
    connect(&m_player, &Player::FollowModeChanged, this, &CMainFrame::ShowFollowMode);
    ShowFollowMode(m_player.FollowMode());
    // The player goes on while a box is open; what waits for the box (a
    // failed fetch's pause) waits for its closing.
    connect(&m_player, &Player::MessageBoxRequested, this,
            [this](const QString& text, BoxToken token) {
                m_ui.ShowMessage(this, text,
                                 [player = &m_player, token] { player->MessageBoxClosed(token); });
            });
    connect(&m_player, &Player::TokenRejected, this, &CMainFrame::OnTokenRejected);
    UpdateCommandStates();
    resize(1060, 640);
}

// The frame only refers to the player, which its owner destroys after the frame. A window closed
// by the user has already been through closeEvent, so Shutdown must bear a second call.
CMainFrame::~CMainFrame() {
    m_player.Shutdown();
}

void CMainFrame::RunStartupCommands(const StartupPlan& plan) {
    // Asked of the service in use when it runs (a first start chose it just
    // before); a list named in another service's form is chosen in the dialog.
    auto chooseList = [this, list = plan.list] {
        if (list && m_service->Lists() != nullptr && !list->idOrTitle.isEmpty()) {
            StartNamedServiceList(list->idOrTitle);
        } else if (list && m_service->Lists() == nullptr && !list->owner.isEmpty()) {
            m_player.ReadMembersAndStart(Utf16ToUtf8(list->owner.toStdU16String()),
                                         Utf16ToUtf8(list->list.toStdU16String()));
        } else if (const std::optional<std::string> last = ReadLastList(m_player.Settings());
                   last && m_service->Lists() != nullptr) {
            // A service whose account has lists plays the one chosen last on
            // this instance again with no dialog; the dialog opens when that
            // list is gone or the lists cannot be read.
            StartNamedServiceList(QString::fromStdString(*last), /*dialogWhenNotPlayed=*/true);
        } else {
            OnSelectList();
        }
    };
    if (plan.credentials) {
        m_player.UseCredentials(plan.credentials->token, plan.credentials->tokenSecret);
        chooseList();
    } else if (!m_player.Settings().serviceConfigured) {
        // A first start: the server is asked for before anything signs in.
        ChooseServerThen([this, chooseList = std::move(chooseList)]() mutable {
            OnOAuth(std::move(chooseList));
        });
    } else {
        OnOAuth(std::move(chooseList));
    }
}

void CMainFrame::OnOAuth(std::function<void()> then, const QString& openingNote) {
    m_player.UseCredentials(std::nullopt, std::nullopt);
    const unsigned run = ++m_credentialsRun;
    if (m_service->SignIn() == service::SignInKind::kNone) {
        // Nothing to sign in to: what comes next runs at once.
        if (then) {
            then();
        }
        return;
    }
    CredentialsDone shown = [this, run, then = std::move(then)](CredentialsOutcome outcome) {
        if (run != m_credentialsRun) {
            return;  // a later credentials command took over
        }
        m_player.UseCredentials(std::move(outcome.token), std::move(outcome.tokenSecret));
        // What comes next (the list command at start-up) waits until the
        // box is answered, so boxes and dialogs open one at a time.
        if (outcome.result == kCredentialsBroken) {
            m_ui.ShowMessage(this, UiText::tr("認証情報のファイルが壊れています。"), then);
        } else if (outcome.result == kCredentialsKeyringUnread) {
            m_ui.ShowMessage(
                this,
                UiText::tr("アクセストークンの秘密はデスクトップのキーリングに保管されていますが、"
                           "読み出せませんでした (キーリングがロックされ、解除が取り消された"
                           "ようです)。\nこの実行はサインインしないまま続きます。キーリングの"
                           "ロックを解除してから「ファイル」の「OAuth 認証」を選んでください。"),
                then);
        } else if (then) {
            then();
        }
    };
    if (m_service->SignInWithCode() != nullptr) {
        LoadMastodonCredentialsThen(m_player.Settings(), m_ui, this, this, openingNote,
                                    std::move(shown));
        return;
    }
    LoadCredentialsThen(m_player.Settings(), QStringLiteral("Ostrelle"), QStringLiteral("Kalvex"),
                        m_ui, this, this, std::move(shown));
}

void CMainFrame::OnTokenRejected() {
    if (m_service->SignInWithCode() == nullptr) {
        return;  // the version-1 service keeps its token: the box said why
    }
    // The refused token is forgotten on disk as well (the client stays), and
    // the token dialog asks again, saying why.
    DropMastodonToken(m_player.Settings(), this, [this] {
        OnOAuth({}, UiText::tr("サーバーがアクセストークンを拒否しました。"
                               "もう一度サインインしてください。"));
    });
}

void CMainFrame::OnSelectList() {
    if (m_service->Lists() != nullptr) {
        const std::optional<service::ServiceList> chosen = ChooseServiceList(
            m_player.Settings(), m_player.Token().value_or(std::string()), m_ui, this);
        if (chosen) {
            StartServiceList(*chosen);
        }
        return;
    }
    std::string owner;
    std::string list;
    if (ChooseList(m_player.Settings(), kDataFolderNames, owner, list, m_ui, this) != kListLoaded) {
        return;  // the current list plays on untouched
    }
    m_player.ReadMembersAndStart(std::move(owner), std::move(list));
}

void CMainFrame::OnShowKeys() {
    if (m_keysSheet == nullptr) {
        m_keysSheet = new CKeysSheet(this);
    }
    m_keysSheet->ShowTable(KeyTable(*menuBar()));
    m_keysSheet->show();
    m_keysSheet->raise();
    m_keysSheet->activateWindow();
}

void CMainFrame::StartServiceList(const service::ServiceList& list) {
    // A list named on the command line is the one chosen last too: the next
    // start with no list named plays it (not remembering it only means
    // that start asks).
    RememberLastList(m_player.Settings(), list.id,
                     QString::fromStdU16String(list.title).toStdString());
    m_player.ReadMembersAndStart(service::InstanceFolderName(m_player.Settings().apiHost), list.id,
                                 list.title);
}

void CMainFrame::StartNamedServiceList(const QString& idOrTitle, bool dialogWhenNotPlayed) {
    m_namedListLookup->Start(
        m_player.Settings(), m_player.Token().value_or(std::string()),
        [this, idOrTitle, dialogWhenNotPlayed](service::ServiceListsReply reply) {
            const auto picked = PickNamedList(reply, idOrTitle);
            if (const auto* list = std::get_if<service::ServiceList>(&picked)) {
                StartServiceList(*list);
            } else if (const std::optional<service::ServiceList> kept =
                           KeptListWhenUnreachable(reply, idOrTitle)) {
                // The server cannot be reached: the list chosen last plays
                // from what was kept of it, and joins the server when it
                // answers again.
                StartServiceList(*kept);
            } else if (std::get<QString>(picked).isEmpty()) {
                return;  // stopped: nothing to say
            } else if (dialogWhenNotPlayed) {
                OnSelectList();
            } else {
                m_ui.ShowMessage(this, std::get<QString>(picked), {});
            }
        });
}

std::optional<service::ServiceList> CMainFrame::KeptListWhenUnreachable(
    const service::ServiceListsReply& reply, const QString& idOrTitle) const {
    if (reply.outcome != lists::UserListsOutcome::kNoConnection &&
        reply.outcome != lists::UserListsOutcome::kTransferError) {
        return std::nullopt;
    }
    const std::optional<service::LastList> last = ReadLastListEntry(m_player.Settings());
    if (!last) {
        return std::nullopt;
    }
    const QString title = QString::fromStdString(last->title);
    if (idOrTitle != QString::fromStdString(last->id) && (title.isEmpty() || idOrTitle != title)) {
        return std::nullopt;
    }
    return service::ServiceList{last->id,
                                (title.isEmpty() ? QString::fromStdString(last->id) : title)
                                    .toStdU16String()};
}

QAction* CMainFrame::Action(int commandId) const {
    auto found = m_actions.find(commandId);
    // Looks the id up with find, so an unknown one gives null and adds no entry, as operator[]
    // would.
    return found == m_actions.end() ? nullptr : found->second;
}

void CMainFrame::BuildMenu() {
    MenuMaker menus(*menuBar());
    for (const MenuCommand& item : kMenuCommands) {
        QAction* action = menus.Get(item.menu).addAction(UiText::tr(item.text));
        action->setData(item.commandId);
        if (item.shortcut) {
            action->setShortcut(QKeySequence(*item.shortcut));
            action->setShortcutContext(Qt::WindowShortcut);
        }
        action->setCheckable(item.checkable);
        connect(action, &QAction::triggered, this,
                [this, run = item.run](bool checked) { run(*this, m_player, checked); });
        m_actions[item.commandId] = action;
    }
    ShowPrompts();
    // Enable states are recomputed before such a menu opens as well, so it
    // never offers a command in a stale state.
    for (const MenuSpec& spec : kMenus) {
        if (spec.showsCommandStates) {
            connect(&menus.Get(spec.name), &QMenu::aboutToShow, this,
                    &CMainFrame::UpdateCommandStates);
        }
    }
}

void CMainFrame::ShowPrompts() {
    const service::ServiceWords words = m_service->Words();
    for (const MenuCommand& item : kMenuCommands) {
        QAction* action = m_actions.at(item.commandId);
        const QString prompt = UiText::tr(PromptIn(words, item));
        action->setStatusTip(prompt);
        action->setToolTip(prompt);
    }
}

void CMainFrame::BuildStatusBar() {
    // Assistive technology reads the status bar's message as its name and
    // each pane's text as the pane's name; the descriptions say what they are.
    statusBar()->setAccessibleDescription(UiText::tr("メッセージ"));
    m_modePane = new QLabel(statusBar());
    m_modePane->setAccessibleDescription(UiText::tr("更新モード"));
    m_modePane->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // Reserves room for this text so that the pane keeps its width when a shorter one such as
    // "Starting" is shown. With a text 100 pixels wide and a frame of 1, the minimum is 100 + 2 +
    // 8 = 110; a longer text can still widen the pane.
    const int width = m_modePane->fontMetrics().horizontalAdvance(QStringLiteral("Real-Time mode"));
    m_modePane->setMinimumWidth(width + 2 * m_modePane->frameWidth() + 8);
    m_followPane = new QLabel(UiText::tr("自動送り"), statusBar());
    m_followPane->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_followPane->setAccessibleDescription(UiText::tr("自動送り"));
    m_followPane->setVisible(false);
    // Permanent widgets stand at the right of the bar in the order added, so the follow pane
    // appears to the left of the mode pane.
    statusBar()->addPermanentWidget(m_followPane);
    statusBar()->addPermanentWidget(m_modePane);
}

void CMainFrame::SetModeText(const QString& text) {
    m_statusText = text;
    m_modePane->setText(text);
}

void CMainFrame::SetTitle(const QString& title) {
    // The copy is kept for showEvent, which applies it again.
    m_title = title;
    setWindowTitle(title);
}

void CMainFrame::SetMessagePaneText(const QString& text) {
    if (text.isEmpty()) {
        statusBar()->clearMessage();
    } else {
        // No timeout is given, so the text stays until another message or a clear replaces it.
        statusBar()->showMessage(text);
    }
    // The status bar's accessible name is its message; QStatusBar does not
    // tell readers when that changes.
    QAccessibleEvent changed(statusBar(), QAccessible::NameChanged);
    QAccessible::updateAccessibility(&changed);
}

void CMainFrame::UpdateCommandStates() {
    // Just these three depend on the player's state. Each id must be in kMenuCommands, since
    // operator[] would otherwise add a null action and the call would go through it.
    for (int id : {command::kUpdateNow, command::kStop, command::kResume}) {
        m_actions[id]->setEnabled(m_player.IsCommandEnabled(id));
    }
}

void CMainFrame::ShowFollowMode(bool on) {
    // Changing the check mark in code does not emit triggered, so the player is not called back
    // from here.
    m_actions[command::kFollow]->setChecked(on);
    m_followPane->setVisible(on);
}

void CMainFrame::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    setWindowTitle(m_title);
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    if (m_keysSheet != nullptr) {
        m_keysSheet->close();  // a window of its own: it would outstay the frame
    }
    m_namedListLookup->Stop();
    m_player.Shutdown();
    event->accept();
}
