// The status store on real SQLite files: what is kept and read back, the
// bound per list, the migrations from a planted old file, a damaged file
// moved aside, a newer file left alone, a full disk, forgetting a list, the
// writer's queue. Kills during writes: store_kills_test.cpp.
#include "core/store/stage_records.h"
#include "core/store/status_store.h"
#include "core/store/store_schema.h"
#include "core/store/store_writer.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using store::ListKey;
using store::StatusStore;
using store::StoreBatch;
using store::StoredStatus;
using store::StoreNotice;
using store::WriteResult;

// Drives a StatusStore on a real SQLite file, in a temporary folder the fixture makes anew for
// each of its tests, and compares what comes back with what went in. The usual path is a
// StoreBatch for one ListKey, then Write, then Read through the same store, a reopened one or a
// separate reader. To reach states the store would not make itself, a test plants tables, rewrites
// bytes or runs SQL on the connection first. The last tests cover FoldBatch, which merges batches
// in memory, and StoreWriter, which takes over a store and must be idle before the results are
// read.
const ListKey kList{"mastodon", "social.example:443", "42"};
// This key and the next each differ from kList in one part only, the list or the instance, so a
// lookup that ignored either part would mix up their statuses.
const ListKey kOtherList{"mastodon", "social.example:443", "43"};
const ListKey kOtherInstance{"mastodon", "other.example:443", "42"};

StoredStatus Status(std::u16string key, std::u16string text = u"text") {
    StoredStatus status;
    status.key = std::move(key);
    status.text = std::move(text);
    status.authorKey = u"109";
    status.authorName = u"Alice";
    return status;
}

// A decimal key of a fixed width, so that numeric and stored order agree.
std::u16string Key(int number) {
    std::string digits = std::to_string(number);
    // The subtraction is unsigned, so the number must not have more than eight digits; Key(300)
    // gives 00000300.
    digits.insert(0, 8 - digits.size(), '0');
    return std::u16string(digits.begin(), digits.end());
}

std::string FileBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    // A file that cannot be opened reads as an empty string, so callers may ask for a log that
    // does not exist.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::u16string> Keys(const store::StoredList& list) {
    std::vector<std::u16string> keys;
    for (const StoredStatus& status : list.statuses) {
        keys.push_back(status.key);
    }
    return keys;
}

class StatusStoreFile : public testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/kalvex-store-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_folder = pattern;
        m_file = m_folder / "statuses.sqlite3";
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }

    // Every open also checks the notice: a test that expects anything but a plain start has to
    // name it. The fixed time keeps the name of a file moved aside predictable.
    std::unique_ptr<StatusStore> Open(StoreNotice expected = StoreNotice::kNone) {
        StoreNotice notice = StoreNotice::kNone;
        std::unique_ptr<StatusStore> opened = StatusStore::Open(m_file, 1700000000, notice);
        EXPECT_EQ(notice, expected);
        return opened;
    }

    // A file written by hand with SQLite alone (a planted file).
    void Plant(std::string_view sql) {
        store::SqliteDb db;
        int code = SQLITE_OK;
        db = store::SqliteDb::Open(m_file, false, true, code);
        // A failed ASSERT leaves only this helper, not the test that called it; the test then goes
        // on without its planted tables.
        ASSERT_TRUE(db) << code;
        ASSERT_EQ(db.Exec(sql), SQLITE_OK) << db.Error();
    }

    std::filesystem::path m_folder;
    std::filesystem::path m_file;
};

