// The member icon fetcher and its disk cache against the bundled server:
// downloads in table order, HEAD checks against the stamp files, a changed
// date, failed members that wait while the others go on, bodies that are no
// image, members whose addresses end alike, and names that must never
// reach outside the list's data folder.
#include "core/text/utf8.h"
#include "platform/bitmap.h"
#include "support/player_fixture.h"

#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

constexpr const char* kDate = "Tue, 15 Nov 2011 08:12:31 GMT";

// The members of the "Strings" list, in table order.
struct Member {
    const char* id;
    const char* screenName;
};
const Member kStrings[] = {{"m09", "sophie_martin"}, {"m17", "chloe_dubois"},
                           {"m18", "sota_yoshida"},  {"m36", "rin_yamazaki"},
                           {"m37", "hannah_hall"},   {"m42", "kanon_ikeda"}};
constexpr size_t kMembers = std::size(kStrings);

std::string ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The bytes as the program shows them: decoded and composed over white.
QImage Decoded(const std::string& bytes) {
    QTemporaryFile file;
    EXPECT_TRUE(file.open());
    file.write(bytes.data(), static_cast<qint64>(bytes.size()));
    file.close();
    return platform::LoadBitmapFile(file.fileName().toStdString());
}

std::string IconPath(const Member& member) {
    return std::string("/icons/") + member.id + "/" + member.screenName + "_bigger.png";
}

class IconCache : public ::testing::Test {
  protected:
    // No statuses before the show: the first fetch ends the initial load
    // (and stops the timer), and the icons are fetched afterwards.
    IconCache() : m_player(400000) {}

    void Start(const std::function<void(MemberTable&)>& edit = {}) {
        m_player.Server().ClearRequests();
        m_player.StartList("kalvex", "Strings", edit);
        ASSERT_TRUE(m_player.RunDueFetch());
    }

    // Method and path of every icon request, in order.
    std::vector<std::string> IconRequests() {
        std::vector<std::string> seen;
        for (const demo::RecordedRequest& request : m_player.Server().Requests()) {
            if (request.path.rfind("/1/", 0) != 0) {
                seen.push_back(request.method + " " + request.path);
            }
        }
        return seen;
    }

    std::filesystem::path Folder() { return m_player.ListFolder("kalvex", "Strings"); }
    std::string Url(const std::string& path) {
        return "http://" + m_player.Server().HostAndPort() + path;
    }

    PlayerFixture m_player;
};

TEST_F(IconCache, AFreshFolderDownloadsEachMemberOnceInTableOrder) {
    Start();
    m_player.RunIconsUntilDone();
    std::vector<std::string> expected;
    for (const Member& member : kStrings) {
        expected.push_back("GET " + IconPath(member));
    }
    EXPECT_EQ(IconRequests(), expected);
    for (size_t i = 0; i < kMembers; ++i) {
        const std::string name = kStrings[i].screenName;
        const std::string bytes = m_player.Server().IconBytes(kStrings[i].id);
        EXPECT_EQ(ReadFile(Folder() / (name + "_bigger.png")), bytes);
        EXPECT_EQ(ReadFile(Folder() / (name + "_bigger.txt")), kDate);
        EXPECT_EQ(m_player.IconOf(i), Decoded(bytes)) << name;
    }
    EXPECT_TRUE(m_player.Ui().Texts().isEmpty());
}

TEST_F(IconCache, ASecondStartChecksEachMemberWithOneHeadAndDownloadsNothing) {
    Start();
    m_player.RunIconsUntilDone();
    // Without its stamp a cached icon is never found changed.
    std::filesystem::remove(Folder() / "chloe_dubois_bigger.txt");
    Start();
    for (size_t i = 0; i < kMembers; ++i) {
        EXPECT_FALSE(m_player.IconOf(i).isNull()) << "loaded from the cache at the start";
    }
    m_player.RunIconsUntilDone();
    std::vector<std::string> expected;
    for (const Member& member : kStrings) {
        expected.push_back("HEAD " + IconPath(member));
    }
    EXPECT_EQ(IconRequests(), expected);
}

