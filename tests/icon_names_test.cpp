// Icon addresses and cache file names: the "bigger" rewrite, host and path,
// the names that may be created inside the data folder, stamp names,
// distinct names for members whose addresses end alike, and the order and
// retry pauses of the icon fetcher.
#include "core/timeline/icon_names.h"
#include "core/timeline/icon_files.h"
#include "core/timeline/icon_schedule.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace {

TEST(IconAddresses, RewriteToTheBiggerSize) {
    struct Case {
        std::u16string url;
        std::optional<std::u16string> rewritten;
    } cases[] = {
        {u"http://a0.example/p/1/abc_normal.png", u"http://a0.example/p/1/abc_bigger.png"},
        {u"http://a0.example/p/photo_normal.jpeg", u"http://a0.example/p/photo_bigger.jpeg"},
        // Only the last "." of the whole address counts: a last segment
        // without one is rewritten in an earlier part.
        {u"http://a0.example/x_normal.d/photo", u"http://a0.example/x_bigger.d/photo"},
        // The six characters may reach over a "/": they are overwritten all the same.
        {u"http://a0.example/ab.png", u"http://a0.exambigger.png"},
        {u"no dot at all", std::nullopt},
        {u"short.png", std::nullopt},       // no six characters before the "."
        {u"abcdefghij.png", std::nullopt},  // no "/" before them
        {u"", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RewriteToBiggerIcon(c.url), c.rewritten)
            << std::string(c.url.begin(), c.url.end());
    }
}

TEST(IconAddresses, ServerHostAndPathOnlyFromHttpAndHttpsAddresses) {
    std::optional<IconAddress> address =
        ParseIconAddress(u"http://127.0.0.1:8080/i/1/日_bigger.png");
    ASSERT_TRUE(address);
    EXPECT_EQ(address->server, "127.0.0.1:8080");
    EXPECT_EQ(address->host, "127.0.0.1:8080");
    EXPECT_EQ(address->path, "/i/1/日_bigger.png");
    address = ParseIconAddress(u"https://pbs.example:8443/i/1/a_bigger.png");
    ASSERT_TRUE(address);
    EXPECT_EQ(address->server, "https://pbs.example:8443");  // connected over TLS
    EXPECT_EQ(address->host, "pbs.example:8443");
    EXPECT_EQ(address->path, "/i/1/a_bigger.png");
    for (std::u16string_view bad : {u"https:///x.png", u"http://h", u"http:///x.png", u"http:/",
                                    u"", u"ftp://h/x.png", u"HTTPS://h/x.png"}) {
        EXPECT_FALSE(ParseIconAddress(bad)) << std::string(bad.begin(), bad.end());
    }
}

TEST(IconAddresses, RequestTargetKeepsUrlFormAndEscapesWhatCannotStandInALine) {
    EXPECT_EQ(IconRequestTarget("/i/a%20b_bigger.png?v=2"), "/i/a%20b_bigger.png?v=2");
    EXPECT_EQ(IconRequestTarget("/i/a b\r\n\x7f\xe6\x97\xa5.png"),
              "/i/a%20b%0D%0A%7F%E6%97%A5.png");
}

TEST(IconFileNames, OnlyNamesThatStayInsideTheFolder) {
    for (std::u16string_view good : {u"abc_bigger.png", u"..png", u"日本_bigger.jpg", u"a b"}) {
        EXPECT_TRUE(IsUsableFileName(good));
    }
    const std::u16string_view bad[] = {u"",     u".",     u"..",
                                       u"a/b",  u"a\\b",  u"c:x",
                                       u"a\nb", u"a\x7f", std::u16string_view(u"a\0b", 3)};
    for (std::u16string_view name : bad) {
        EXPECT_FALSE(IsUsableFileName(name));
    }
    EXPECT_TRUE(IsUsableFileName(std::u16string(255, u'a')));
    EXPECT_FALSE(IsUsableFileName(std::u16string(256, u'a')));
    EXPECT_FALSE(IsUsableFileName(std::u16string(86, u'日')));  // 258 bytes of UTF-8
}

TEST(IconFileNames, StampNames) {
    EXPECT_EQ(StampFileName(u"abc_bigger.png"), u"abc_bigger.txt");
    EXPECT_EQ(StampFileName(u"a.b.jpeg"), u"a.b.txt");
    EXPECT_EQ(StampFileName(u"photo"), u"photo.txt");
    EXPECT_EQ(StampFileName(u"photo."), u"photo.txt");
    EXPECT_EQ(StampFileName(u"notes.txt"), u"notes.txt.txt");
}