TEST_F(StatusStoreFile, KeepsWhatTheStageNeedsAndReadsItBackInKeyOrder) {
    {
        // The inner scope closes the store before the second Open, so the reads below come from
        // the file and not from anything held in memory.
        std::unique_ptr<StatusStore> opened = Open();
        ASSERT_TRUE(opened->Writable());
        StoreBatch batch;
        batch.list = kList;
        // Keys of several lengths: shorter is older (snowflakes, decimals).
        batch.statuses = {Status(u"100", u"third"), Status(u"9", u"first"), Status(u"10", u"second")};
        batch.statuses[1].fromClockMember = true;
        batch.statuses[2].fromPage = false;
        batch.statuses[2].authorKey.clear();
        batch.topKey = u"10";
        batch.clock = store::StoredClock{u"", u"100"};
        batch.members = std::vector<store::StoredMember>{{u"109", u"Alice", u"https://social.example/a.png"}, {u"110", u"Clock", u""}};
        ASSERT_EQ(opened->Write(batch), WriteResult::kDone);
        StoreBatch other;
        other.list = kOtherList;
        other.statuses = {Status(u"5", u"elsewhere")};
        ASSERT_EQ(opened->Write(other), WriteResult::kDone);
    }
    std::unique_ptr<StatusStore> reopened = Open();
    const store::StoredList read = reopened->Read(kList);
    EXPECT_TRUE(read.known);
    EXPECT_FALSE(read.cut);
    ASSERT_EQ(Keys(read), (std::vector<std::u16string>{u"9", u"10", u"100"}));
    EXPECT_EQ(read.statuses[0].text, u"first");
    EXPECT_TRUE(read.statuses[0].fromClockMember);
    EXPECT_FALSE(read.statuses[2].fromClockMember);
    EXPECT_FALSE(read.statuses[1].fromPage);
    EXPECT_EQ(read.statuses[1].authorKey, u"");
    EXPECT_EQ(read.statuses[2].authorName, u"Alice");
    EXPECT_EQ(read.topKey, u"10");
    EXPECT_EQ(read.clock.endId, u"100");
    EXPECT_EQ(read.members, (std::vector<store::StoredMember>{{u"109", u"Alice", u"https://social.example/a.png"}, {u"110", u"Clock", u""}}));
    EXPECT_EQ(Keys(reopened->Read(kOtherList)), std::vector<std::u16string>{u"5"});
    // A list that was never written reads as not known, which is distinct from a known list
    // without statuses.
    EXPECT_FALSE(reopened->Read(kOtherInstance).known);
}

TEST_F(StatusStoreFile, TheCardsLinksAreKeptAndOnlyWebAddressesWithinTheTextComeBack) {
    std::unique_ptr<StatusStore> opened = Open();
    StoreBatch batch;
    batch.list = kList;
    batch.statuses = {Status(u"1", u"see https://a.example/x and #tag")};
    StatusLinks& links = batch.statuses[0].links;
    links.statusUrl = u"https://social.example/@alice/1";
    links.authorUrl = u"https://social.example/@alice";
    // Offsets are a start and an exclusive end in the text: the address is 19 characters long from
    // 4, so it ends at 23, and the hashtag runs from 28 to 32, the end of the text.
    links.textLinks = {{4, 23, LinkKind::kAddress, u"https://a.example/x"},
                       {28, 32, LinkKind::kHashtag, u"https://social.example/tags/tag"}};
    ASSERT_EQ(opened->Write(batch), WriteResult::kDone);
    EXPECT_EQ(opened->Read(kList).statuses[0].links, links);

    // The file changed behind the program's back: what is no web address,
    // lies outside the text, overlaps or does not parse is dropped.
    ASSERT_EQ(opened->Connection().Exec(
                  "UPDATE statuses SET status_url = 'javascript:alert(1)', text_links = "
                  "'4 23 0 https://a.example/x\n"
                  "20 26 0 https://overlap.example/\n"
                  "28 32 2 file:///etc/passwd\n"
                  "28 99 0 https://beyond.example/\n"
                  "x 32 0 https://bad.example/\n"
                  "28 32 7 https://kind.example/\n"
                  "28 32 2 https://social.example/tags/tag\n'"),
              SQLITE_OK);
    const StatusLinks read = opened->Read(kList).statuses[0].links;
    EXPECT_EQ(read.statusUrl, u"");
    // One bad address costs only its own field; the author's address in the same row stays.
    EXPECT_EQ(read.authorUrl, links.authorUrl);
    EXPECT_EQ(read.textLinks, links.textLinks);
}

