/*
 * Keeps lists with their statuses, members, top key and clock in one SQLite file. Open makes the
 * file, checks it and brings its schema up to date; a damaged file is moved aside and a fresh one
 * started, and if that fails too the store has no connection. Write puts a batch into one
 * transaction, so a failed step leaves the stored data as it was. Read returns the newest rows
 * within its bounds, oldest first, and checks addresses and link ranges again. Both order keys by
 * length and then by text, which for decimal ids is numeric order.
 */
#include "core/store/status_store.h"

#include "core/store/store_schema.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <system_error>
#include <utility>

namespace store {

namespace {

// How long a connection waits for another one's lock (a second Kalvex on
// the same store) before the call fails.
constexpr int kBusyTimeoutMs = 2000;

// What OpenChecked found, which decides how StatusStore::Open goes on: kCorrupt moves the file
// aside, kNewer opens it again for reading only, kFailed gives the file up but leaves it in place.
enum class Check { kOk, kCorrupt, kNewer, kFailed };

// Only these two codes lead to moving the file aside; a busy database gives another code and stays
// where it is. The comparison needs primary codes, which SqliteDb::Open sets up.
bool IsDamage(int code) {
    return code == SQLITE_CORRUPT || code == SQLITE_NOTADB;
}

// Makes `file` (or keeps it) as a regular file of mode 0600 before SQLite
// opens it; SQLite gives its log files the mode of the database file.
bool MakePrivateFile(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    struct stat info {};
    // The checks go through the descriptor, so they concern the very file that was opened. The
    // mode given to open counts only for a new file, hence the fchmod for one that was there
    // before.
    const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    const bool privateMode = regular && ::fchmod(fd, 0600) == 0;
    ::close(fd);
    return privateMode;
}

void Configure(const SqliteDb& db) {
    sqlite3_busy_timeout(db.Handle(), kBusyTimeoutMs);
}

// Opens `file` for writing and checks it: its schema version, its pages
// (quick_check), WAL mode, and the migrations up to the current version.
Check OpenChecked(const std::filesystem::path& file, SqliteDb& db) {
    int code = SQLITE_OK;
    // MakePrivateFile has already made the file, so SQLite need not create it. An empty file
    // counts as a new database with user_version 0, from which Migrate starts.
    db = SqliteDb::Open(file, false, false, code);
    if (!db) {
        return IsDamage(code) ? Check::kCorrupt : Check::kFailed;
    }
    Configure(db);
    // SQLite reads the file only when a query needs it, so a file that is no database first shows
    // here and not at the open.
    const std::optional<int64_t> version = db.QueryInt("PRAGMA user_version", code);
    if (!version.has_value()) {
        return IsDamage(code) ? Check::kCorrupt : Check::kFailed;
    }
    // This test stands before the WAL switch and the migrations, which write, so a file of a newer
    // schema is not altered by them.
    if (*version > kStoreSchemaVersion) {
        return Check::kNewer;
    }
    const std::optional<std::string> check = db.QueryText("PRAGMA quick_check", code);
    if (!check.has_value()) {
        return IsDamage(code) ? Check::kCorrupt : Check::kFailed;
    }
    // Damage found by quick_check arrives as a row of text with a good result code, so the text
    // has to be compared too.
    if (*check != "ok") {
        return Check::kCorrupt;
    }
    const std::optional<std::string> journal = db.QueryText("PRAGMA journal_mode = WAL", code);
    if (!journal.has_value() || *journal != "wal") {
        return IsDamage(code) ? Check::kCorrupt : Check::kFailed;
    }
    // NORMAL in WAL mode: a killed process loses nothing committed; only a
    // power cut may take the last commits back, never the file's sense.
    code = db.Exec("PRAGMA synchronous = NORMAL; PRAGMA foreign_keys = ON; "
                   "PRAGMA secure_delete = ON");
    if (code != SQLITE_OK) {
        return IsDamage(code) ? Check::kCorrupt : Check::kFailed;
    }
    code = Migrate(db, static_cast<int>(*version));
    if (code != SQLITE_OK) {
        return IsDamage(code) ? Check::kCorrupt : Check::kFailed;
    }
    return Check::kOk;
}

// Renames the file and its log files to "<file>.corrupt-<time>" (with a
// number after it when that name is taken).
bool MoveAside(const std::filesystem::path& file, int64_t unixNow) {
    // The connection must be closed before this. With unixNow 1000 the endings tried are
    // .corrupt-1000, .corrupt-1000-1 and so on up to .corrupt-1000-99; if none is free, nothing is
    // renamed and the result is false.
    std::filesystem::path target;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = file.string() + ".corrupt-" + std::to_string(unixNow);
        if (attempt > 0) {
            name += "-" + std::to_string(attempt);
        }
        std::error_code error;
        if (!std::filesystem::exists(name, error) && !error) {
            target = name;
            break;
        }
    }
    if (target.empty()) {
        return false;
    }
    std::error_code error;
    std::filesystem::rename(file, target, error);
    if (error) {
        return false;
    }
    // SQLite finds its logs by the database's name. Left behind, an old -wal would sit beside the
    // new file; renamed with the same ending, it still belongs to the old one.
    for (const char* log : {"-wal", "-shm"}) {
        const std::filesystem::path from = file.string() + log;
        std::error_code ignored;
        if (std::filesystem::exists(from, ignored)) {
            std::filesystem::rename(from, target.string() + log, ignored);
        }
    }
    return true;
}

}  // namespace

