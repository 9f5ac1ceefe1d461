// Avatars in the formats servers send, played against the bundled server
// over both services: PNG (its transparent half over white), JPEG, the first
// frame of an animated GIF and of an animated WebP, a still WebP, and AVIF
// where Qt has a reader for it. The server answers every one under a ".png"
// address as "image/png", so only the bytes can tell the format; the same
// pixels come back from the cache files on the next start. A file no reader
// takes, or an HTML page in its place, shows the default icon and is fetched
// once per list run with no box; so does an avatar that is gone (404, 410) or
// too large. Avatar runs go out side by side: a silent avatar host holds
// only its own member.
#include "support/player_fixture.h"

#include "core/stage/stage_plan.h"

#include <QBuffer>
#include <QUrl>
#include <QImageReader>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using service::ServiceKind;

constexpr QRgb kRed = 0xFF0000;
constexpr QRgb kBlue = 0x0000FF;
constexpr QRgb kWhite = 0xFFFFFF;

std::string AvatarBytes(const std::string& file) {
    std::ifstream in(std::filesystem::path(KALVEX_TEST_DATA_DIR) / "avatars" / file,
                     std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    EXPECT_FALSE(bytes.str().empty()) << file;
    return bytes.str();
}

bool Readable(const char* format) {
    return QImageReader::supportedImageFormats().contains(QByteArray(format));
}

// Lossy formats and palettes move a channel by a few steps.
::testing::AssertionResult Near(const QImage& icon, int x, int y, QRgb expected) {
    const QRgb seen = icon.pixel(x, y);
    const bool near = std::abs(qRed(seen) - qRed(expected)) <= 16 &&
                      std::abs(qGreen(seen) - qGreen(expected)) <= 16 &&
                      std::abs(qBlue(seen) - qBlue(expected)) <= 16;
    if (near) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "pixel (" << x << "," << y << ") is #" << std::hex << (seen & 0xFFFFFF)
           << ", expected #" << (expected & 0xFFFFFF);
}

// One file of tests/data/avatars for one member of the "Strings" list.
// Each picture is 48 x 48 with a left and a right half.
struct AvatarCase {
    const char* file;
    const char* memberId;
    const char* format;  // Qt's name for the reader it needs
    bool optional;       // Debian 12 has no Qt 6 reader for it: the default icon then
    QRgb left;
    QRgb right;
};
const AvatarCase kCases[] = {
    {"red-clear.png", "m09", "png", false, kRed, kWhite},
    {"red-blue.jpg", "m17", "jpeg", false, kRed, kBlue},
    {"red-blue-then-green.gif", "m18", "gif", false, kRed, kBlue},
    {"red-blue.webp", "m36", "webp", false, kRed, kBlue},
    {"red-blue-then-green.webp", "m37", "webp", false, kRed, kBlue},
    {"red-blue.avif", "m42", "avif", true, kRed, kBlue},
};

// The player against the bundled server on one service, with the
// "Strings" list.
class AvatarSession {
  public:
    explicit AvatarSession(ServiceKind service)
        : m_service(service),
          // Version 1: no status before the show, so the first fetch ends the
          // initial load; Mastodon: after the show, a load without a clock.
          m_player(service == ServiceKind::kMastodon ? -120 : 400000, demo::DefaultScenario(),
                   {}, service) {}

    PlayerFixture& Player() { return m_player; }

    // Mastodon gives a replaced avatar a new address, so this comes before
    // the list's start.
    void Serve(const std::string& memberId, std::string bytes) {
        if (m_service == ServiceKind::kMastodon) {
            ASSERT_TRUE(m_player.Server().ReplaceMastodonAvatar(memberId, std::move(bytes)));
        } else {
            m_player.Server().SetIconBytes(memberId, std::move(bytes));
        }
    }

    void Start() {
        if (m_service == ServiceKind::kMastodon) {
            ASSERT_TRUE(m_player.StartMastodonList(m_player.Server().MastodonListId("Strings")));
        } else {
            m_player.StartList("kalvex", "Strings");
        }
    }

    // Ends the initial load; the icons are fetched after it.
    void RunIcons() {
        for (int runs = 0;
             runs < 30 && m_player.GetPlayer().Schedule().Mode() == UpdateMode::kInitialLoad;
             ++runs) {
            ASSERT_TRUE(m_player.RunDueFetch());
        }
        m_player.RunIconsUntilDone();
        ASSERT_EQ(m_player.GetPlayer().Schedule().NextIconMember(),
                  m_player.GetPlayer().Schedule().MemberCount());
    }

    // The member's index in the table: its icon address holds its id on
    // both services.
    size_t IndexOf(const std::string& memberId) {
        const auto& members = m_player.GetPlayer().Members();
        const std::u16string needle = u"/" + std::u16string(memberId.begin(), memberId.end()) + u"/";
        for (size_t i = 0; i < members.size(); ++i) {
            if (members[i].m_profileImageUrl.find(needle) != std::u16string::npos) {
                return i;
            }
        }
        ADD_FAILURE() << "no member " << memberId;
        return 0;
    }

    QImage IconOf(const std::string& memberId) { return m_player.IconOf(IndexOf(memberId)); }

    std::string AvatarPrefix(const std::string& memberId) const {
        return m_service == ServiceKind::kMastodon ? "/system/accounts/avatars/" + memberId + "/"
                                                   : "/icons/" + memberId + "/";
    }

  private:
    ServiceKind m_service;
    PlayerFixture m_player;
};

void ExpectPicture(const QImage& icon, const AvatarCase& avatar, const char* when) {
    SCOPED_TRACE(std::string(avatar.file) + ", " + when);
    const bool readable = Readable(avatar.format);
    if (!avatar.optional) {
        ASSERT_TRUE(readable) << "no Qt reader for " << avatar.format
                              << " (scripts/install-deps brings qt6-image-formats-plugins)";
    }
    if (!readable) {
        EXPECT_TRUE(icon.isNull());  // the card shows the default icon
        return;
    }
    ASSERT_FALSE(icon.isNull());
    ASSERT_EQ(icon.size(), QSize(48, 48));
    EXPECT_TRUE(Near(icon, 12, 24, avatar.left));
    EXPECT_TRUE(Near(icon, 36, 24, avatar.right));
}

class AvatarFormats : public ::testing::TestWithParam<ServiceKind> {};

TEST_P(AvatarFormats, EachFormatShowsItsPixelsFromTheAnswerAndFromTheCache) {
    AvatarSession session(GetParam());
    for (const AvatarCase& avatar : kCases) {
        session.Serve(avatar.memberId, AvatarBytes(avatar.file));
    }
    session.Start();
    session.RunIcons();
    for (const AvatarCase& avatar : kCases) {
        ExpectPicture(session.IconOf(avatar.memberId), avatar, "downloaded");
        EXPECT_EQ(session.Player().Requests(session.AvatarPrefix(avatar.memberId)).size(), 1u)
            << avatar.file;
    }
    // The next start shows the cache files before any request.
    session.Player().Server().ClearRequests();
    session.Start();
    for (const AvatarCase& avatar : kCases) {
        ExpectPicture(session.IconOf(avatar.memberId), avatar, "from the cache");
    }
    EXPECT_TRUE(session.Player().Ui().Texts().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(BothServices, AvatarFormats,
                         ::testing::Values(ServiceKind::kVersion1, ServiceKind::kMastodon),
                         [](const ::testing::TestParamInfo<ServiceKind>& info) {
                             return info.param == ServiceKind::kMastodon ? "Mastodon" : "Version1";
                         });

// Servers send avatars of 400 x 400 and more: each shows whole, scaled down
// into the card's 73 x 73 icon box, from the answer and from the cache.
TEST_P(AvatarFormats, ALargeAvatarIsScaledIntoTheIconBox) {
    QImage large(400, 400, QImage::Format_RGB32);
    large.fill(Qt::red);
    for (int y = 0; y < large.height(); ++y) {
        for (int x = 200; x < large.width(); ++x) {
            large.setPixel(x, y, kBlue);
        }
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(large.save(&buffer, "PNG"));
    AvatarSession session(GetParam());
    session.Serve("m09", png.toStdString());
    session.Start();
    session.RunIcons();
    for (const char* when : {"downloaded", "from the cache"}) {
        SCOPED_TRACE(when);
        const QImage icon = session.IconOf("m09");
        ASSERT_EQ(icon.size(), QSize(kIconSize, kIconSize));
        EXPECT_TRUE(Near(icon, 10, 36, kRed));
        EXPECT_TRUE(Near(icon, 62, 36, kBlue));
        session.Start();
    }
}

// "200 OK" as an HTML page carrying `bytes`.
std::string HtmlTypedAnswer(const std::string& bytes) {
    return "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
           std::to_string(bytes.size()) + "\r\nConnection: close\r\n\r\n" + bytes;
}

TEST(UndecodableAvatar, ShowsTheDefaultIconAndIsFetchedOncePerListRun) {
    AvatarSession session(ServiceKind::kMastodon);
    PlayerFixture& player = session.Player();
    // m09: bytes no reader takes, as "image/png"; m17: a proxy's HTML page;
    // m18: a WebP that says it is HTML, which still shows.
    session.Serve("m09", "GIF89a and then nothing a reader could use");
    player.Server().InjectFailure("/system/accounts/avatars/m17/", demo::Failure::Html());
    player.Server().InjectFailure("/system/accounts/avatars/m18/",
                                  demo::Failure::Raw(HtmlTypedAnswer(AvatarBytes("red-blue.webp"))));
    session.Start();
    session.RunIcons();

    // An hour of ticks and updates: no member is fetched again.
    Player& view = player.GetPlayer();
    for (int round = 0; round < 6; ++round) {
        player.Advance(10 * 60 * 1000);
        const size_t before = player.StatusRequests().size();
        view.UpdateNow();
        ASSERT_TRUE(player.WaitUntil([&] { return player.StatusRequests().size() > before; }));
        for (int tick = 0; tick < 5; ++tick) {
            player.Tick();
        }
    }
    for (const char* member : {"m09", "m17", "m18"}) {
        EXPECT_EQ(player.Requests(session.AvatarPrefix(member)).size(), 1u) << member;
    }
    EXPECT_TRUE(session.IconOf("m09").isNull());
    EXPECT_TRUE(session.IconOf("m17").isNull());
    const QImage webp = session.IconOf("m18");
    ASSERT_FALSE(webp.isNull());
    EXPECT_TRUE(Near(webp, 12, 24, kRed));
    EXPECT_TRUE(Near(webp, 36, 24, kBlue));
    EXPECT_TRUE(player.Ui().Texts().isEmpty()) << player.Ui().Texts().join(u'\n').toStdString();

    // The next run tries the undecodable ones once more, and only once.
    player.Server().ClearRequests();
    session.Start();
    session.RunIcons();
    for (int tick = 0; tick < 20; ++tick) {
        player.Advance(5 * 60 * 1000);
        player.Tick();
    }
    EXPECT_EQ(player.Requests(session.AvatarPrefix("m09")).size(), 1u);
    EXPECT_EQ(player.Requests(session.AvatarPrefix("m17")).size(), 1u);
    EXPECT_TRUE(session.IconOf("m09").isNull());
    EXPECT_TRUE(player.Ui().Texts().isEmpty());
}

// Mastodon: a gone avatar (404, 410) and one of 5 MiB, above the avatar's
// cap, show the default icon with no box and are not asked for again in the
// run; the large one is refused by its length, so the run does not wait
// for its body. A server error is tried again later, with no box either.
TEST(GoneAvatar, ShowsTheDefaultIconQuietlyAndIsFetchedOnce) {
    AvatarSession session(ServiceKind::kMastodon);
    PlayerFixture& player = session.Player();
    player.Server().InjectFailure("/system/accounts/avatars/m09/",
                                  demo::Failure::StatusLine("HTTP/1.1 404 Not Found"));
    player.Server().InjectFailure("/system/accounts/avatars/m17/",
                                  demo::Failure::StatusLine("HTTP/1.1 410 Gone"));
    // m18: a head declaring 5 MiB, then a little of it and the close: read
    // on, that would be an answer cut short, tried again later. m36: a PNG
    // that 5 MiB of padding follow, all of it sent: read whole, it would show.
    player.Server().InjectFailure(
        "/system/accounts/avatars/m18/",
        demo::Failure::Raw("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: " +
                           std::to_string(size_t{5} << 20) + "\r\n\r\n" +
                           AvatarBytes("red-clear.png")));
    session.Serve("m36", AvatarBytes("red-clear.png") + std::string(size_t{5} << 20, '\0'));
    // m42: a passing server error, tried again after its pause, still quietly.
    player.Server().InjectFailure("/system/accounts/avatars/m42/",
                                  demo::Failure::StatusLine("HTTP/1.1 500 Internal Server Error"));
    session.Start();
    for (int runs = 0;
         runs < 30 && player.GetPlayer().Schedule().Mode() == UpdateMode::kInitialLoad; ++runs) {
        ASSERT_TRUE(player.RunDueFetch());
    }
    const uint32_t failing = static_cast<uint32_t>(session.IndexOf("m42"));
    for (int tick = 0; tick < 400 && player.GetPlayer().Schedule().NextIconMember() < failing;
         ++tick) {
        player.Tick();
    }
    for (int tick = 0; tick < 20; ++tick) {
        player.Advance(5 * 60 * 1000);
        player.Tick();
    }
    for (const char* member : {"m09", "m17", "m18", "m36"}) {
        SCOPED_TRACE(member);
        EXPECT_EQ(player.Requests(session.AvatarPrefix(member)).size(), 1u);
        EXPECT_TRUE(session.IconOf(member).isNull());
    }
    EXPECT_GT(player.Requests(session.AvatarPrefix("m42")).size(), 1u);
    EXPECT_TRUE(session.IconOf("m42").isNull());
    EXPECT_FALSE(session.IconOf("m37").isNull());  // the others came
    EXPECT_TRUE(player.Ui().Texts().isEmpty()) << player.Ui().Texts().join(u'\n').toStdString();
}

// Mastodon: avatar runs go out side by side, so an avatar host that takes
// the request and never answers holds only its own member: every other
// member's avatar arrives while the silent run is still out. Its own bound
// (10 s, well before the API's 30 s) then ends it as a failure, quietly,
// and it is tried again only after its pause.
TEST(SilentAvatarHost, DoesNotHoldTheOtherMembersAvatars) {
    AvatarSession session(ServiceKind::kMastodon);
    PlayerFixture& player = session.Player();
    session.Start();
    // The first member with an avatar of its own is asked for first: the
    // host never answers it. The icons are fetched after the initial load.
    const auto& table = player.GetPlayer().Members();
    const size_t members = table.size();
    size_t silent = 0;
    while (silent < members &&
           table[silent].m_profileImageUrl.find(u"/system/accounts/avatars/") == std::u16string::npos) {
        ++silent;
    }
    ASSERT_LT(silent, members);
    const std::string silentPath =
        QUrl(QString::fromStdU16String(table[silent].m_profileImageUrl)).path().toStdString();
    player.Server().InjectFailure(silentPath, demo::Failure::NeverAnswer());
    // The load runs tick by tick without waiting for the icon runs (the
    // silent one would hold a wait for every worker): icon runs start in the
    // quiet time after it, or at once when its end stopped the timer.
    Player& view = player.GetPlayer();
    const FetchSchedule& schedule = view.Schedule();
    ASSERT_EQ(schedule.IconRunsAtOnce(), kMaxIconRunsAtOnce);
    for (int runs = 0; runs < 30 && schedule.Mode() == UpdateMode::kInitialLoad; ++runs) {
        const auto ahead = static_cast<int32_t>(schedule.NextFetchTick() - player.Clock().Tick());
        player.Advance(static_cast<uint32_t>(std::max(ahead, 0)));
        view.TimerTick();
        ASSERT_TRUE(player.WaitUntil([&] { return schedule.State() != FetchState::kFetching; }));
    }
    ASSERT_NE(schedule.Mode(), UpdateMode::kInitialLoad);
    const auto out = [&](size_t member) { return schedule.Icons().IsOut(static_cast<uint32_t>(member)); };
    bool silentOutWhenOthersDone = false;
    const auto othersDone = [&] {
        for (size_t i = 0; i < members; ++i) {
            if (i != silent && !schedule.Icons().IsDone(static_cast<uint32_t>(i))) {
                return false;
            }
        }
        silentOutWhenOthersDone = out(silent);
        return true;
    };
    // The ticks do not move the clock, so no member is due again.
    for (int tick = 0; tick < 200 && !othersDone(); ++tick) {
        view.TimerTick();
        player.WaitUntil(othersDone, 50);
    }
    ASSERT_TRUE(othersDone());
    // One at a time the silent member, first in the table, would have held
    // every other until its bound ended.
    EXPECT_TRUE(silentOutWhenOthersDone);
    for (size_t i = 0; i < members; ++i) {
        if (i != silent &&
            table[i].m_profileImageUrl.find(u"/system/accounts/avatars/") != std::u16string::npos) {
            EXPECT_FALSE(player.IconOf(i).isNull()) << "member " << i;
        }
    }

    // The silent run ends by its own bound, as a failure with no box.
    ASSERT_TRUE(player.WaitUntil(
        [&] { return !schedule.Icons().IsOut(static_cast<uint32_t>(silent)); }, 25000));
    player.WaitIdle();
    EXPECT_TRUE(player.IconOf(silent).isNull());
    EXPECT_EQ(schedule.NextIconMember(), silent);  // due again after its pause
    EXPECT_EQ(player.Requests(silentPath).size(), 1u);
    EXPECT_TRUE(player.Ui().Texts().isEmpty()) << player.Ui().Texts().join(u'\n').toStdString();
}

}  // namespace