// What a card carries beside its text comes back whole: the warning, the
// body behind it with its links (only those within the body), the details
// and the name line's parts; a record shown with its body is kept hidden.
TEST_F(StatusStoreFile, TheCardsContentIsKeptAndABodyShownComesBackHidden) {
    playback::StageRecord record;
    record.m_id = u"7";
    record.m_content.warning = u"[注意] spoilers";
    record.m_content.body = u"see #tag";
    record.m_content.bodyLinks = {{4, 8, LinkKind::kHashtag, u"https://social.example/tags/tag"}};
    record.m_content.details = u"[画像] a knife";
    record.m_content.boostedAuthor = u"Original";
    record.m_content.replyTo = u"bob@far.example";
    record.m_content.edited = true;
    record.m_content.createdAt = 1799056596;
    record.m_content.revealed = true;
    // The record gets the text and links of the opened card, as it would have them while the body
    // is shown. StoredFrom therefore cannot copy them as they are; it has to go back to the closed
    // face.
    const CardFace shown = FaceOf(record.m_content);
    record.m_text = shown.text;
    record.m_links.textLinks = shown.links;
    record.m_links.statusUrl = u"https://social.example/@alice/7";

    std::unique_ptr<StatusStore> opened = Open();
    StoreBatch batch;
    batch.list = kList;
    batch.statuses = {store::StoredFrom(record, {})};
    ASSERT_EQ(opened->Write(batch), WriteResult::kDone);
    const StoredStatus read = opened->Read(kList).statuses.at(0);
    CardContent expected = record.m_content;
    // Being revealed is the one part of the content that is not meant to survive, so everything
    // else is compared as it was set.
    expected.revealed = false;
    EXPECT_EQ(read.content, expected);
    EXPECT_EQ(read.text, u"[注意] spoilers");
    // The hashtag belongs to the body, and the stored text is the warning alone; the link is kept
    // in the content's bodyLinks instead, with offsets counted from the start of the body.
    EXPECT_TRUE(read.links.textLinks.empty());
    EXPECT_EQ(read.links.statusUrl, record.m_links.statusUrl);

    const RunStatus back = store::RunStatusFrom(read, {});
    EXPECT_EQ(back.text, u"[注意] spoilers");
    EXPECT_EQ(back.content, expected);

    // A body link beyond the body is dropped on reading.
    ASSERT_EQ(opened->Connection().Exec("UPDATE statuses SET body_links = "
                                        "'4 8 2 https://social.example/tags/tag\n"
                                        "4 99 0 https://beyond.example/\n'"),
              SQLITE_OK);
    // The body has 8 characters, so the link from 4 to 8 just fits and the one ending at 99 does
    // not.
    EXPECT_EQ(opened->Read(kList).statuses.at(0).content.bodyLinks, expected.bodyLinks);
}

TEST_F(StatusStoreFile, AnEditReplacesARemovalDeletesAndThePositionMovesAlone) {
    std::unique_ptr<StatusStore> opened = Open();
    StoreBatch first;
    first.list = kList;
    first.statuses = {Status(u"1", u"before"), Status(u"2"), Status(u"3")};
    ASSERT_EQ(opened->Write(first), WriteResult::kDone);
    StoreBatch change;
    change.list = kList;
    change.statuses = {Status(u"1", u"after")};
    // Removing a key the list does not hold is no error; the batch still has to be committed with
    // its other changes.
    change.removed = {u"2", u"unknown"};
    ASSERT_EQ(opened->Write(change), WriteResult::kDone);
    // A batch with only a position leaves the statuses alone: what a batch does not set stays as
    // it is in the file.
    StoreBatch position;
    position.list = kList;
    position.topKey = u"3";
    ASSERT_EQ(opened->Write(position), WriteResult::kDone);

    const store::StoredList read = opened->Read(kList);
    ASSERT_EQ(Keys(read), (std::vector<std::u16string>{u"1", u"3"}));
    EXPECT_EQ(read.statuses[0].text, u"after");
    EXPECT_EQ(read.topKey, u"3");
}

TEST_F(StatusStoreFile, KeepsTheNewestStatusesOfEachListOnly) {
    std::unique_ptr<StatusStore> opened = Open();
    StoreBatch other;
    other.list = kOtherList;
    other.statuses = {Status(u"1")};
    ASSERT_EQ(opened->Write(other), WriteResult::kDone);
    // 2300 statuses in batches that arrive newest page first, then older.
    for (int page = 0; page < 23; ++page) {
        StoreBatch batch;
        batch.list = kList;
        for (int at = 0; at < 100; ++at) {
            // Page 0 carries keys 2200 to 2299 and page 22 carries 0 to 99. After page 19 the list
            // holds 300 to 2299, which is 2000 statuses; the last three pages are older than all
            // of these and must not push any out. Pruning thus goes by key, not by order of
            // arrival.
            batch.statuses.push_back(Status(Key((22 - page) * 100 + at)));
        }
        ASSERT_EQ(opened->Write(batch), WriteResult::kDone);
    }
    const store::StoredList read = opened->Read(kList);
    ASSERT_EQ(read.statuses.size(), store::kMaxStoredPerList);
    EXPECT_EQ(read.statuses.front().key, Key(300));
    EXPECT_EQ(read.statuses.back().key, Key(2299));
    EXPECT_EQ(opened->Read(kOtherList).statuses.size(), 1u);  // pruning is per list
}