TEST_F(IconCache, AChangedDateDownloadsAgainAndRewritesBothFiles) {
    Start();
    m_player.RunIconsUntilDone();
    const std::string newDate = "Wed, 16 Nov 2011 09:00:00 GMT";
    const std::string newBytes = m_player.Server().IconBytes("m09");
    m_player.Server().SetIconLastModified("m17", newDate);
    m_player.Server().SetIconBytes("m17", newBytes);
    Start();
    m_player.RunIconsUntilDone();
    const std::vector<std::string> expected = {
        "HEAD " + IconPath(kStrings[0]), "HEAD " + IconPath(kStrings[1]),
        "GET " + IconPath(kStrings[1]),  "HEAD " + IconPath(kStrings[2]),
        "HEAD " + IconPath(kStrings[3]), "HEAD " + IconPath(kStrings[4]),
        "HEAD " + IconPath(kStrings[5])};
    EXPECT_EQ(IconRequests(), expected);  // each request came on a connection of its own
    EXPECT_EQ(ReadFile(Folder() / "chloe_dubois_bigger.txt"), newDate);
    EXPECT_EQ(ReadFile(Folder() / "chloe_dubois_bigger.png"), newBytes);
    EXPECT_EQ(m_player.IconOf(1), Decoded(newBytes));
}

TEST_F(IconCache, AFailedMemberShowsOneBoxAndWaitsWhileTheOthersGetTheirIcons) {
    const std::string missing = "/icons/nobody/gone_normal.png";
    Start([&](MemberTable& table) { table[1].m_profileImageUrl = Utf8ToUtf16(Url(missing)); });
    for (int i = 0; i < 30; ++i) {
        m_player.Tick();
    }
    const std::string missingBigger = "GET /icons/nobody/gone_bigger.png";
    std::vector<std::string> expected = {"GET " + IconPath(kStrings[0]), missingBigger};
    for (size_t i = 2; i < kMembers; ++i) {
        expected.push_back("GET " + IconPath(kStrings[i]));
    }
    EXPECT_EQ(IconRequests(), expected);
    EXPECT_EQ(m_player.Ui().Texts(), QStringList{"HTTP/1.1 404 Not Found"});
    EXPECT_EQ(m_player.GetPlayer().Schedule().NextIconMember(), 1u);  // kept
    for (size_t i : {0, 2, 3, 4, 5}) {
        EXPECT_FALSE(m_player.IconOf(i).isNull()) << i;
    }

    // Tried again after a minute, then after two more; one box in all.
    auto attempts = [&] {
        const std::vector<std::string> seen = IconRequests();
        return std::count(seen.begin(), seen.end(), missingBigger);
    };
    m_player.Advance(59000);
    m_player.Tick();
    EXPECT_EQ(attempts(), 1);
    m_player.Advance(1000);
    m_player.Tick();
    EXPECT_EQ(attempts(), 2);
    m_player.Advance(60000);
    m_player.Tick();
    EXPECT_EQ(attempts(), 2);
    m_player.Advance(60000);
    m_player.Tick();
    EXPECT_EQ(attempts(), 3);
    EXPECT_EQ(m_player.Ui().Texts().size(), 1);
}

TEST_F(IconCache, ABodyThatIsNoImageIsWrittenAndTheMemberCountsAsDone) {
    m_player.Server().SetIconBytes("m09", "this is not an image");
    Start();
    m_player.RunIconsUntilDone();
    EXPECT_EQ(m_player.GetPlayer().Schedule().NextIconMember(), kMembers);
    EXPECT_EQ(ReadFile(Folder() / "sophie_martin_bigger.png"), "this is not an image");
    EXPECT_TRUE(m_player.IconOf(0).isNull());
    EXPECT_FALSE(m_player.IconOf(1).isNull());
    // Nothing loads from the cache for it: the next start downloads it again.
    Start();
    m_player.RunIconsUntilDone();
    const std::vector<std::string> seen = IconRequests();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen[0], "GET " + IconPath(kStrings[0]));
    EXPECT_EQ(seen[1], "HEAD " + IconPath(kStrings[1]));
}