TEST(IconFileNames, AnHttpsAddressIsNamedAsTheSameAddressOverHttp) {
    const std::vector<std::optional<IconFiles>> http =
        NameIconFiles({u"http://h/p/111/image_bigger.jpg", u"http://h/p/222/image_bigger.jpg"});
    const std::vector<std::optional<IconFiles>> https =
        NameIconFiles({u"https://h/p/111/image_bigger.jpg", u"https://h/p/222/image_bigger.jpg"});
    ASSERT_TRUE(http[0] && https[0] && http[1] && https[1]);
    EXPECT_EQ(https[0]->icon, u"111_image_bigger.jpg");
    EXPECT_EQ(https[0]->icon, http[0]->icon);
    EXPECT_EQ(https[1]->icon, http[1]->icon);
    EXPECT_EQ(https[1]->stamp, http[1]->stamp);
}

TEST(IconFileNames, DifferentAddressesNeverShareAFile) {
    const std::vector<std::u16string> urls = {
        u"http://h/p/111/image_bigger.jpg",  // 0: same last segment as 1
        u"http://h/p/222/image_bigger.jpg",  // 1
        u"http://h/p/333/solo_bigger.png",   // 2: alone
        u"http://h/p/333/solo_bigger.png",   // 3: the very same address as 2
        u"http://h/q/x/a_bigger.png",        // 4: a.png and a.jpg share a stamp name
        u"http://h/r/y/a_bigger.jpg",        // 5
        u"http://h/s/1/k/dup_bigger.gif",    // 6: the segment before also meets
        u"http://h/t/1/k/dup_bigger.gif",    // 7
        u"http://h/single_bigger.png",       // 8: one segment, alike with 9
        u"http://g/single_bigger.png",       // 9
        u"http://h/p/..",                    // 10: never usable
        u"http://h/p/",                      // 11
        u"http://h/p/a\\b_bigger.png",       // 12
        u"http://h/q/",                      // 13: alike with 11, still no name
    };
    const std::vector<std::optional<IconFiles>> files = NameIconFiles(urls);
    ASSERT_EQ(files.size(), urls.size());
    auto icon = [&](size_t i) { return files[i] ? files[i]->icon : u"<none>"; };
    auto stamp = [&](size_t i) { return files[i] ? files[i]->stamp : u"<none>"; };
    EXPECT_EQ(icon(0), u"111_image_bigger.jpg");
    EXPECT_EQ(stamp(0), u"111_image_bigger.txt");
    EXPECT_EQ(icon(1), u"222_image_bigger.jpg");
    EXPECT_EQ(icon(2), u"solo_bigger.png");
    EXPECT_EQ(icon(3), u"solo_bigger.png");
    EXPECT_EQ(icon(4), u"x_a_bigger.png");
    EXPECT_EQ(stamp(4), u"x_a_bigger.txt");
    EXPECT_EQ(icon(5), u"y_a_bigger.jpg");
    EXPECT_EQ(icon(6), u"s_1_k_dup_bigger.gif");
    EXPECT_EQ(icon(7), u"t_1_k_dup_bigger.gif");
    // Nothing left to tell them apart inside the path: they keep the name.
    EXPECT_EQ(icon(8), u"single_bigger.png");
    EXPECT_EQ(icon(9), u"single_bigger.png");
    EXPECT_FALSE(files[10]);
    EXPECT_FALSE(files[11]);
    EXPECT_FALSE(files[12]);
    EXPECT_FALSE(files[13]);
}

TEST(IconScheduleOrder, EachMemberOnceInTableOrder) {
    IconSchedule schedule(3);
    for (uint32_t expected = 0; expected < 3; ++expected) {
        EXPECT_EQ(schedule.FirstPending(), expected);
        ASSERT_EQ(schedule.NextDue(0), expected);
        schedule.MarkDone(expected);
    }
    EXPECT_TRUE(schedule.AllDone());
    EXPECT_EQ(schedule.NextDue(0), std::nullopt);
    EXPECT_TRUE(IconSchedule(0).AllDone());
}

