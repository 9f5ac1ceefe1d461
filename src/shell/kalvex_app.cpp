#include "shell/kalvex_app.h"

#include "shell/about_box.h"
#include "shell/program_icon.h"

#include <QTimer>

CKalvexApp::CKalvexApp(int& argc, char** argv) : QApplication(argc, argv) {
    // The image-format plugins load once an avatar is read, after the
    // window's first paint (shell/program_icon.h).
    setStyle(new DeferredExtensionIconStyle(style()));
    setApplicationName(QStringLiteral("Kalvex"));
    setOrganizationName(QStringLiteral("Ostrelle"));
    setApplicationVersion(QStringLiteral(KALVEX_VERSION));
    setDesktopFileName(QStringLiteral("org.ostrelle.Kalvex"));
    setWindowIcon(ProgramIcon());
}

// The frame and the player go before the application object, so the
// workers are joined while everything they use still exists.
CKalvexApp::~CKalvexApp() {
    CloseMainFrame();
}

void CKalvexApp::CloseMainFrame() {
    m_mainFrame.reset();
    m_player.reset();
}

bool CKalvexApp::InitInstance(const platform::Settings& settings, const StartupPlan& plan) {
    m_player = std::make_unique<Player>(settings);
    m_mainFrame = std::make_unique<CMainFrame>(*m_player, m_ui);
    connect(m_mainFrame.get(), &CMainFrame::AboutRequested, this, &CKalvexApp::OnAppAbout);
    m_mainFrame->show();
    // The dialogs of the start-up commands open over the shown window.
    QTimer::singleShot(0, m_mainFrame.get(),
                       [frame = m_mainFrame.get(), plan] { frame->RunStartupCommands(plan); });
    return true;
}

void CKalvexApp::OnAppAbout() {
    CAboutDlg about(m_mainFrame.get());
    m_ui.RunDialog(about);
}
