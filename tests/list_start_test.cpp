// Starting a list (command 32772): the title, the data folder whose owner
// and list names are single folder names, the "bigger" addresses with the
// cached icons, the playback state, and what a new start leaves of the
// previous list.
#include "core/text/utf8.h"
#include "platform/bitmap.h"
#include "support/closed_host.h"
#include "support/player_fixture.h"

#include <QImage>

#include <gtest/gtest.h>

namespace {

// Checks what is left in place right after a list start, working on one player fixture that is
// built fresh for each test. Most tests call StartList, through the fixture or straight on the
// player with a hand-made member table, and then read the schedule, the window title, the data
// folder and the recorded message texts. The direct calls need no member read, so odd names and
// addresses can be fed in unchanged. Two tests build their own player, one to run a list to the
// end of its initial load first, one to read members with altered settings.
class ListStart : public ::testing::Test {
  protected:
    ListStart() : m_player(400000) {}

    // A member table of `urls.size()` members with these icon addresses.
    static MemberTable Members(const std::vector<std::u16string>& urls) {
        // Sized up front so that rows can be filled by index; an empty address list gives an empty
        // table.
        MemberTable table(urls.size());
        for (size_t i = 0; i < urls.size(); ++i) {
            table[i].m_name = u"member " + Utf8ToUtf16(std::to_string(i));
            table[i].m_profileImageUrl = urls[i];
        }
        return table;
    }

    Player& View() { return m_player.GetPlayer(); }

    PlayerFixture m_player;
};

TEST_F(ListStart, NamesTheWindowMakesTheFolderAndStartsTheInitialLoad) {
    m_player.StartList("kalvex", "日本の歌");
    Player& view = View();
    EXPECT_EQ(m_player.Frame().windowTitle(), QStringLiteral("@kalvex/日本の歌 - Kalvex"));
    EXPECT_EQ(view.DataFolder(), m_player.ListFolder("kalvex", "日本の歌"));
    EXPECT_TRUE(std::filesystem::is_directory(view.DataFolder()));
    EXPECT_EQ(view.Schedule().MemberCount(), 14u);
    EXPECT_EQ(view.Schedule().Mode(), UpdateMode::kInitialLoad);
    EXPECT_EQ(view.Schedule().State(), FetchState::kIdle);
    EXPECT_EQ(view.Schedule().NextFetchTick(), m_player.Clock().Tick());  // due at once
    EXPECT_TRUE(view.Schedule().TimerRunning());
    EXPECT_EQ(m_player.Frame().m_statusText, QStringLiteral("Starting"));  // not changed here
    ASSERT_EQ(view.MemberAttrs().size(), 14u);
    for (const Player::MemberAttr& attr : view.MemberAttrs()) {
        // The suffix is 11 characters long. An address shorter than that would make the unsigned
        // subtraction wrap, and substr would throw instead of comparing.
        const std::u16string& url = attr.m_iconUrl;
        EXPECT_EQ(url.substr(url.size() - 11), u"_bigger.png");
    }
    EXPECT_TRUE(m_player.Ui().Texts().isEmpty());
}

TEST_F(ListStart, OwnerAndListNamesThatCouldLeaveTheFolderAreNotCreated) {
    // The refused part is sometimes the owner and sometimes the list, and it may be empty, a dot
    // name, or contain a separator, a colon or a control character.
    const std::pair<std::string, std::string> names[] = {
        {"kalvex", ".."}, {"..", "list"},     {"kalvex", "."},   {"kalvex", ""},
        {"a/b", "list"},  {"kalvex", "a\\b"}, {"kalvex", "a:b"}, {"kalvex", "a\nb"}};
    for (const auto& [owner, list] : names) {
        SCOPED_TRACE(owner + "/" + list);
        // The recorded texts add up across passes, so they are emptied for the exact one-message
        // comparison below.
        m_player.Ui().Clear();
        View().StartList(owner, list, 1, Members({u"http://h/p/a_normal.png"}));
        EXPECT_EQ(m_player.Ui().Texts(),
                  QStringList{QStringLiteral("ディレクトリーが作れませんでした。")});
        // The title names the refused list all the same, so a changed title does not mean that a
        // list was started.
        EXPECT_EQ(m_player.Frame().windowTitle(),
                  QString::fromStdString("@" + owner + "/" + list + " - Kalvex"));
        EXPECT_FALSE(View().Schedule().TimerRunning());
        EXPECT_EQ(View().Schedule().State(), FetchState::kNoList);
        EXPECT_TRUE(View().DataFolder().empty());
    }
    // Nothing but the program's own folder and the owner "kalvex" was made.
    std::vector<std::string> made;
    // This catches an escape such as owner ".." with list "list", which would show up as a folder
    // beside the program's own. The pair "kalvex" and ".." would resolve to a folder that already
    // exists, so only the checks inside the loop can notice it.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(m_player.DataHome())) {
        made.push_back(std::filesystem::relative(entry.path(), m_player.DataHome()).string());
    }
    // Directory iteration has no defined order, so the paths are sorted before the exact
    // comparison.
    std::sort(made.begin(), made.end());
    EXPECT_EQ(made,
              (std::vector<std::string>{"Ostrelle", "Ostrelle/Kalvex", "Ostrelle/Kalvex/kalvex"}));
}