TEST(IconScheduleOrder, AFailedMemberWaitsWhileTheOthersGoOnAndItsPauseDoubles) {
    // Start just before the tick count wraps: every pause must still hold.
    const uint32_t t0 = 0xFFFFFFFFu - 30000;
    IconSchedule schedule(3);
    schedule.MarkDone(0);
    schedule.MarkFailed(1, t0);
    EXPECT_EQ(schedule.NextDue(t0), 2u);  // the fetcher goes on
    schedule.MarkDone(2);
    EXPECT_EQ(schedule.FirstPending(), 1u);
    EXPECT_FALSE(schedule.AllDone());

    uint32_t failedAt = t0;
    for (uint32_t pause :
         {60000u, 120000u, 240000u, 480000u, 960000u, 1920000u, 3600000u, 3600000u}) {
        EXPECT_EQ(schedule.NextDue(failedAt + pause - 1), std::nullopt) << pause;
        ASSERT_EQ(schedule.NextDue(failedAt + pause), 1u) << pause;
        failedAt += pause;
        schedule.MarkFailed(1, failedAt);
    }
    schedule.MarkDone(1);
    EXPECT_TRUE(schedule.AllDone());
}

TEST(IconScheduleOrder, AStatusLineIsShownOncePerMember) {
    IconSchedule schedule(2);
    EXPECT_TRUE(schedule.TakeStatusLineNotice(1));
    EXPECT_FALSE(schedule.TakeStatusLineNotice(1));
    EXPECT_TRUE(schedule.TakeStatusLineNotice(0));
    EXPECT_FALSE(schedule.TakeStatusLineNotice(5));
}

}  // namespace

namespace {

std::string ReadWhole(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::ptrdiff_t FilesIn(const std::filesystem::path& folder) {
    return std::distance(std::filesystem::directory_iterator(folder),
                         std::filesystem::directory_iterator());
}

// An icon and its stamp replace the old files only together: when the stamp
// cannot be written, the old icon stays and no partial file is left.
TEST(IconFiles, AFailedWriteLeavesTheOldFilesAndNoPartialOne) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("kalvex-icon-files-" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::filesystem::path icon = folder / "a_bigger.png";
    const std::filesystem::path stamp = folder / "a_bigger.txt";
    ASSERT_TRUE(WriteIconFiles(icon, "old icon", stamp, std::string_view("old date")));
    EXPECT_EQ(ReadStamp(stamp), "old date");

    // The stamp cannot be written (its folder is missing): the icon stays.
    const std::filesystem::path unwritableStamp = folder / "missing" / "a_bigger.txt";
    EXPECT_FALSE(WriteIconFiles(icon, "new icon", unwritableStamp, std::string_view("new date")));
    EXPECT_EQ(ReadWhole(icon), "old icon");
    EXPECT_EQ(ReadStamp(stamp), "old date");
    EXPECT_EQ(FilesIn(folder), 2);

    // Written whole, both are replaced and nothing temporary stays.
    EXPECT_TRUE(WriteIconFiles(icon, "new icon", stamp, std::string_view("new date")));
    EXPECT_EQ(ReadStamp(stamp), "new date");
    EXPECT_EQ(FilesIn(folder), 2);
    std::filesystem::remove_all(folder);
}

// A stopped icon run may still be writing a member's icon while the next run
// writes the same one: every write succeeds, the icon is always one whole
// version, and no temporary file is left behind.
TEST(IconFiles, TwoWritersOfTheSameIconNeverMixTheirFiles) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("kalvex-icon-writers-" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::filesystem::path icon = folder / "a_bigger.png";
    const std::filesystem::path stamp = folder / "a_bigger.txt";
    const std::string first(64 * 1024, 'a');
    const std::string second(96 * 1024, 'b');
    constexpr int kWrites = 200;
    std::atomic<int> failures{0};
    const auto writer = [&](const std::string& bytes) {
        for (int i = 0; i < kWrites; ++i) {
            if (!WriteIconFiles(icon, bytes, stamp, std::string_view(bytes).substr(0, 8))) {
                ++failures;
            }
        }
    };
    std::thread one(writer, std::cref(first));
    std::thread two(writer, std::cref(second));
    one.join();
    two.join();
    EXPECT_EQ(failures.load(), 0);
    const std::string kept = ReadWhole(icon);
    EXPECT_TRUE(kept == first || kept == second) << "icon of " << kept.size() << " bytes";
    EXPECT_EQ(FilesIn(folder), 2);
    std::filesystem::remove_all(folder);
}

}  // namespace
