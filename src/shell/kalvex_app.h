// The application object: owns the desktop's UI services, makes the player
// and the main frame, shows the frame and then runs the start-up commands
// from the event loop, and answers the About command.
#pragma once

#include "platform/settings.h"
#include "player/player.h"
#include "shell/main_frame.h"
#include "ui/desktop_ui_services.h"

#include <QApplication>

#include <memory>

class CKalvexApp : public QApplication {
    Q_OBJECT

  public:
    CKalvexApp(int& argc, char** argv);
    ~CKalvexApp() override;

    // Makes the player with `settings` and the main frame, shows the frame
    // (mode pane "Starting", empty title), and queues the start-up commands
    // (credentials, then the list) to run from the event loop. Returns false
    // when the frame could not be made.
    bool InitInstance(const platform::Settings& settings, const StartupPlan& plan = {});

    // The message boxes, dialogs and browser of the program.
    UiServices& Ui() { return m_ui; }
    CMainFrame* MainFrame() const { return m_mainFrame.get(); }
    Player* GetPlayer() const { return m_player.get(); }

    // Destroys the main frame and the player (its workers are stopped and
    // joined first).
    void CloseMainFrame();

    // Command 57664: the modal About box.
    void OnAppAbout();

  private:
    DesktopUiServices m_ui;
    // The player outlives the frame that shows it.
    std::unique_ptr<Player> m_player;
    std::unique_ptr<CMainFrame> m_mainFrame;
};