TEST_F(ListStart, AnAddressThatCannotBeRewrittenIsNamedAndNothingStarts) {
    // The first address is fine and the second has no dot: one bad address is enough to keep the
    // whole list from starting.
    View().StartList("kalvex", "odd", 2, Members({u"http://h/p/a_normal.png", u"no-dot-here"}));
    EXPECT_EQ(m_player.Ui().Texts(),
              QStringList{QStringLiteral("アイコンのアドレスを扱えません。\nno-dot-here")});
    EXPECT_FALSE(View().Schedule().TimerRunning());
    EXPECT_EQ(View().Schedule().State(), FetchState::kNoList);
}

TEST_F(ListStart, CachedIconsAreLoadedUnderTheBiggerName) {
    const std::filesystem::path folder = m_player.ListFolder("kalvex", "cached");
    // The folder and its file must exist before StartList, since the icon is checked straight
    // after it with no fetch run in between.
    std::filesystem::create_directories(folder);
    QImage red(48, 48, QImage::Format_ARGB32);
    red.fill(QColor(200, 0, 0, 255));
    // The format is given explicitly because the .jpeg suffix would otherwise choose it. PNG is
    // lossless, so the exact colour check below holds, and the icon has to load although its name
    // says JPEG.
    ASSERT_TRUE(red.save(QString::fromStdString((folder / "photo_bigger.jpeg").string()), "PNG"));
    View().StartList("kalvex", "cached", 3,
                     Members({u"http://h/p/photo_normal.jpeg", u"http://h/p/other_normal.png",
                              u"http://h/x_normal.d/photo"}));
    EXPECT_EQ(m_player.IconOf(0).pixel(10, 10), qRgb(200, 0, 0));
    EXPECT_TRUE(m_player.IconOf(1).isNull());  // not in the cache: the default icon shows
    EXPECT_TRUE(m_player.IconOf(2).isNull());
    // The last dot of this address lies in a folder name, not in the file name. The "_normal"
    // before that dot is what gets replaced, so x_normal.d becomes x_bigger.d and "photo" stays as
    // it is.
    EXPECT_EQ(View().MemberAttrs()[2].m_iconUrl, u"http://h/x_bigger.d/photo");
    EXPECT_TRUE(View().Schedule().TimerRunning());
}

TEST_F(ListStart, AListWithoutMembersStartsWithNoIconWork) {
    View().StartList("kalvex", "empty", 0, {});
    EXPECT_TRUE(View().Schedule().TimerRunning());
    EXPECT_EQ(View().Schedule().State(), FetchState::kIdle);
    // With no members the count is 0, so the next icon index already stands at the end.
    EXPECT_EQ(View().Schedule().NextIconMember(), View().Schedule().MemberCount());
}