TEST_F(StatusStoreFile, AReadStopsAtItsBoundsAndKeepsTheNewest) {
    std::unique_ptr<StatusStore> opened = Open();
    StoreBatch batch;
    batch.list = kList;
    for (int at = 0; at < 50; ++at) {
        batch.statuses.push_back(Status(Key(at)));
    }
    ASSERT_EQ(opened->Write(batch), WriteResult::kDone);

    // The first bound is a number of rows. Of the keys 0 to 49 the ten highest are kept, 40 to 49,
    // and they still come back oldest first.
    const store::StoredList rows = opened->Read(kList, {10});
    EXPECT_TRUE(rows.cut);
    ASSERT_EQ(rows.statuses.size(), 10u);
    EXPECT_EQ(rows.statuses.front().key, Key(40));
    EXPECT_EQ(rows.statuses.back().key, Key(49));

    // The second bound is a point in time, already reached when the read starts. The read then
    // gives up without statuses and says so through cut, so that an empty result is not taken for
    // an empty list.
    const store::StoredList late =
        opened->Read(kList, {store::kMaxStoredPerList, std::chrono::steady_clock::now()});
    EXPECT_TRUE(late.cut);
    EXPECT_TRUE(late.statuses.empty());
    EXPECT_FALSE(opened->Read(kList).cut);
}

TEST_F(StatusStoreFile, APlantedVersionOneFileIsMigratedAndKeepsItsStatuses) {
    // Version 1 as it was released, written without the store's code.
    Plant(R"sql(
        CREATE TABLE lists (id INTEGER PRIMARY KEY, service TEXT NOT NULL, instance TEXT NOT NULL,
            list TEXT NOT NULL, top_key TEXT NOT NULL DEFAULT '',
            clock_start TEXT NOT NULL DEFAULT '', clock_end TEXT NOT NULL DEFAULT '',
            UNIQUE (service, instance, list));
        CREATE TABLE statuses (list_id INTEGER NOT NULL REFERENCES lists (id) ON DELETE CASCADE,
            key TEXT NOT NULL, text TEXT NOT NULL, author_key TEXT NOT NULL,
            author_name TEXT NOT NULL, PRIMARY KEY (list_id, key)) WITHOUT ROWID;
        INSERT INTO lists (id, service, instance, list, top_key) VALUES
            (7, 'mastodon', 'social.example:443', '42', '11');
        INSERT INTO statuses VALUES (7, '11', 'old one', '109', 'Alice'),
                                    (7, '12', 'old two', '109', 'Alice');
        PRAGMA user_version = 1;
    )sql");
    // Opening is what migrates: after it the file carries the current version.
    std::unique_ptr<StatusStore> opened = Open();
    int code = SQLITE_OK;
    EXPECT_EQ(opened->Connection().QueryInt("PRAGMA user_version", code),
              store::kStoreSchemaVersion);
    const store::StoredList read = opened->Read(kList);
    ASSERT_EQ(Keys(read), (std::vector<std::u16string>{u"11", u"12"}));
    EXPECT_EQ(read.statuses[0].text, u"old one");
    // Version 1 has no columns for these two flags, so the values come from the migration: an old
    // status counts as coming from a page and not from a clock member.
    EXPECT_FALSE(read.statuses[0].fromClockMember);
    EXPECT_TRUE(read.statuses[0].fromPage);
    EXPECT_EQ(read.topKey, u"11");
    // The new version's fields are written and read.
    StoreBatch batch;
    batch.list = kList;
    batch.statuses = {Status(u"13")};
    batch.statuses[0].fromClockMember = true;
    batch.members = std::vector<store::StoredMember>{{u"109", u"Alice", u""}};
    ASSERT_EQ(opened->Write(batch), WriteResult::kDone);
    EXPECT_TRUE(opened->Read(kList).statuses.back().fromClockMember);
    EXPECT_EQ(opened->Read(kList).members.size(), 1u);
}