namespace {

// The text's links as one text: "start end kind href" per line. An address
// holds no white space (IsWebAddress), so the fields need no quoting.
std::u16string LinksText(const std::vector<TextLink>& links) {
    std::u16string text;
    for (const TextLink& link : links) {
        const std::string numbers = std::to_string(link.start) + " " + std::to_string(link.end) +
                                    " " + std::to_string(static_cast<int>(link.kind)) + " ";
        text.append(numbers.begin(), numbers.end());
        text += link.href;
        text += u'\n';
    }
    return text;
}

// The links read back: only lines that parse, lie within the text, follow
// each other without overlap and hold a web address.
std::vector<TextLink> LinksFrom(std::u16string_view text, size_t textUnits) {
    std::vector<TextLink> links;
    // End of the last accepted link. A refused line does not move it, so one bad line does not
    // cost the later ones.
    int32_t lastEnd = 0;
    while (!text.empty()) {
        // find gives npos for a last line without a newline; min turns that into the rest of the
        // text.
        const size_t lineEnd = std::min(text.find(u'\n'), text.size());
        std::u16string_view line = text.substr(0, lineEnd);
        text.remove_prefix(std::min(lineEnd + 1, text.size()));
        int64_t numbers[3] = {-1, -1, -1};
        bool parsed = true;
        for (int64_t& number : numbers) {
            const size_t space = line.find(u' ');
            // A field has one to ten characters, so the number built below stays far within
            // int64_t. Values too large for the text are left to the range test below.
            if (space == 0 || space == std::u16string_view::npos || space > 10) {
                parsed = false;
                break;
            }
            number = 0;
            for (const char16_t digit : line.substr(0, space)) {
                if (digit < u'0' || digit > u'9') {
                    parsed = false;
                }
                number = number * 10 + (digit - u'0');
            }
            line.remove_prefix(space + 1);
        }
        // In a text of 10 units, and with a web address after the numbers, "0 5 0" passes and sets
        // lastEnd to 5. Then "3 8 0" fails because it overlaps and "5 12 0" because it runs past
        // the end, while "5 10 0" passes, since links may touch. Kinds above 2 are refused before
        // the cast to LinkKind.
        if (!parsed || numbers[0] < lastEnd || numbers[1] <= numbers[0] ||
            numbers[1] > static_cast<int64_t>(textUnits) || numbers[2] > 2 ||
            !IsWebAddress(line)) {
            continue;
        }
        TextLink& link = links.emplace_back();
        link.start = static_cast<int32_t>(numbers[0]);
        link.end = static_cast<int32_t>(numbers[1]);
        link.kind = static_cast<LinkKind>(numbers[2]);
        link.href = std::u16string(line);
        lastEnd = link.end;
    }
    return links;
}

}  // namespace

