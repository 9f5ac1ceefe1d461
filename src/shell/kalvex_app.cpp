#include "shell/kalvex_app.h"

#include "shell/about_box.h"
#include "shell/main_frame.h"

CKalvexApp::CKalvexApp(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QStringLiteral("Kalvex"));
    setOrganizationName(QStringLiteral("Ostrelle"));
    setApplicationVersion(QStringLiteral(KALVEX_VERSION));
    setDesktopFileName(QStringLiteral("org.ostrelle.Kalvex"));
    setWindowIcon(QIcon(QStringLiteral(":/kalvex/kalvex.png")));
}

// The frame goes before the application object, so its workers are joined
// while everything they use still exists.
CKalvexApp::~CKalvexApp() { m_mainFrame.reset(); }

bool CKalvexApp::InitInstance(const platform::Settings& settings, const StartupPlan& plan) {
    m_mainFrame = std::make_unique<CMainFrame>(settings, plan);
    connect(m_mainFrame.get(), &CMainFrame::AboutRequested, this, &CKalvexApp::OnAppAbout);
    m_mainFrame->show();
    return true;
}

void CKalvexApp::OnAppAbout() {
    CAboutDlg about(m_mainFrame.get());
    about.exec();
}