TEST_F(StatusStoreFile, EveryStepRaisesTheVersionByOne) {
    const std::vector<store::MigrationStep>& steps = store::MigrationSteps();
    // With as many steps as the version number, and step n starting from version n, there is
    // neither a gap nor a double step. A new SQLite file has user_version 0 and so starts at the
    // first step; the planted version 1 file starts at the second.
    ASSERT_EQ(steps.size(), static_cast<size_t>(store::kStoreSchemaVersion));
    for (size_t at = 0; at < steps.size(); ++at) {
        EXPECT_EQ(steps[at].from, static_cast<int>(at));
    }
}

TEST_F(StatusStoreFile, ADamagedFileIsMovedAsideAndANewOneMade) {
    struct Damage {
        const char* what;
        bool keepHeader;  // damage the pages after the first, or the whole file
    };
    for (const Damage damage : {Damage{"a text file", false}, Damage{"damaged pages", true}}) {
        SCOPED_TRACE(damage.what);
        // Both rounds pass the same fixed time and so get the same name for the file moved aside;
        // without a fresh folder the second round could find the first one's file.
        std::filesystem::remove_all(m_folder);
        std::filesystem::create_directory(m_folder);
        {
            std::unique_ptr<StatusStore> opened = Open();
            StoreBatch batch;
            batch.list = kList;
            for (int at = 0; at < 400; ++at) {
                // 400 texts of 200 characters make the file grow well past its first pages, so
                // that there are pages with rows to damage.
                batch.statuses.push_back(Status(Key(at), std::u16string(200, u'x')));
            }
            ASSERT_EQ(opened->Write(batch), WriteResult::kDone);
        }
        // The store is closed by now. SQLite moves the log into the main file when the last
        // connection closes, so these bytes hold the rows just written.
        std::string bytes = FileBytes(m_file);
        ASSERT_GT(bytes.size(), 8192u);
        // Sparing the first 4196 bytes leaves the SQLite header readable. The file still passes
        // for a database, and the damage has to be found by a look at the pages behind it.
        if (damage.keepHeader) {
            for (size_t at = 4096 + 100; at < bytes.size(); at += 97) {
                bytes[at] = static_cast<char>(0xA5);
            }
        } else {
            bytes = "not a database, just some words\n";
        }
        // The stream is a temporary: it is flushed and closed at the end of this statement, before
        // the store opens the file.
        std::ofstream(m_file, std::ios::binary | std::ios::trunc) << bytes;

        std::unique_ptr<StatusStore> opened = Open(StoreNotice::kMovedAside);
        const std::filesystem::path aside = m_file.string() + ".corrupt-1700000000";
        ASSERT_TRUE(std::filesystem::exists(aside));
        EXPECT_EQ(FileBytes(aside), bytes);  // kept as it was, for a look later
        EXPECT_TRUE(opened->Writable());
        EXPECT_FALSE(opened->Read(kList).known);
        StoreBatch batch;
        batch.list = kList;
        batch.statuses = {Status(u"1")};
        EXPECT_EQ(opened->Write(batch), WriteResult::kDone);
        // Closed first, so that the next Open starts from the file as a new run of the program
        // would.
        opened.reset();
        // The new file is sound: said once, not again at the next start.
        EXPECT_EQ(Open()->Read(kList).statuses.size(), 1u);
    }
}

TEST_F(StatusStoreFile, ANewerSchemaIsReadButNeverWritten) {
    // Version 99 is above the store's own, and the lists table has a column the store does not
    // know while a statuses table is absent. Reading must cope with this instead of failing.
    Plant(R"sql(
        CREATE TABLE lists (id INTEGER PRIMARY KEY, service TEXT, instance TEXT, list TEXT,
            top_key TEXT, clock_start TEXT, clock_end TEXT, shape BLOB);
        CREATE TABLE somewhere_else (x);
        PRAGMA user_version = 99;
    )sql");
    const std::string before = FileBytes(m_file);
    {
        std::unique_ptr<StatusStore> opened = Open(StoreNotice::kNewerSchema);
        EXPECT_FALSE(opened->Writable());
        StoreBatch batch;
        batch.list = kList;
        batch.statuses = {Status(u"1")};
        EXPECT_EQ(opened->Write(batch), WriteResult::kReadOnly);
        EXPECT_EQ(opened->ForgetList(kList), WriteResult::kReadOnly);
        EXPECT_FALSE(opened->Read(kList).known);  // what it cannot read is none
    }
    // Compared byte by byte after closing: opening a newer file must change nothing in it, not
    // even its version or journal mode.
    EXPECT_EQ(FileBytes(m_file), before);
    EXPECT_FALSE(std::filesystem::exists(m_file.string() + "-wal"));
}