// Step ends a write with SQLITE_DONE and Commit gives SQLITE_OK, so both mean success. A lock that
// outlasts the busy timeout gives SQLITE_BUSY, which falls under kFailed.
WriteResult WriteResultOf(int code) {
    switch (code) {
        case SQLITE_OK:
        case SQLITE_DONE:
            return WriteResult::kDone;
        case SQLITE_FULL:
            return WriteResult::kFull;
        case SQLITE_READONLY:
            return WriteResult::kReadOnly;
        default:
            return WriteResult::kFailed;
    }
}

// Never returns null: when no connection can be had, the store has none and `notice` says why. A
// corrupt file gets one fresh start; if the new file fails its check as well, kMovedAside is
// replaced by kUnusable.
std::unique_ptr<StatusStore> StatusStore::Open(const std::filesystem::path& file, int64_t unixNow,
                                               StoreNotice& notice) {
    notice = StoreNotice::kNone;
    SqliteDb db;
    Check check = MakePrivateFile(file) ? OpenChecked(file, db) : Check::kFailed;
    if (check == Check::kCorrupt) {
        db.Close();
        if (!MoveAside(file, unixNow) || !MakePrivateFile(file)) {
            notice = StoreNotice::kUnusable;
            return std::unique_ptr<StatusStore>(new StatusStore(SqliteDb(), true));
        }
        notice = StoreNotice::kMovedAside;
        check = OpenChecked(file, db);
    }
    switch (check) {
        case Check::kOk:
            return std::unique_ptr<StatusStore>(new StatusStore(std::move(db), false));
        case Check::kNewer: {
            // The writable connection gives way to a read-only one. If that cannot be opened,
            // `notice` is still kNewerSchema and Read returns without any rows.
            db.Close();
            int code = SQLITE_OK;
            SqliteDb reader = SqliteDb::Open(file, true, false, code);
            if (reader) {
                Configure(reader);
            }
            notice = StoreNotice::kNewerSchema;
            return std::unique_ptr<StatusStore>(new StatusStore(std::move(reader), true));
        }
        case Check::kCorrupt:
        case Check::kFailed:
            break;
    }
    db.Close();
    notice = StoreNotice::kUnusable;
    return std::unique_ptr<StatusStore>(new StatusStore(SqliteDb(), true));
}

std::unique_ptr<StatusStore> StatusStore::OpenReader(const std::filesystem::path& file) {
    int code = SQLITE_OK;
    SqliteDb db = SqliteDb::Open(file, true, false, code);
    if (!db) {
        return nullptr;
    }
    Configure(db);
    return std::unique_ptr<StatusStore>(new StatusStore(std::move(db), true));
}

StatusStore::~StatusStore() = default;

int64_t StatusStore::ListId(const ListKey& list) const {
    SqliteStatement find(m_db, "SELECT id FROM lists WHERE service = ?1 AND instance = ?2 "
                               "AND list = ?3");
    find.Bind(1, list.service);
    find.Bind(2, list.instance);
    find.Bind(3, list.list);
    return find.Step() == SQLITE_ROW ? find.Int(0) : 0;
}

