/*
 * Builds a player with a fixed member table and inert runs, puts a stage view over it, and lets
 * tests compare the view's pixels with cards rendered separately. Statuses enter through the
 * player's LinkStatuses, already laid out, and the view reads them from the player. Paint and
 * Slide grab the view, ExpectedCard renders one status from the same stored data, and Mismatches
 * counts where the two differ.
 */
#include "support/stage_fixture.h"

#include "core/stage/card_layout.h"
#include "stage/card_renderer.h"
#include "support/test_environment.h"

#include <QString>

namespace {

struct FixtureMember {
    const char16_t* name;
    const char* iconFile;
};
// The position here is the member index used by statuses and icons, so the order must match the
// Member enum. AddStatuses cycles through four, the length of this table.
constexpr FixtureMember kMembers[] = {
    {u"Red", "red.png"}, {u"Green", "green.png"}, {u"Framed", "framed.png"}, {u"Plain", nullptr}};

}  // namespace

// The view holds a reference to the player and to the UI services, so both are declared before it
// and are destroyed after it.
StageFixture::StageFixture(int width, int height)
    : m_player(std::make_unique<Player>(TestSettings())),
      m_view(std::make_unique<CChildView>(*m_player, m_ui)) {
    m_view->resize(width, height);
    MemberTable members;
    for (const FixtureMember& member : kMembers) {
        ExListMember entry;
        entry.m_name = member.name;
        entry.m_profileImageUrl = u"http://icons.invalid/x/none_normal";  // no cache file
        members.push_back(std::move(entry));
    }
    // The stage is filled by hand: the runs bring nothing, the timer's ticks
    // come from the test, and no fetch is due.
    PlayerRuns runs;
    // These runs replace the service's own before StartList, so starting the list reaches no
    // server.
    runs.timeline = [](const service::TimelineQuery&, const Clock&, const net::ExchangeLimits&) {
        TimelineRunResult nothing;
        nothing.stopped = true;
        return nothing;
    };
    runs.icon = [](const IconRunInput&, const net::ExchangeLimits&) { return IconRunResult{}; };
    m_player->SetRuns(std::move(runs));
    m_player->SetTimerInterval(24 * 3600 * 1000);
    m_player->StartList("stage", "fixture", static_cast<uint32_t>(members.size()),
                        std::move(members));
    // This player keeps its own clock, so the due tick is counted from the system clock: 3600000
    // ms, one hour ahead, far beyond the ticks a test gives.
    m_player->SetNextFetchTick(SystemClock().Tick() + 3600000);
    for (size_t i = 0; i < std::size(kMembers); ++i) {
        if (kMembers[i].iconFile != nullptr) {
            m_player->SetMemberIcon(
                i, platform::LoadBitmapFile(std::filesystem::path(KALVEX_TEST_DATA_DIR) / "stage" /
                                            kMembers[i].iconFile));
        }
    }
}

int StageFixture::AddStatus(const std::u16string& text, std::optional<int32_t> member,
                            const std::u16string& authorName, StatusLinks links,
                            CardContent content) {
    std::u16string name = authorName;
    // A valid member's name wins over `authorName`: member 1 gives "Green" whatever was passed.
    // With no member, or an index outside the table, `authorName` stays.
    if (member.has_value() && *member >= 0 && static_cast<size_t>(*member) < std::size(kMembers)) {
        name = kMembers[static_cast<size_t>(*member)].name;
    }
    const int index = static_cast<int>(m_player->StatusList().size());
    RunStatus status;
    status.text = content.warning.empty() ? text : FaceOf(content).text;
    // The index is appended to "10" as text, so status 0 gets "100", 9 gets "109" and 10 gets
    // "1010": distinct and rising.
    status.id = std::u16string(u"10") + QString::number(index).toStdU16String();
    status.memberIndex = member;
    status.authorName = name;
    // Laid out from the text chosen above, so a card with a warning is measured by the warning.
    // That text is taken from `content` before `content` is moved away below.
    status.layout = LayoutCard(status.text);
    status.links = std::move(links);
    status.content = std::move(content);
    std::vector<RunStatus> one;
    one.push_back(std::move(status));
    m_player->LinkStatuses(std::move(one), false);
    return index;
}

void StageFixture::AddStatuses(int count) {
    for (int i = 0; i < count; ++i) {
        // Counted from the list's size, not from `i`, so a second call goes on where the first
        // ended: after three statuses the next belongs to member 3, then 0.
        const int index = static_cast<int>(m_player->StatusList().size());
        AddStatus(u"カード " + QString::number(index).toStdU16String() + u" の本文です。",
                  index % 4);
    }
}

QImage StageFixture::Paint() {
    return m_view->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

QImage StageFixture::Slide() {
    m_player->TimerTick();
    m_player->TimerTick();
    return Paint();
}

// `index` must be that of a status already added, as the lookup is unchecked. The stored layout is
// reused, so a difference from the stage comes from the drawing and not from a new line break.
QImage StageFixture::ExpectedCard(int index) {
    const StatusRecord& status = *m_player->StatusList()[static_cast<size_t>(index)];
    const ExListMember* member = m_player->MemberOf(status);
    const std::u16string& name = member != nullptr ? member->m_name : status.m_authorName;
    return RenderCard(status.m_text, status.m_layout, name, m_player->FontOf(status), 1.0,
                      status.m_links.textLinks);
}

int StageFixture::Mismatches(const QImage& shot, QPoint at, const QImage& expected, QRect skip) {
    int mismatches = 0;
    for (int y = 0; y < expected.height(); ++y) {
        for (int x = 0; x < expected.width(); ++x) {
            if (skip.contains(x, y)) {
                continue;
            }
            const int sx = at.x() + x;
            const int sy = at.y() + y;
            // Parts of the card outside the shot are not counted: with `at.x()` -10 the first ten
            // columns are passed over. A card wholly outside gives 0, so a test must know that the
            // card is in view.
            if (sx < 0 || sy < 0 || sx >= shot.width() || sy >= shot.height()) {
                continue;
            }
            if (Rgb(shot, sx, sy) != Rgb(expected, x, y)) {
                ++mismatches;
            }
        }
    }
    return mismatches;
}
