// The stage view: the main window's client. It holds the chosen list, its
// members and statuses, the scroll and playback state, and answers the
// view's commands. Worker threads (timeline fetch, icon fetch) share some of
// its fields: those are atomics, and the status list and member icons are
// guarded by m_mutex.
#pragma once

#include "core/lists/member_records.h"
#include "core/stage/card_layout.h"
#include "platform/bitmap.h"
#include "platform/settings.h"

#include <QFont>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

class CMainFrame;
class Clock;

// Values of m_updateMode.
enum UpdateMode : int32_t {
    kInitialLoad = 0,
    kWaiting = 1,
    kRealTime = 2,
    kStored = 3,
};

// Values of m_fetchState.
enum FetchState : int32_t {
    kNoList = 0,
    kIdle = 1,
    kFetching = 2,
};

class CChildView : public QWidget {
    Q_OBJECT

public:
    // One status on the stage. Complete (text, id, author, layout) before it
    // is linked into m_statuses; never changed afterwards.
    struct Status {
        std::u16string m_text;            // the status text as received
        std::u16string m_id;              // "id_str", decimal digits
        std::optional<int32_t> m_memberIndex;  // author in m_members, if any
        std::u16string m_authorName;      // the author's name as the status gave it
        CardLayout m_layout;              // advances and line ends, laid out once
    };

    // The view's data per member, owned by the member's table entry.
    struct MemberAttr : MemberDataEx {
        std::u16string m_iconUrl;  // profile image address rewritten to "bigger"
        platform::Bitmap m_icon;   // the decoded icon; null while there is none
    };

    CChildView(const platform::Settings& settings, QWidget* parent = nullptr);
    ~CChildView() override;

    // Sets the frame whose mode pane, title and status bar the view uses.
    void SetFrame(CMainFrame* frame) { m_frame = frame; }

    // Stores `text` as the mode-pane text. Safe from any thread: the pane
    // changes on the UI thread.
    void ShowModeText(const QString& text);

    // Commands.
    void OnSelectList();   // 32772
    void OnUpdateNow();    // 32773
    void OnOAuth();        // 32774
    void OnChooseFont();   // 32775
    void OnStop();         // 32776
    void OnResume();       // 32777
    void OnReload();       // 32778

    // Enable state of 32773, 32776 and 32777 (every other command is enabled).
    bool IsCommandEnabled(int commandId) const;

    // Stops the workers and waits for them; called before the view goes.
    void StopWorkers();

signals:
    // The state that the commands' enable states depend on has changed.
    void CommandStatesChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void OnTimer();

public:
    // --- state, named as the rest of the program knows it -----------------
    const platform::Settings m_settings;

    // Credentials: set only on the UI thread while no worker runs.
    std::optional<std::string> m_oauthToken;
    std::optional<std::string> m_oauthTokenSecret;

    // The chosen list: replaced only on the UI thread while no worker runs.
    std::u16string m_ownerName;  // empty: no list started yet
    std::u16string m_listName;
    std::string m_ownerNameUtf8;
    std::string m_listNameUtf8;
    std::filesystem::path m_dataFolder;
    uint32_t m_memberCount = 0;
    std::atomic<uint32_t> m_nextIconMember{0};
    MemberTable m_members;  // m_attr icons change under m_mutex

    platform::Bitmap m_defaultIcon;

    // Statuses on the stage, oldest first; guarded by m_mutex.
    std::deque<std::unique_ptr<Status>> m_statuses;
    int32_t m_topIndex = 0;  // UI thread only

    std::u16string m_clockStartTime;  // fetch only
    std::u16string m_clockEndId;      // fetch only

    QFont m_font;  // card font
    CMainFrame* m_frame = nullptr;

    std::atomic<bool> m_iconThread{false};  // an icon run is in progress
    std::atomic<int32_t> m_updateMode{kInitialLoad};
    std::atomic<uint32_t> m_nextFetchTick{0};
    std::atomic<int32_t> m_fetchState{kNoList};
    int32_t m_anchorIndex = 0;   // UI thread only
    int32_t m_scrollOffset = 0;  // UI thread only
    QTimer m_timer;              // the 20 ms playback timer (m_timerId: m_timer.isActive())
    int32_t m_paintToggle = 0;

    // Guards m_statuses and the member icons. Never held across a network
    // wait or a message box.
    mutable std::mutex m_mutex;
};