StoredList StatusStore::Read(const ListKey& list, const ReadBounds& bounds) const {
    StoredList stored;
    if (!m_db) {
        return stored;
    }
    SqliteStatement head(m_db, "SELECT id, top_key, clock_start, clock_end FROM lists "
                               "WHERE service = ?1 AND instance = ?2 AND list = ?3");
    head.Bind(1, list.service);
    head.Bind(2, list.instance);
    head.Bind(3, list.list);
    if (head.Step() != SQLITE_ROW) {
        return stored;
    }
    const int64_t id = head.Int(0);
    stored.known = true;
    stored.topKey = head.Text16(1);
    stored.clock.startTime = head.Text16(2);
    stored.clock.endId = head.Text16(3);

    SqliteStatement members(m_db, "SELECT key, name, icon_address FROM members WHERE list_id = ?1 "
                                  "ORDER BY position");
    members.Bind(1, id);
    while (members.Step() == SQLITE_ROW) {
        stored.members.push_back({members.Text16(0), members.Text16(1), members.Text16(2)});
    }

    // Newest first, so that a bound keeps the newest.
    SqliteStatement rows(m_db,
                         "SELECT key, text, author_key, author_name, from_clock, from_page, "
                         "status_url, author_url, text_links, warning, body, body_links, "
                         "details, boosted_author, reply_to, edited, created_at "
                         "FROM statuses WHERE list_id = ?1 "
                         "ORDER BY length(key) DESC, key DESC LIMIT ?2");
    rows.Bind(1, id);
    // One row more than allowed is asked for, to learn whether there are more: with maxRows 100
    // the query may give 101, and the last one only sets `cut`. A list of exactly 100 rows is not
    // cut by this bound.
    rows.Bind(2, static_cast<int64_t>(bounds.maxRows) + 1);
    while (rows.Step() == SQLITE_ROW) {
        // Tested with a row already in hand, so a deadline that passes after the last row is no
        // cut.
        if (stored.statuses.size() >= bounds.maxRows ||
            std::chrono::steady_clock::now() >= bounds.deadline) {
            stored.cut = true;
            break;
        }
        StoredStatus& status = stored.statuses.emplace_back();
        status.key = rows.Text16(0);
        status.text = rows.Text16(1);
        status.authorKey = rows.Text16(2);
        status.authorName = rows.Text16(3);
        status.fromClockMember = rows.Int(4) != 0;
        status.fromPage = rows.Int(5) != 0;
        std::u16string statusUrl = rows.Text16(6);
        std::u16string authorUrl = rows.Text16(7);
        status.links.statusUrl = IsWebAddress(statusUrl) ? std::move(statusUrl) : u"";
        status.links.authorUrl = IsWebAddress(authorUrl) ? std::move(authorUrl) : u"";
        status.links.textLinks = LinksFrom(rows.Text16(8), status.text.size());
        CardContent& content = status.content;
        content.warning = rows.Text16(9);
        content.body = rows.Text16(10);
        content.bodyLinks = LinksFrom(rows.Text16(11), content.body.size());
        content.details = rows.Text16(12);
        content.boostedAuthor = rows.Text16(13);
        content.replyTo = rows.Text16(14);
        content.edited = rows.Int(15) != 0;
        content.createdAt = std::max<int64_t>(rows.Int(16), 0);
    }
    std::reverse(stored.statuses.begin(), stored.statuses.end());
    return stored;
}

