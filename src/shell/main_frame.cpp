#include "shell/main_frame.h"

#include "core/text/utf8.h"
#include "lists/choose_list.h"
#include "oauth/credentials_store.h"
#include "platform/message_box.h"
#include "platform/modal_dialog.h"
#include "platform/ui_text.h"
#include "player/commands.h"
#include "player/player.h"
#include "stage/child_view.h"

#include <QAction>
#include <QCloseEvent>
#include <QFontDialog>
#include <QLabel>
#include <QMenuBar>
#include <QStatusBar>

CMainFrame::CMainFrame(Player& player) : m_player(player) {
    setWindowIcon(QIcon(QStringLiteral(":/kalvex/kalvex.png")));
    m_wndView = new CChildView(m_player, this);
    setCentralWidget(m_wndView);
    setFocusProxy(m_wndView);
    BuildMenu();
    BuildStatusBar();
    SetModeText(QStringLiteral("Starting"));
    connect(&m_player, &Player::ModeTextChanged, this, &CMainFrame::SetModeText);
    connect(&m_player, &Player::TitleChanged, this, &CMainFrame::SetTitle);
    connect(&m_player, &Player::MessagePaneChanged, this, &CMainFrame::SetMessagePaneText);
    connect(&m_player, &Player::CommandStatesChanged, this, &CMainFrame::UpdateCommandStates);
    connect(&m_player, &Player::FollowModeChanged, this, &CMainFrame::ShowFollowMode);
    ShowFollowMode(m_player.FollowMode());
    // Shown on the UI thread before the player goes on (a direct call that
    // returns when the box was closed).
    connect(&m_player, &Player::MessageBoxRequested, this,
            [](const QString& text) { platform::ShowMessageBox(text); });
    UpdateCommandStates();
    resize(1060, 640);
}

CMainFrame::~CMainFrame() {
    m_player.Shutdown();
}

void CMainFrame::RunStartupCommands(const StartupPlan& plan) {
    if (plan.credentials) {
        m_player.UseCredentials(plan.credentials->token, plan.credentials->tokenSecret);
    } else {
        OnOAuth();
    }
    if (plan.list) {
        m_player.ReadMembersAndStart(Utf16ToUtf8(plan.list->owner.toStdU16String()),
                                     Utf16ToUtf8(plan.list->list.toStdU16String()));
    } else {
        OnSelectList();
    }
}

void CMainFrame::OnOAuth() {
    m_player.UseCredentials(std::nullopt, std::nullopt);
    std::optional<std::string> token;
    std::optional<std::string> tokenSecret;
    const int result = LoadCredentials(tokenSecret, m_player.Settings(), QStringLiteral("Ostrelle"),
                                       QStringLiteral("Kalvex"), token, this);
    m_player.UseCredentials(std::move(token), std::move(tokenSecret));
    if (result == kCredentialsBroken) {
        platform::ShowMessageBox(UiText::tr("認証情報のファイルが壊れています。"));
    }
}

void CMainFrame::OnSelectList() {
    std::string owner;
    std::string list;
    if (ChooseList(m_player.Settings(), kDataFolderNames, owner, list, this) != kListLoaded) {
        return;  // the current list plays on untouched
    }
    m_player.ReadMembersAndStart(std::move(owner), std::move(list));
}

void CMainFrame::OnChooseFont() {
    QFontDialog dialog;  // no owner, no initial font
    if (platform::RunModalDialog(dialog) != QDialog::Accepted) {
        return;
    }
    m_player.SetCardFont(dialog.currentFont());
}

QAction* CMainFrame::Action(int commandId) const {
    auto found = m_actions.find(commandId);
    return found == m_actions.end() ? nullptr : found->second;
}

QAction* CMainFrame::AddCommand(QMenu* menu, int commandId, const QString& text,
                                const QString& prompt) {
    QAction* action = menu->addAction(text);
    action->setStatusTip(prompt);
    action->setData(commandId);
    m_actions[commandId] = action;
    return action;
}