TEST_F(StatusStoreFile, TheFileAndItsLogAreTheUsersOnly) {
    // With a mask of 0 nothing is taken from the mode a file is created with, so 0600 has to come
    // from the store. The mask belongs to the whole process and is put back at once.
    const mode_t old = umask(0);  // a careless umask must not matter
    std::unique_ptr<StatusStore> opened = Open();
    umask(old);
    StoreBatch batch;
    batch.list = kList;
    batch.statuses = {Status(u"1")};
    ASSERT_EQ(opened->Write(batch), WriteResult::kDone);
    // Checked while the store is open, since SQLite deletes the log and its index when the last
    // connection closes.
    for (const char* suffix : {"", "-wal", "-shm"}) {
        struct stat info {};
        ASSERT_EQ(stat((m_file.string() + suffix).c_str(), &info), 0) << suffix;
        EXPECT_EQ(info.st_mode & 0777, 0600u) << suffix;
    }
}

TEST_F(StatusStoreFile, AFullDiskKeepsTheLastCommitAndTheWriterStopsSayingSoOnce) {
    std::unique_ptr<StatusStore> opened = Open();
    StoreBatch first;
    first.list = kList;
    first.statuses = {Status(Key(1), u"kept")};
    ASSERT_EQ(opened->Write(first), WriteResult::kDone);
    // No page more than the file has now: the next large write finds it full.
    ASSERT_EQ(opened->Connection().Exec("PRAGMA max_page_count = 1"), SQLITE_OK);
    StoreBatch big;
    big.list = kList;
    for (int at = 2; at < 300; ++at) {
        big.statuses.push_back(Status(Key(at), std::u16string(300, u'y')));
    }
    EXPECT_EQ(opened->Write(big), WriteResult::kFull);
    // The failed batch is rolled back as a whole: none of its 298 statuses is there, not even
    // those that might still have fitted.
    EXPECT_EQ(Keys(opened->Read(kList)), std::vector<std::u16string>{Key(1)});

    // The callback may run on another thread than the test, hence the atomics.
    std::atomic<int> reports{0};
    std::atomic<int> lastReport{-1};
    {
        store::StoreWriter writer(std::move(opened), [&](WriteResult result) {
            ++reports;
            lastReport = static_cast<int>(result);
        });
        EXPECT_TRUE(writer.Push(big));
        // The failure must have happened before the next Push; without this wait a batch could
        // still be accepted into the queue.
        ASSERT_TRUE(writer.WaitIdle(std::chrono::seconds(10)));
        EXPECT_FALSE(writer.Push(first));  // nothing more is written this run
        EXPECT_FALSE(writer.Push(big));
        ASSERT_TRUE(writer.WaitIdle(std::chrono::seconds(10)));
    }
    EXPECT_EQ(reports.load(), 1);
    EXPECT_EQ(lastReport.load(), static_cast<int>(WriteResult::kFull));
    // The writer and its store are gone at the end of the scope above, so this is a new start on
    // the same file, and it opens without a notice.
    EXPECT_EQ(Keys(Open()->Read(kList)), std::vector<std::u16string>{Key(1)});
}

TEST_F(StatusStoreFile, ForgettingRemovesTheStatusesFromTheFile) {
    std::unique_ptr<StatusStore> opened = Open();
    for (const ListKey& list : {kList, kOtherList, kOtherInstance}) {
        StoreBatch batch;
        batch.list = list;
        batch.statuses = {Status(u"1", u"secret-words-of-" + std::u16string(list.instance.begin(),
                                                                             list.instance.end()) +
                                           u"-" + std::u16string(list.list.begin(), list.list.end()))};
        batch.members = std::vector<store::StoredMember>{{u"109", u"Alice", u""}};
        ASSERT_EQ(opened->Write(batch), WriteResult::kDone);
    }
    ASSERT_EQ(opened->ForgetList(kList), WriteResult::kDone);
    EXPECT_FALSE(opened->Read(kList).known);
    EXPECT_TRUE(opened->Read(kOtherList).known);
    // A plain SQLite delete can leave the old bytes in free space, and the log can hold earlier
    // copies of a page. So both files are searched as raw bytes while the store is still open.
    auto onDisk = [&](const std::string& words) {
        return (FileBytes(m_file) + FileBytes(m_file.string() + "-wal")).find(words) !=
               std::string::npos;
    };
    EXPECT_FALSE(onDisk("secret-words-of-social.example:443-42"));
    // A text that must still be found shows that the search works; otherwise the check before it
    // could pass for the wrong reason.
    EXPECT_TRUE(onDisk("secret-words-of-social.example:443-43"));

    // Sign-out: every list of the instance goes, other instances stay.
    ASSERT_EQ(opened->ForgetInstance("mastodon", "social.example:443"), WriteResult::kDone);
    EXPECT_FALSE(opened->Read(kOtherList).known);
    EXPECT_TRUE(opened->Read(kOtherInstance).known);
    EXPECT_FALSE(onDisk("secret-words-of-social.example:443-43"));
    EXPECT_TRUE(onDisk("secret-words-of-other.example:443-42"));
}

