// Kills during writes: a child process writes numbered batches of the
// status store in a loop and is killed at a random point, round after
// round; the store must then open without a check failing, hold every
// batch said to be committed, and no batch in part. Its own executable:
// the child is made by fork(), so no other thread may run in the process.
#include "core/store/status_store.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <random>
#include <string>

namespace {

using store::ListKey;
using store::StatusStore;
using store::StoreBatch;
using store::StoredStatus;
using store::StoreNotice;
using store::WriteResult;

// Forks a child that writes batches to a status store, kills it after a random delay and checks
// the file it leaves behind. The child sends each batch's number through a pipe once Write has
// returned, so the parent knows the least that must be there. All rounds share one file but use a
// list of their own, so each kill hits a file that already went through the earlier ones.
std::u16string Key(int number) {
    std::string digits = std::to_string(number);
    digits.insert(0, 8 - digits.size(), '0');
    return std::u16string(digits.begin(), digits.end());
}

StoredStatus Status(std::u16string key, std::u16string text) {
    StoredStatus status;
    status.key = std::move(key);
    status.text = std::move(text);
    status.authorKey = u"109";
    status.authorName = u"Alice";
    return status;
}

class StoreKills : public testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/kalvex-store-kills-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_folder = pattern;
        m_file = m_folder / "statuses.sqlite3";
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }

    // Expecting no notice is part of the check: a file moved aside as damaged after a kill fails
    // the round here.
    std::unique_ptr<StatusStore> Open() {
        StoreNotice notice = StoreNotice::kNone;
        std::unique_ptr<StatusStore> opened = StatusStore::Open(m_file, 1700000000, notice);
        EXPECT_EQ(notice, StoreNotice::kNone);
        return opened;
    }

    std::filesystem::path m_folder;
    std::filesystem::path m_file;
};

TEST_F(StoreKills, KillsDuringWritesLoseNoCommittedBatchAndTearNone) {
    constexpr int kRounds = 24;
    constexpr int kPerBatch = 5;
    constexpr int kMaxBatches = 300;  // below the bound of the list: nothing pruned
    // The fixed seed repeats the same delays on each run with the same library; where in a write
    // the kill lands still varies.
    std::mt19937 random(20270104);
    std::uniform_int_distribution<int> killAfterUs(0, 60000);
    int killedWhileWriting = 0;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const ListKey list{"mastodon", "social.example:443", "round-" + std::to_string(round)};
        int pipeEnds[2];
        ASSERT_EQ(pipe(pipeEnds), 0);
        // The parent's store from the round before is already closed here, as an SQLite connection
        // must not be carried across a fork.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(pipeEnds[0]);
            StoreNotice notice = StoreNotice::kNone;
            std::unique_ptr<StatusStore> opened = StatusStore::Open(m_file, 1, notice);
            for (int number = 0; number < kMaxBatches; ++number) {
                StoreBatch batch;
                batch.list = list;
                for (int at = 0; at < kPerBatch; ++at) {
                    batch.statuses.push_back(
                        Status(Key(number * kPerBatch + at), std::u16string(100, u'z')));
                }
                batch.topKey = Key(number * kPerBatch + kPerBatch - 1);
                if (opened->Write(batch) != WriteResult::kDone) {
                    // _exit ends the child without running the parent's test code or destructors
                    // in the copy.
                    _exit(2);
                }
                // Sent only after the commit, so the pipe may lag behind the file but never run
                // ahead. At most 300 small numbers fit into the pipe, so the child does not block
                // although the parent reads only after the kill.
                if (write(pipeEnds[1], &number, sizeof number) != sizeof number) {
                    _exit(3);
                }
            }
            _exit(0);
        }
        // Without this the parent would hold a write end itself, and the read loop below would
        // never see the end of the pipe.
        close(pipeEnds[1]);
        usleep(static_cast<useconds_t>(killAfterUs(random)));
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        if (WIFSIGNALED(status)) {
            ++killedWhileWriting;
        } else {
            EXPECT_EQ(WEXITSTATUS(status), 0);
        }
        int reported = -1;
        int number = 0;
        while (read(pipeEnds[0], &number, sizeof number) == sizeof number) {
            EXPECT_EQ(number, reported + 1);
            reported = number;
        }
        close(pipeEnds[0]);

        std::unique_ptr<StatusStore> opened = Open();
        ASSERT_TRUE(opened->Writable());
        int code = SQLITE_OK;
        EXPECT_EQ(opened->Connection().QueryText("PRAGMA integrity_check", code), "ok");
        const store::StoredList read = opened->Read(list);
        const size_t count = read.statuses.size();
        // If the last number read is 6, batches 0 to 6 are committed and at least 35 statuses must
        // be there. 40 is fine too, a commit not yet reported; 37 would be a batch in part.
        EXPECT_EQ(count % kPerBatch, 0u) << "a torn batch: " << count;
        EXPECT_GE(static_cast<int>(count / kPerBatch), reported + 1) << "a committed batch lost";
        for (size_t at = 0; at < count; ++at) {
            ASSERT_EQ(read.statuses[at].key, Key(static_cast<int>(at)));
        }
        if (count > 0) {
            // The position is written with its batch, so it must match the newest status after any
            // kill.
            EXPECT_EQ(read.topKey, read.statuses.back().key);
        }
    }
    EXPECT_GE(killedWhileWriting, kRounds / 2);  // most rounds end by the kill, not by the loop
}

}  // namespace
