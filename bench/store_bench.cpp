// The status store: a list start reading 2000 stored statuses back into
// records (the read alone, and with each card laid out as the stage needs
// it), and the cost of one status written in batches of 1, 20 and 40 into a
// list that holds its bound (so each write also prunes). Real SQLite files
// in a temporary folder, texts from the captured timeline page.
#include "core/store/stage_records.h"
#include "core/store/status_store.h"
#include "core/timeline/timeline_page.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace {

const store::ListKey kList{"mastodon", "social.example:443", "42"};

std::vector<PageStatus> PageStatuses() {
    std::ifstream in(KALVEX_BENCH_DATA_DIR "/timeline_page.json", std::ios::binary);
    const std::string body(std::istreambuf_iterator<char>(in), {});
    std::optional<TimelinePage> page = ParseTimelinePage(body);
    return page ? std::move(page->statuses) : std::vector<PageStatus>{};
}

// Snowflake-like keys: 18 digits, increasing.
std::u16string Key(int64_t number) {
    const std::string digits = std::to_string(109000000000000000 + number);
    return std::u16string(digits.begin(), digits.end());
}

MemberTable Members() {
    MemberTable members;
    for (int at = 0; at < 45; ++at) {
        ExListMember& member = members.emplace_back();
        const std::string id = std::to_string(1000 + at);
        member.m_accountId = std::u16string(id.begin(), id.end());
        member.m_name = u"member " + member.m_accountId;
    }
    return members;
}

store::StoredStatus Stored(const std::vector<PageStatus>& page, int64_t number) {
    const PageStatus& from = page[static_cast<size_t>(number) % page.size()];
    store::StoredStatus status;
    status.key = Key(number);
    status.text = from.text;
    status.authorKey = u"10" + std::u16string(1, static_cast<char16_t>(u'0' + number % 10));
    status.authorName = from.authorName;
    return status;
}

// A store in `folder` whose list holds the bound of statuses.
std::filesystem::path FilledStore(const QTemporaryDir& folder, int64_t& nextNumber) {
    const std::filesystem::path file =
        folder.filePath(QStringLiteral("statuses.sqlite3")).toStdString();
    const std::vector<PageStatus> page = PageStatuses();
    store::StoreNotice notice = store::StoreNotice::kNone;
    std::unique_ptr<store::StatusStore> opened = store::StatusStore::Open(file, 0, notice);
    store::StoreBatch batch;
    batch.list = kList;
    for (nextNumber = 0; nextNumber < static_cast<int64_t>(store::kMaxStoredPerList);
         ++nextNumber) {
        batch.statuses.push_back(Stored(page, nextNumber));
    }
    batch.members = store::StoredMembers(Members());
    batch.topKey = Key(1500);
    opened->Write(batch);
    return file;
}

void StoreReadBench(benchmark::State& state, bool layOut) {
    QTemporaryDir folder;
    int64_t next = 0;
    const std::filesystem::path file = FilledStore(folder, next);
    const MemberTable members = Members();
    size_t read = 0;
    for (auto _ : state) {
        std::unique_ptr<store::StatusStore> reader = store::StatusStore::OpenReader(file);
        store::StoredList list = reader->Read(kList);
        read = list.statuses.size();
        if (layOut) {
            std::vector<RunStatus> records;
            records.reserve(read);
            for (store::StoredStatus& status : list.statuses) {
                records.push_back(store::RunStatusFrom(std::move(status), members));
            }
            benchmark::DoNotOptimize(records);
        } else {
            benchmark::DoNotOptimize(list);
        }
    }
    state.counters["statuses"] = static_cast<double>(read);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * read));
}

void StoreReadRowsBench(benchmark::State& state) {
    StoreReadBench(state, false);
}
BENCHMARK(StoreReadRowsBench)->Name("store/list-start-read-2000")->Unit(benchmark::kMillisecond);

void StoreReadRecordsBench(benchmark::State& state) {
    StoreReadBench(state, true);
}
BENCHMARK(StoreReadRecordsBench)
    ->Name("store/list-start-records-2000")
    ->Unit(benchmark::kMillisecond);

// One batch of `state.range(0)` new statuses per iteration, each batch one
// transaction that also prunes the list back to its bound.
void StoreWriteBench(benchmark::State& state) {
    QTemporaryDir folder;
    int64_t next = 0;
    const std::filesystem::path file = FilledStore(folder, next);
    const std::vector<PageStatus> page = PageStatuses();
    store::StoreNotice notice = store::StoreNotice::kNone;
    std::unique_ptr<store::StatusStore> opened = store::StatusStore::Open(file, 0, notice);
    const int64_t perBatch = state.range(0);
    for (auto _ : state) {
        state.PauseTiming();
        store::StoreBatch batch;
        batch.list = kList;
        for (int64_t at = 0; at < perBatch; ++at) {
            batch.statuses.push_back(Stored(page, next++));
        }
        batch.topKey = batch.statuses.back().key;
        state.ResumeTiming();
        if (opened->Write(batch) != store::WriteResult::kDone) {
            state.SkipWithError("write failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * perBatch);
}
BENCHMARK(StoreWriteBench)
    ->Name("store/write-batch")
    ->Arg(1)
    ->Arg(20)
    ->Arg(40)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