// The batch goes in by a fixed order: list row, statuses, removals, top key, clock, members, then
// pruning. A key both put and removed is therefore gone at the end. An early return after BEGIN
// lets the transaction's destructor roll back, once the statements declared after it have been
// finalized.
WriteResult StatusStore::Write(const StoreBatch& batch) {
    if (!Writable()) {
        return WriteResult::kReadOnly;
    }
    SqliteTransaction transaction(m_db);
    if (transaction.Began() != SQLITE_OK) {
        return WriteResultOf(transaction.Began());
    }
    int code = SQLITE_OK;
    {
        // An existing list is left as it is, which keeps its id and top key; ListId then finds the
        // id for old and new lists alike.
        SqliteStatement add(m_db, "INSERT INTO lists (service, instance, list) "
                                  "VALUES (?1, ?2, ?3) ON CONFLICT DO NOTHING");
        add.Bind(1, batch.list.service);
        add.Bind(2, batch.list.instance);
        add.Bind(3, batch.list.list);
        if ((code = add.Step()) != SQLITE_DONE) {
            return WriteResultOf(code);
        }
    }
    const int64_t id = ListId(batch.list);
    if (id == 0) {
        return WriteResult::kFailed;
    }
    if (!batch.statuses.empty()) {
        // A status stored before is overwritten, except that from_page takes the larger value:
        // once 1, it stays 1 even when the batch brings 0.
        SqliteStatement put(
            m_db,
            "INSERT INTO statuses (list_id, key, text, author_key, author_name, from_clock, "
            "from_page, status_url, author_url, text_links, warning, body, body_links, details, "
            "boosted_author, reply_to, edited, created_at) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, "
            "?18) "
            "ON CONFLICT (list_id, key) DO UPDATE SET text = excluded.text, "
            "author_key = excluded.author_key, author_name = excluded.author_name, "
            "from_clock = excluded.from_clock, "
            "from_page = max(from_page, excluded.from_page), "
            "status_url = excluded.status_url, author_url = excluded.author_url, "
            "text_links = excluded.text_links, warning = excluded.warning, "
            "body = excluded.body, body_links = excluded.body_links, "
            "details = excluded.details, boosted_author = excluded.boosted_author, "
            "reply_to = excluded.reply_to, edited = excluded.edited, "
            "created_at = excluded.created_at");
        for (const StoredStatus& status : batch.statuses) {
            put.Reset();
            put.Bind(1, id);
            put.Bind(2, status.key);
            put.Bind(3, status.text);
            put.Bind(4, status.authorKey);
            put.Bind(5, status.authorName);
            put.Bind(6, static_cast<int64_t>(status.fromClockMember ? 1 : 0));
            put.Bind(7, static_cast<int64_t>(status.fromPage ? 1 : 0));
            put.Bind(8, std::u16string_view(status.links.statusUrl));
            put.Bind(9, std::u16string_view(status.links.authorUrl));
            put.Bind(10, std::u16string_view(LinksText(status.links.textLinks)));
            const CardContent& content = status.content;
            put.Bind(11, std::u16string_view(content.warning));
            put.Bind(12, std::u16string_view(content.body));
            put.Bind(13, std::u16string_view(LinksText(content.bodyLinks)));
            put.Bind(14, std::u16string_view(content.details));
            put.Bind(15, std::u16string_view(content.boostedAuthor));
            put.Bind(16, std::u16string_view(content.replyTo));
            put.Bind(17, static_cast<int64_t>(content.edited ? 1 : 0));
            put.Bind(18, content.createdAt);
            if ((code = put.Step()) != SQLITE_DONE) {
                return WriteResultOf(code);
            }
        }
    }
    if (!batch.removed.empty()) {
        SqliteStatement drop(m_db, "DELETE FROM statuses WHERE list_id = ?1 AND key = ?2");
        for (const std::u16string& key : batch.removed) {
            drop.Reset();
            drop.Bind(1, id);
            drop.Bind(2, key);
            if ((code = drop.Step()) != SQLITE_DONE) {
                return WriteResultOf(code);
            }
        }
    }
    // An absent top key, clock or member table means no change, not an empty value.
    if (batch.topKey.has_value()) {
        SqliteStatement top(m_db, "UPDATE lists SET top_key = ?2 WHERE id = ?1");
        top.Bind(1, id);
        top.Bind(2, *batch.topKey);
        if ((code = top.Step()) != SQLITE_DONE) {
            return WriteResultOf(code);
        }
    }
    if (batch.clock.has_value()) {
        SqliteStatement clock(m_db,
                              "UPDATE lists SET clock_start = ?2, clock_end = ?3 WHERE id = ?1");
        clock.Bind(1, id);
        clock.Bind(2, batch.clock->startTime);
        clock.Bind(3, batch.clock->endId);
        if ((code = clock.Step()) != SQLITE_DONE) {
            return WriteResultOf(code);
        }
    }
    if (batch.members.has_value()) {
        // Members are replaced as a whole, which drops those no longer in the batch and numbers
        // the rest from 0 in the order Read gives back. A present but empty table just clears the
        // old one.
        SqliteStatement clear(m_db, "DELETE FROM members WHERE list_id = ?1");
        clear.Bind(1, id);
        if ((code = clear.Step()) != SQLITE_DONE) {
            return WriteResultOf(code);
        }
        SqliteStatement put(m_db, "INSERT INTO members (list_id, position, key, name, "
                                  "icon_address) VALUES (?1, ?2, ?3, ?4, ?5)");
        int64_t position = 0;
        for (const StoredMember& member : *batch.members) {
            put.Reset();
            put.Bind(1, id);
            put.Bind(2, position++);
            put.Bind(3, member.key);
            put.Bind(4, member.name);
            put.Bind(5, member.iconAddress);
            if ((code = put.Step()) != SQLITE_DONE) {
                return WriteResultOf(code);
            }
        }
    }
    if (!batch.statuses.empty()) {
        // The oldest key still kept; what is older goes.
        SqliteStatement bound(m_db, "SELECT length(key), key FROM statuses WHERE list_id = ?1 "
                                    "ORDER BY length(key) DESC, key DESC LIMIT 1 OFFSET ?2");
        bound.Bind(1, id);
        // The offset counts from the newest. With a limit of 3 and keys 1002, 1001, 1000 and 999,
        // offset 2 lands on 1000, which stays, and 999 goes. Fewer rows than the limit give
        // SQLITE_DONE and nothing is pruned.
        bound.Bind(2, static_cast<int64_t>(kMaxStoredPerList - 1));
        code = bound.Step();
        if (code == SQLITE_ROW) {
            // The same order as the query above, length before text: compared as plain text, 999
            // would count as newer than 1000 and be kept.
            SqliteStatement prune(m_db, "DELETE FROM statuses WHERE list_id = ?1 AND "
                                        "(length(key) < ?2 OR (length(key) = ?2 AND key < ?3))");
            prune.Bind(1, id);
            prune.Bind(2, bound.Int(0));
            prune.Bind(3, bound.Text16(1));
            if ((code = prune.Step()) != SQLITE_DONE) {
                return WriteResultOf(code);
            }
        } else if (code != SQLITE_DONE) {
            return WriteResultOf(code);
        }
    }
    return WriteResultOf(transaction.Commit());
}