TEST_F(ListStart, ANewListReplacesThePreviousStatusesMembersAndClock) {
    PlayerFixture player(600);  // the show's Start is known, its time ahead
    player.StartList("kalvex", "demo-stage");
    // The bound of ten runs turns a load that never ends into a failure of the mode check below
    // instead of an endless loop.
    for (int runs = 0; runs < 10 && player.GetPlayer().Schedule().Mode() == UpdateMode::kInitialLoad;
         ++runs) {
        ASSERT_TRUE(player.RunDueFetch());
    }
    ASSERT_EQ(player.GetPlayer().Schedule().Mode(), UpdateMode::kWaiting);
    // The old list must have left statuses and a start time behind, or the emptiness checks after
    // the second start would pass without proving anything.
    ASSERT_FALSE(player.StageIds().empty());
    ASSERT_FALSE(player.GetPlayer().Schedule().Clock().startTime.empty());

    player.StartList("kalvex", "Strings");
    EXPECT_TRUE(player.StageIds().empty());
    EXPECT_EQ(player.GetPlayer().Members().size(), 6u);
    EXPECT_TRUE(player.GetPlayer().Schedule().Clock().startTime.empty());
    EXPECT_EQ(player.GetPlayer().Schedule().Mode(), UpdateMode::kInitialLoad);
    ASSERT_TRUE(player.RunDueFetch());
    EXPECT_EQ(player.StatusQueries().back(), "");  // a first page, not below the old list
}

TEST_F(ListStart, CancellingTheChoiceLeavesThePlayingListAlone) {
    m_player.StartList("kalvex", "Strings");
    const QString title = m_player.Frame().windowTitle();
    m_player.Frame().OnSelectList();  // the tests' modal sink cancels the selection dialog
    EXPECT_EQ(m_player.Frame().windowTitle(), title);
    EXPECT_EQ(View().Schedule().MemberCount(), 6u);
    EXPECT_TRUE(View().Schedule().TimerRunning());
    EXPECT_EQ(View().Schedule().State(), FetchState::kIdle);
}

// When the members cannot be read because the TLS layer failed (here the
// authority file that the settings name is missing), the message pane
// names the reason; a refused connection adds nothing there.
TEST_F(ListStart, AFailureOfTheTlsLayerIsNamedInTheMessagePane) {
    const struct {
        std::string apiHost;
        QStringList panes;
    } cases[] = {
        {"https://" + m_player.Server().HostAndPort(),
         {QString(), QStringLiteral("TLS: 認証局のファイルを読めませんでした")}},
        {ClosedHost(), {QString()}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.apiHost);
        // A copy, so the fixture's own player keeps its working settings.
        platform::Settings settings = m_player.Settings();
        settings.apiHost = c.apiHost;
        settings.caFile = (m_player.DataHome() / "missing-ca.pem").string();
        Player player(settings);
        QStringList panes;
        // Connected before the read begins, because the first text expected in both cases is an
        // empty one and the whole sequence is compared, not just the last text.
        QObject::connect(&player, &Player::MessagePaneChanged,
                         [&panes](const QString& text) { panes.append(text); });
        player.ReadMembersAndStart("kalvex", "Strings");
        // The read ends asynchronously, so the texts and the member count are looked at only once
        // the player is no longer busy.
        ASSERT_TRUE(m_player.WaitUntil([&player] { return !player.Busy(); }));
        EXPECT_EQ(panes, c.panes) << panes.join(QStringLiteral(" | ")).toStdString();
        EXPECT_EQ(player.Schedule().MemberCount(), 0u);  // nothing was started
    }
    // The reason belongs in the pane alone; neither case may also raise a message of the kind the
    // folder and address failures do.
    EXPECT_TRUE(m_player.Ui().Texts().isEmpty());
}

}  // namespace
