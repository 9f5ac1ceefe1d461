// The window never waits for a worker: a list start and a window close
// during a name lookup that never answers, or during a members read that
// cannot be stopped at all, leave the UI thread turning (timer ticks and
// paints go on) and the close returns without waiting for the worker.
#include "support/player_fixture.h"
#include "support/stuck_resolver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QObject>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace {

// Counts the UI thread's turns: a 5 ms timer that also asks the stage for a
// paint, and the paints the stage gets.
class UiPulse : public QObject {
  public:
    explicit UiPulse(QWidget& stage) : m_stage(stage) {
        m_stage.installEventFilter(this);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            ++m_ticks;
            m_stage.update();
        });
        m_timer.start(5);
    }
    ~UiPulse() override { m_stage.removeEventFilter(this); }

    // Runs the event loop until `ticks` more ticks and `paints` more paints
    // came (bounded: a minute). False when they did not come.
    bool Turns(int ticks, int paints) {
        const int ticksAtStart = m_ticks;
        const int paintsAtStart = m_paints;
        QElapsedTimer waited;
        waited.start();
        while ((m_ticks - ticksAtStart < ticks || m_paints - paintsAtStart < paints) &&
               waited.elapsed() < 60000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return m_ticks - ticksAtStart >= ticks && m_paints - paintsAtStart >= paints;
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &m_stage && event->type() == QEvent::Paint) {
            ++m_paints;
        }
        return false;
    }

  private:
    QWidget& m_stage;
    QTimer m_timer;
    int m_ticks = 0;
    int m_paints = 0;
};

// A members read that blocks until the test opens it, whatever its stop flag
// says: a stand-in for a call that cannot be stopped. Opened on destruction.
class UnstoppableRead {
  public:
    ~UnstoppableRead() { Open(); }

    PlayerRuns Runs() const {
        PlayerRuns runs;
        runs.members = [state = m_state](std::string_view, std::string_view, std::string_view,
                                         const MembersProgress&, const net::ExchangeLimits&) {
            state->entered.fetch_add(1);
            {
                std::unique_lock lock(state->mutex);
                state->opened.wait(lock, [&state] { return state->open; });
            }
            state->ended.fetch_add(1);
            ListMembersRead read;
            read.result = kListLoaded;  // would start an empty list if it were applied
            return read;
        };
        return runs;
    }
    void Open() {
        const std::lock_guard lock(m_state->mutex);
        m_state->open = true;
        m_state->opened.notify_all();
    }
    int Entered() const { return m_state->entered.load(); }
    int Ended() const { return m_state->ended.load(); }

  private:
    struct State {
        std::mutex mutex;
        std::condition_variable opened;
        bool open = false;
        std::atomic<int> entered{0};
        std::atomic<int> ended{0};
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

bool WaitFor(const std::function<bool()>& done) {
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < 60000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return done();
}

TEST(LookupHang, AListStartAndACloseDuringALookupThatNeverAnswers) {
    PlayerFixture fixture(600);
    StuckResolver stuck;
    PlayerRuns runs;
    runs.members = [resolve = stuck.Resolver()](
                       std::string_view apiHost, std::string_view owner, std::string_view list,
                       const MembersProgress& progress, net::ExchangeLimits limits) {
        // The server's loopback address as a name, so that it is looked up.
        std::string host(apiHost);
        host.replace(host.find("127.0.0.1"), 9, "api.stuck.test");
        limits.resolve = resolve;
        return ReadListMembers(host, owner, list, progress, limits);
    };
    Player& player = fixture.GetPlayer();
    player.SetRuns(runs);
    UiPulse pulse(fixture.View());
    const QString titleBefore = fixture.Frame().windowTitle();
    int panes = 0;
    QObject::connect(&player, &Player::MessagePaneChanged, [&panes] { ++panes; });

    player.ReadMembersAndStart("kalvex", "demo-stage");
    ASSERT_TRUE(WaitFor([&] { return stuck.Started() == 1; }));
    EXPECT_TRUE(pulse.Turns(20, 3));

    // A second list start while the first lookup hangs: the first read is
    // dropped, the second hangs in its own lookup, the window goes on.
    player.ReadMembersAndStart("kalvex", "日本の歌");
    ASSERT_TRUE(WaitFor([&] { return stuck.Started() == 2; }));
    EXPECT_TRUE(pulse.Turns(20, 3));

    fixture.Frame().close();
    EXPECT_TRUE(pulse.Turns(20, 0));
    EXPECT_EQ(panes, 0);  // neither read was applied
    EXPECT_EQ(fixture.Frame().windowTitle(), titleBefore);
    EXPECT_EQ(fixture.Server().Requests().size(), 0u);
}

TEST(LookupHang, NeitherAListStartNorACloseWaitsForAWorkerThatCannotBeStopped) {
    PlayerFixture fixture(600);
    UnstoppableRead read;
    Player& player = fixture.GetPlayer();
    player.SetRuns(read.Runs());
    UiPulse pulse(fixture.View());
    const QString titleBefore = fixture.Frame().windowTitle();

    player.ReadMembersAndStart("kalvex", "demo-stage");
    ASSERT_TRUE(WaitFor([&] { return read.Entered() == 1; }));
    player.ReadMembersAndStart("kalvex", "demo-stage");  // stops the first without waiting
    ASSERT_TRUE(WaitFor([&] { return read.Entered() == 2; }));
    EXPECT_TRUE(pulse.Turns(20, 3));

    fixture.Frame().close();  // returns while both reads are still blocked
    EXPECT_EQ(read.Ended(), 0);
    EXPECT_TRUE(pulse.Turns(20, 0));

    // The reads end later; their results are dropped.
    read.Open();
    ASSERT_TRUE(WaitFor([&] { return read.Ended() == 2; }));
    EXPECT_TRUE(pulse.Turns(5, 0));
    EXPECT_EQ(fixture.Frame().windowTitle(), titleBefore);  // no list was started
}

}  // namespace