// `where` is put into the SQL as it stands; the two callers below pass fixed conditions, and the
// values are bound. It must use ?3 exactly when `wholeInstance` is false, as the list is bound
// only then.
WriteResult StatusStore::Forget(std::string_view where, const ListKey& key, bool wholeInstance) {
    if (!Writable()) {
        return WriteResult::kReadOnly;
    }
    {
        // The block ends the statement and the transaction before the checkpoint, which cannot run
        // inside an open transaction.
        SqliteTransaction transaction(m_db);
        if (transaction.Began() != SQLITE_OK) {
            return WriteResultOf(transaction.Began());
        }
        SqliteStatement drop(m_db, std::string("DELETE FROM lists WHERE ") + std::string(where));
        drop.Bind(1, key.service);
        drop.Bind(2, key.instance);
        if (!wholeInstance) {
            drop.Bind(3, key.list);
        }
        const int code = drop.Step();
        // Deleting no row is also SQLITE_DONE, so forgetting an unknown list succeeds.
        if (code != SQLITE_DONE) {
            return WriteResultOf(code);
        }
        const int committed = transaction.Commit();
        if (committed != SQLITE_OK) {
            return WriteResultOf(committed);
        }
    }
    // The old pages leave the log too (secure_delete zeroed them in the file).
    m_db.Exec("PRAGMA wal_checkpoint(TRUNCATE)");
    return WriteResult::kDone;
}

WriteResult StatusStore::ForgetList(const ListKey& list) {
    return Forget("service = ?1 AND instance = ?2 AND list = ?3", list, false);
}

WriteResult StatusStore::ForgetInstance(std::string_view service, std::string_view instance) {
    return Forget("service = ?1 AND instance = ?2",
                  ListKey{std::string(service), std::string(instance), {}}, true);
}

}  // namespace store