TEST_F(IconCache, FilesThatCannotBeWrittenAreSkippedAndTheMemberIsDone) {
    // A folder in the place of a member's icon and stamp files: no one, not
    // even root, can open it for writing.
    std::filesystem::create_directories(Folder() / "sophie_martin_bigger.png");
    std::filesystem::create_directories(Folder() / "sophie_martin_bigger.txt");
    Start();
    m_player.RunIconsUntilDone();
    EXPECT_EQ(m_player.GetPlayer().Schedule().NextIconMember(), kMembers);
    EXPECT_TRUE(m_player.IconOf(0).isNull());
    EXPECT_TRUE(std::filesystem::is_directory(Folder() / "sophie_martin_bigger.png"));
    EXPECT_FALSE(m_player.IconOf(1).isNull());
    EXPECT_TRUE(m_player.Ui().Texts().isEmpty());
}

TEST_F(IconCache, MembersWhoseAddressesEndAlikeKeepTheirOwnFacesAcrossARestart) {
    auto alike = [&](MemberTable& table) {
        table[0].m_profileImageUrl = Utf8ToUtf16(Url("/icons/m09/image_normal.png"));
        table[1].m_profileImageUrl = Utf8ToUtf16(Url("/icons/m17/image_normal.png"));
    };
    Start(alike);
    m_player.RunIconsUntilDone();
    EXPECT_TRUE(std::filesystem::exists(Folder() / "m09_image_bigger.png"));
    EXPECT_TRUE(std::filesystem::exists(Folder() / "m17_image_bigger.txt"));
    EXPECT_FALSE(std::filesystem::exists(Folder() / "image_bigger.png"));
    Start(alike);
    EXPECT_EQ(m_player.IconOf(0), Decoded(m_player.Server().IconBytes("m09")));
    EXPECT_EQ(m_player.IconOf(1), Decoded(m_player.Server().IconBytes("m17")));
    EXPECT_NE(m_player.IconOf(0), m_player.IconOf(1));
}

TEST_F(IconCache, NamesThatCouldReachOutsideTheDataFolderWriteNothingThere) {
    Start([&](MemberTable& table) {
        table[0].m_profileImageUrl = Utf8ToUtf16(Url("/icons/m09/.."));
        table[1].m_profileImageUrl = Utf8ToUtf16(Url("/icons/m17/a_normal.png/"));
        table[2].m_profileImageUrl = Utf8ToUtf16(Url("/icons/m18/..\\..\\x_normal.png"));
        table[3].m_profileImageUrl = Utf8ToUtf16(Url("/icons/m36/..%2F..%2Fx_normal.png"));
        table[4].m_profileImageUrl = Utf8ToUtf16(Url("/icons/../../m37/y_normal.png"));
        // "https://" to a server that speaks plain HTTP: the handshake fails
        // and no request goes out in the clear.
        table[5].m_profileImageUrl =
            Utf8ToUtf16("https://" + m_player.Server().HostAndPort() + "/icons/m42/z_normal.png");
    });
    for (int i = 0; i < 30; ++i) {
        m_player.Tick();
    }
    // Names with no usable last segment make no request at all.
    for (const std::string& request : IconRequests()) {
        EXPECT_EQ(request.find("/m17/"), std::string::npos) << request;
        EXPECT_EQ(request.find("/m18/"), std::string::npos) << request;
        EXPECT_EQ(request.find("/m42/"), std::string::npos) << request;
    }
    std::vector<std::filesystem::path> written;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(m_player.DataHome())) {
        if (!entry.is_directory()) {
            written.push_back(entry.path());
            EXPECT_EQ(entry.path().parent_path(), Folder()) << entry.path();
        }
    }
    EXPECT_FALSE(written.empty());  // the usable ones were cached
}

}  // namespace