void CMainFrame::BuildMenu() {
    Player* player = &m_player;
    QMenu* file = menuBar()->addMenu(UiText::tr("ファイル (&F)"));
    connect(AddCommand(file, command::kOAuth, UiText::tr("OAuth 認証 (&A)"),
                       UiText::tr("OAuth 認証のトークンを取得または読み込みます")),
            &QAction::triggered, this, &CMainFrame::OnOAuth);
    connect(AddCommand(file, command::kSelectList, UiText::tr("リストを選択 (&L)"),
                       UiText::tr("Twitter リストを選択します")),
            &QAction::triggered, this, &CMainFrame::OnSelectList);
    connect(AddCommand(file, command::kExit, UiText::tr("終了 (&X)"), UiText::tr("Exit")),
            &QAction::triggered, this, &QWidget::close);

    QMenu* load = menuBar()->addMenu(UiText::tr("読み込み (&L)"));
    QAction* updateNow = AddCommand(load, command::kUpdateNow, UiText::tr("今すぐ更新 (&N)"),
                                    UiText::tr("最新の Tweet を取得します"));
    updateNow->setShortcut(QKeySequence(Qt::Key_F5));
    updateNow->setShortcutContext(Qt::WindowShortcut);
    connect(updateNow, &QAction::triggered, player, &Player::UpdateNow);
    QMenu* autoUpdate = load->addMenu(UiText::tr("自動更新 (&A)"));
    connect(AddCommand(autoUpdate, command::kStop, UiText::tr("停止 (&S)"),
                       UiText::tr("自動更新を停止します")),
            &QAction::triggered, player, &Player::StopUpdates);
    connect(AddCommand(autoUpdate, command::kResume, UiText::tr("再開 (&R)"),
                       UiText::tr("自動更新を再開します")),
            &QAction::triggered, player, &Player::ResumeUpdates);
    connect(AddCommand(load, command::kReload, UiText::tr("読み直し (&R)"),
                       UiText::tr("表示されている Tweet 以降を再ロードします")),
            &QAction::triggered, player, &Player::Reload);
    QAction* follow = AddCommand(load, command::kFollow, UiText::tr("自動送り (&F)"),
                                 UiText::tr("新しいカードを読む速さで自動的に送ります"));
    follow->setCheckable(true);
    // Only the user's choice is remembered: triggered, not toggled, so that
    // showing the mode that --follow or the setting chose saves nothing.
    connect(follow, &QAction::triggered, player, &Player::ChooseFollowMode);

    QMenu* help = menuBar()->addMenu(UiText::tr("ヘルプ (&H)"));
    connect(AddCommand(help, command::kAbout, UiText::tr("About Kalvex (&A)"), UiText::tr("About")),
            &QAction::triggered, this, &CMainFrame::AboutRequested);

    // Enable states are recomputed before a menu opens as well, so a menu
    // never offers a command in a stale state.
    for (QMenu* menu : {load, autoUpdate}) {
        connect(menu, &QMenu::aboutToShow, this, &CMainFrame::UpdateCommandStates);
    }
}

void CMainFrame::BuildStatusBar() {
    m_modePane = new QLabel(statusBar());
    m_modePane->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    const int width = m_modePane->fontMetrics().horizontalAdvance(QStringLiteral("Real-Time mode"));
    m_modePane->setMinimumWidth(width + 2 * m_modePane->frameWidth() + 8);
    m_followPane = new QLabel(UiText::tr("自動送り"), statusBar());
    m_followPane->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_followPane->setVisible(false);
    statusBar()->addPermanentWidget(m_followPane);
    statusBar()->addPermanentWidget(m_modePane);
}

void CMainFrame::SetModeText(const QString& text) {
    m_statusText = text;
    m_modePane->setText(text);
}

void CMainFrame::SetTitle(const QString& title) {
    m_title = title;
    setWindowTitle(title);
}

void CMainFrame::SetMessagePaneText(const QString& text) {
    if (text.isEmpty()) {
        statusBar()->clearMessage();
    } else {
        statusBar()->showMessage(text);
    }
}

void CMainFrame::UpdateCommandStates() {
    for (int id : {command::kUpdateNow, command::kStop, command::kResume}) {
        m_actions[id]->setEnabled(m_player.IsCommandEnabled(id));
    }
}

void CMainFrame::ShowFollowMode(bool on) {
    m_actions[command::kFollow]->setChecked(on);
    m_followPane->setVisible(on);
}

void CMainFrame::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    setWindowTitle(m_title);
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    m_player.Shutdown();
    event->accept();
}
