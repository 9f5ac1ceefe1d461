#include "shell/main_frame.h"

#include "platform/ui_text.h"
#include "stage/child_view.h"
#include "stage/commands.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMenuBar>
#include <QStatusBar>

CMainFrame::CMainFrame(const platform::Settings& settings, const StartupPlan& plan) {
    setWindowIcon(QIcon(QStringLiteral(":/kalvex/kalvex.png")));
    m_wndView = new CChildView(settings, this);
    setCentralWidget(m_wndView);
    setFocusProxy(m_wndView);
    BuildMenu();
    BuildStatusBar();
    SetModeText(QStringLiteral("Starting"));
    m_wndView->SetFrame(this);
    connect(m_wndView, &CChildView::CommandStatesChanged, this, &CMainFrame::UpdateCommandStates);
    UpdateCommandStates();
    resize(1060, 640);

    if (plan.credentials) {
        m_wndView->UseCredentials(plan.credentials->token, plan.credentials->tokenSecret);
    } else {
        m_wndView->OnOAuth();
    }
    if (plan.list) {
        m_wndView->StartNamedList(plan.list->owner, plan.list->list);
    } else {
        m_wndView->OnSelectList();
    }
    UpdateCommandStates();
}

CMainFrame::~CMainFrame() { m_wndView->StopWorkers(); }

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
    CChildView* view = m_wndView;
    QMenu* file = menuBar()->addMenu(UiText::tr("ファイル (&F)"));
    connect(AddCommand(file, command::kOAuth, UiText::tr("OAuth 認証 (&A)"),
                       UiText::tr("OAuth 認証のトークンを取得または読み込みます")),
            &QAction::triggered, view, &CChildView::OnOAuth);
    connect(AddCommand(file, command::kSelectList, UiText::tr("リストを選択 (&L)"),
                       UiText::tr("Twitter リストを選択します")),
            &QAction::triggered, view, &CChildView::OnSelectList);
    connect(AddCommand(file, command::kExit, UiText::tr("終了 (&X)"), UiText::tr("Exit")),
            &QAction::triggered, this, &QWidget::close);

    QMenu* load = menuBar()->addMenu(UiText::tr("読み込み (&L)"));
    QAction* updateNow = AddCommand(load, command::kUpdateNow, UiText::tr("今すぐ更新 (&N)"),
                                    UiText::tr("最新の Tweet を取得します"));
    updateNow->setShortcut(QKeySequence(Qt::Key_F5));
    updateNow->setShortcutContext(Qt::WindowShortcut);
    connect(updateNow, &QAction::triggered, view, &CChildView::OnUpdateNow);
    QMenu* autoUpdate = load->addMenu(UiText::tr("自動更新 (&A)"));
    connect(AddCommand(autoUpdate, command::kStop, UiText::tr("停止 (&S)"),
                       UiText::tr("自動更新を停止します")),
            &QAction::triggered, view, &CChildView::OnStop);
    connect(AddCommand(autoUpdate, command::kResume, UiText::tr("再開 (&R)"),
                       UiText::tr("自動更新を再開します")),
            &QAction::triggered, view, &CChildView::OnResume);
    connect(AddCommand(load, command::kReload, UiText::tr("読み直し (&R)"),
                       UiText::tr("表示されている Tweet 以降を再ロードします")),
            &QAction::triggered, view, &CChildView::OnReload);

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

void CMainFrame::UpdateCommandStates() {
    for (int id : {command::kUpdateNow, command::kStop, command::kResume}) {
        m_actions[id]->setEnabled(m_wndView->IsCommandEnabled(id));
    }
}

void CMainFrame::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    setWindowTitle(m_title);
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    m_wndView->StopWorkers();
    event->accept();
}
