// The status store: one SQLite file under the user's data folder (mode
// 0600) that keeps, per service, instance and list, what the stage needs to
// show the list again at once and offline (stored_list.h). WAL mode; every
// change is one transaction, so a crash or a kill during a write leaves the
// last committed state. Opening checks the file (PRAGMA quick_check): one
// that fails is moved aside as "<file>.corrupt-<unix time>" and a new one
// made; one of a newer schema is opened read-only and never written.
//
// One value per thread: the writer worker owns the writing connection;
// a read at list start may use a connection of its own (OpenReader).
#pragma once

#include "core/store/sqlite_db.h"
#include "core/store/stored_list.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace store {

// What opening found, for the message pane (said once).
enum class StoreNotice {
    kNone,
    kMovedAside,   // the file failed its check; moved aside, a new one made
    kNewerSchema,  // a newer program's file: read only, nothing saved
    kUnusable,     // no store (the file cannot be opened or made): nothing saved
};

enum class WriteResult {
    kDone,
    kFull,      // the disk (or the file's page bound) is full: nothing of the batch kept
    kReadOnly,  // the store is not written (a newer schema)
    kFailed,    // another SQLite error: nothing of the batch kept
};

// The bounds of one read.
struct ReadBounds {
    size_t maxRows = kMaxStoredPerList;
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
};

class StatusStore {
  public:
    // Opens (or makes) the store at `file`, checking it as above; `unixNow`
    // names a file moved aside. Never null: a store that could not be
    // opened at all reads nothing and writes nothing (kUnusable).
    static std::unique_ptr<StatusStore> Open(const std::filesystem::path& file, int64_t unixNow,
                                             StoreNotice& notice);
    // A second connection for reading only, without the checks (the first
    // Open made them); null when the file cannot be opened.
    static std::unique_ptr<StatusStore> OpenReader(const std::filesystem::path& file);

    ~StatusStore();
    StatusStore(const StatusStore&) = delete;
    StatusStore& operator=(const StatusStore&) = delete;

    bool Writable() const { return m_db && !m_readOnly; }

    // The list's newest statuses (at most `bounds.maxRows`, read newest
    // first until the deadline), returned oldest first, with its members,
    // clock fields and reading position.
    StoredList Read(const ListKey& list, const ReadBounds& bounds = {}) const;

    // One transaction: the batch's statuses kept (replacing those of the
    // same key), its removals deleted, its position, clock and members
    // set, and the list pruned to its newest kMaxStoredPerList statuses.
    WriteResult Write(const StoreBatch& batch);

    // Removes everything kept of one list / of every list of an instance
    // (sign-out); the freed pages are overwritten and the log truncated, so
    // no copy stays in the file.
    WriteResult ForgetList(const ListKey& list);
    WriteResult ForgetInstance(std::string_view service, std::string_view instance);

    // Tests: the connection (to bound its pages, to look into it).
    const SqliteDb& Connection() const { return m_db; }

  private:
    StatusStore(SqliteDb db, bool readOnly) : m_db(std::move(db)), m_readOnly(readOnly) {}
    WriteResult Forget(std::string_view where, const ListKey& key, bool wholeInstance);
    int64_t ListId(const ListKey& list) const;  // 0: none

    SqliteDb m_db;
    bool m_readOnly = false;
};

// The result code of a failed write as a WriteResult.
WriteResult WriteResultOf(int code);

}  // namespace store
