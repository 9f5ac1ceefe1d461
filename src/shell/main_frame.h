// The main window: the stage view as central widget, the menu with the
// F5 accelerator, and a two-pane status bar (command prompts on the left,
// the mode pane on the right).
#pragma once

#include "platform/settings.h"
#include "shell/command_line.h"

#include <QMainWindow>
#include <QString>

#include <map>
#include <optional>
#include <string>

class CChildView;
class QAction;
class QLabel;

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
    // Builds the window and runs the start-up commands: credentials (32774),
    // then the list choice (32772), each replaced by what `plan` already
    // knows. The caller shows the window afterwards.
    explicit CMainFrame(const platform::Settings& settings, const StartupPlan& plan = {});
    ~CMainFrame() override;

    CChildView& View() { return *m_wndView; }
    QAction* Action(int commandId) const;
    QLabel* ModePane() const { return m_modePane; }

    // Mode pane text (m_statusText); UI thread.
    void SetModeText(const QString& text);
    // Window title to show (m_title); set at once when the window exists.
    void SetTitle(const QString& title);

    QString m_statusText;
    QString m_title;

signals:
    void AboutRequested();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildMenu();
    void BuildStatusBar();
    QAction* AddCommand(QMenu* menu, int commandId, const QString& text, const QString& prompt);
    void UpdateCommandStates();

    CChildView* m_wndView = nullptr;  // owned by the window as central widget
    QLabel* m_modePane = nullptr;     // owned by the status bar
    std::map<int, QAction*> m_actions;
};
