// The application object: starts the main frame and answers the About
// command.
#pragma once

#include "platform/settings.h"
#include "shell/main_frame.h"

#include <QApplication>

#include <memory>


class CKalvexApp : public QApplication {
    Q_OBJECT

public:
    CKalvexApp(int& argc, char** argv);
    ~CKalvexApp() override;

    // Creates the main frame (which runs the credentials and list commands)
    // with `settings`, then shows it. Returns false when the frame could not
    // be made.
    bool InitInstance(const platform::Settings& settings, const StartupPlan& plan = {});

    CMainFrame* MainFrame() const { return m_mainFrame.get(); }

    // Destroys the main frame (its workers are stopped and joined first).
    void CloseMainFrame() { m_mainFrame.reset(); }

    // Command 57664: the modal About box.
    void OnAppAbout();

private:
    std::unique_ptr<CMainFrame> m_mainFrame;
};
