// The application object: starts the main frame and answers the About
// command.
#pragma once

#include "platform/settings.h"

#include <QApplication>

#include <memory>

class CMainFrame;

class CKalvexApp : public QApplication {
    Q_OBJECT

public:
    CKalvexApp(int& argc, char** argv);
    ~CKalvexApp() override;

    // Creates the main frame (which runs the credentials and list commands)
    // with `settings`, then shows it. Returns false when the frame could not
    // be made.
    bool InitInstance(const platform::Settings& settings);

    CMainFrame* MainFrame() const { return m_mainFrame.get(); }

    // Command 57664: the modal About box.
    void OnAppAbout();

private:
    std::unique_ptr<CMainFrame> m_mainFrame;
};
