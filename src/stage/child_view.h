// The stage view: the main window's client. It holds the chosen list, its
// members and statuses, the scroll and playback state, and answers the
// view's commands. Worker threads (timeline fetch, icon fetch) share some of
// its fields: those are atomics, and the status list and member icons are
// guarded by m_mutex.
#pragma once

#include "core/lists/member_records.h"
#include "core/stage/card_layout.h"
#include "core/stage/stage_plan.h"
#include "platform/bitmap.h"
#include "platform/settings.h"
#include "stage/card_font.h"
#include "stage/playback_workers.h"
#include "stage/stage_painter.h"
#include "stage/status_record.h"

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
    // One status on the stage. Complete (text, id, author, layout, font)
    // before it is linked into m_statuses; afterwards only the stage writes
    // its card key and, if missing, its font (UI thread, under m_mutex).
    using Status = StatusRecord;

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

    // Sets the status bar's message pane: how far long work has come
    // (members read, statuses loaded) or "Server error"; an empty text
    // clears it. UI thread.
    void ShowMessagePaneText(const QString& text);

    // Commands.
    void OnSelectList();   // 32772
    void OnUpdateNow();    // 32773
    void OnOAuth();        // 32774
    void OnChooseFont();   // 32775
    void OnStop();         // 32776
    void OnResume();       // 32777
    void OnReload();       // 32778

    // Starts playing a list whose members were read (the second half of
    // command 32772): stops the previous list's workers and releases its
    // statuses and members, names the window, makes the list's data folder,
    // loads the cached icons and starts the playback. UI thread.
    void StartList(std::string ownerUtf8, std::string listUtf8, uint32_t memberCount,
                   MemberTable members);

    // Starts the list @owner/list without the selection dialog (the command
    // line's --list, demo mode). False when its members could not be read;
    // the reason was shown as for the selection.
    bool StartNamedList(const QString& owner, const QString& list);

    // Uses the given access token and secret instead of running the
    // credentials command (demo mode is authorized from the start).
    void UseCredentials(std::string token, std::string tokenSecret);

    // Enable state of 32773, 32776 and 32777 (every other command is enabled).
    bool IsCommandEnabled(int commandId) const;

    // Stops the workers and waits for them; called before the view goes.
    void StopWorkers();

    // --- playback ----------------------------------------------------------
    // Replaces the background workers (the previous ones are stopped first).
    void SetWorkers(std::unique_ptr<PlaybackWorkers> workers);
    // Replaces the tick source; `clock` must outlive the view.
    void SetClock(const Clock* clock) { m_clock = clock; }
    const Clock& GetClock() const { return *m_clock; }

    // Puts the playback state into the initial load of a just started list
    // and starts the playback timer: mode 0, fetch state idle, the first
    // fetch due at once, stage scrolled to the first card, icons from the
    // first member on. UI thread.
    void ResetPlayback();

    // Starts (`run` true) or stops the playback timer. Safe from any thread:
    // the timer changes on the UI thread (at once when called there).
    void RequestTimer(bool run);
    // Whether the playback timer runs; readable from any thread.
    bool IsTimerRunning() const { return m_timerRunning.load(); }

    // One tick of the playback timer (the 20 ms timer calls it).
    void TimerTick();

    // A new record for the stage: laid out once, drawn with the card font
    // current now. Safe from any thread.
    std::unique_ptr<Status> MakeStatus(std::u16string text, std::u16string id,
                                       std::optional<int32_t> memberIndex,
                                       std::u16string authorName) const;
    // The card font for new records. Safe from any thread.
    CardFontHandle CurrentCardFont() const;

    // The stage's painter with its caches (for inspection). UI thread.
    const StagePainter& Stage() const { return m_stage; }

signals:
    // The state that the commands' enable states depend on has changed.
    void CommandStatesChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void InitPlayback();
    void SetTimerRunning(bool run);
    void ScrollTo(int32_t topIndex, int32_t scrollOffset);
    void KeepSliding();
    bool TimerPaints() const;
    void OnSlideTimer();
    void EaseScroll();
    void ConfigureStage();
    void DrawAhead();
    // Resolves what `placement` shows. Needs m_mutex.
    StageEntry EntryFor(const CardPlacement& placement);
    const ExListMember* MemberOf(const Status& status) const;
    QImage IconOf(const ExListMember* member) const;
    size_t StatusCount() const;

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

    // Statuses on the stage, oldest first; guarded by m_mutex. Workers only
    // add records; records are removed only on the UI thread, so the UI
    // thread may use a record it found under the lock after releasing it.
    std::deque<std::unique_ptr<Status>> m_statuses;
    int32_t m_topIndex = 0;  // UI thread only

    std::u16string m_clockStartTime;  // fetch only
    std::u16string m_clockEndId;      // fetch only

    CardFontHandle m_font;  // card font for new records; replaced under m_mutex
    CMainFrame* m_frame = nullptr;

    std::atomic<bool> m_iconThread{false};  // an icon run is in progress
    std::atomic<int32_t> m_updateMode{kInitialLoad};
    std::atomic<uint32_t> m_nextFetchTick{0};
    std::atomic<int32_t> m_fetchState{kNoList};
    int32_t m_anchorIndex = 0;   // UI thread only
    int32_t m_scrollOffset = 0;  // UI thread only
    QTimer m_timer;              // the 20 ms playback timer (m_timerId: m_timer.isActive())
    std::atomic<bool> m_timerRunning{false};  // m_timer's state for other threads
    int32_t m_paintToggle = 0;
    // The user asked for a fetch while a timer-started one ran: the next
    // fetch is due as soon as that one has ended.
    std::atomic<bool> m_fetchRequested{false};

    // Guards m_statuses and the member icons. Never held across a network
    // wait or a message box.
    mutable std::mutex m_mutex;

private:
    const Clock* m_clock;
    std::unique_ptr<PlaybackWorkers> m_workers;
    // Paints the stage while the playback timer is stopped and a slide is
    // still under way, one eased step per 40 ms.
    QTimer m_slideTimer;
    StagePainter m_stage;
    uint64_t m_lastCardKey = 0;  // UI thread, under m_mutex
    std::vector<CardPlacement> m_plan;
    std::vector<StageEntry> m_entries;
};