TEST(StoreBatchFold, LaterChangesWinAndTheNewestStay) {
    StoreBatch into;
    into.list = kList;
    into.statuses = {Status(u"1", u"one"), Status(u"2", u"two")};
    into.removed = {u"3"};
    into.topKey = u"1";
    StoreBatch later;
    later.list = kList;
    later.statuses = {Status(u"3", u"three again"), Status(u"1", u"one edited")};
    later.removed = {u"2"};
    later.clock = store::StoredClock{u"5", u""};
    // Status 1 takes the later text, 2 goes because it was removed later, and 3 leaves the
    // removals because it was written again. The removal of 2 stays listed, as the file may hold
    // that status from an earlier batch. The later batch has no position, so the earlier one
    // remains.
    store::FoldBatch(into, std::move(later));
    ASSERT_EQ(into.statuses.size(), 2u);
    EXPECT_EQ(into.statuses[0].text, u"three again");
    EXPECT_EQ(into.statuses[1].text, u"one edited");
    EXPECT_EQ(into.removed, std::vector<std::u16string>{u"2"});
    EXPECT_EQ(into.topKey, u"1");
    EXPECT_EQ(into.clock->startTime, u"5");

    StoreBatch many;
    many.list = kList;
    for (int at = 0; at < 2500; ++at) {
        // The keys arrive from 2499 down to 0. The bound keeps 500 to 2499, and the oldest kept
        // one must come out in front although it came in late.
        many.statuses.push_back(Status(Key(2499 - at)));
    }
    StoreBatch none;
    store::FoldBatch(none, std::move(many));
    ASSERT_EQ(none.statuses.size(), store::kMaxStoredPerList);
    EXPECT_EQ(none.statuses.front().key, Key(500));
}

TEST_F(StatusStoreFile, TheWriterKeepsEveryBatchOfABurstAndForgetsInOrder) {
    store::StoreWriter writer(Open(), nullptr);
    // More than the queue holds: the later ones fold into the last queued.
    for (int at = 0; at < 500; ++at) {
        StoreBatch batch;
        batch.list = kList;
        batch.statuses = {Status(Key(at))};
        batch.topKey = Key(at);
        // Push accepts each batch even when the queue is full. Folding must lose no status, and
        // the position has to be that of the last batch, 499.
        EXPECT_TRUE(writer.Push(std::move(batch)));
    }
    ASSERT_TRUE(writer.WaitIdle(std::chrono::seconds(30)));
    // A second connection reads while the writer keeps the file open; the same reader must later
    // see what is committed after this first read.
    std::unique_ptr<StatusStore> reader = StatusStore::OpenReader(m_file);
    ASSERT_NE(reader, nullptr);
    store::StoredList read = reader->Read(kList);
    EXPECT_EQ(read.statuses.size(), 500u);
    EXPECT_EQ(read.topKey, Key(499));

    StoreBatch before;
    before.list = kList;
    before.statuses = {Status(Key(600))};
    EXPECT_TRUE(writer.Push(std::move(before)));
    // The forget has its place between the two batches. If it ran too early, 600 would survive; if
    // the later batch were folded into the one before it, 1000 would be lost as well.
    writer.ForgetList(kList);
    StoreBatch after;
    after.list = kList;
    after.statuses = {Status(Key(1000))};
    EXPECT_TRUE(writer.Push(std::move(after)));
    ASSERT_TRUE(writer.WaitIdle(std::chrono::seconds(30)));
    read = reader->Read(kList);
    EXPECT_EQ(Keys(read), std::vector<std::u16string>{Key(1000)});
    // The position went with the forgotten list, and the last batch sets none.
    EXPECT_EQ(read.topKey, u"");
}

}  // namespace
