/*
 * Turns SQLite's C calls into values that own their handles: a connection, a statement prepared on
 * it and a transaction run through it. A statement that could not be prepared keeps its error and
 * gives it back from Step, so a caller may check once, at the step. A transaction holds a
 * reference to its connection, which must therefore outlive it. Failures travel as SQLite's codes,
 * and the destructors clean up on early returns.
 */
#include "core/store/sqlite_db.h"

#include <utility>

namespace store {

SqliteDb::~SqliteDb() {
    Close();
}

SqliteDb::SqliteDb(SqliteDb&& other) noexcept : m_db(std::exchange(other.m_db, nullptr)) {}

SqliteDb& SqliteDb::operator=(SqliteDb&& other) noexcept {
    if (this != &other) {
        Close();
        m_db = std::exchange(other.m_db, nullptr);
    }
    return *this;
}

SqliteDb SqliteDb::Open(const std::filesystem::path& file, bool readOnly, bool create, int& code) {
    int flags = SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_NOMUTEX;
    flags |= readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    if (create && !readOnly) {
        flags |= SQLITE_OPEN_CREATE;
    }
    sqlite3* db = nullptr;
    code = sqlite3_open_v2(file.c_str(), &db, flags, nullptr);
    if (code != SQLITE_OK) {
        // SQLite may hand out a handle even when the open fails, so it is closed here; closing
        // null does nothing.
        sqlite3_close_v2(db);
        return SqliteDb();
    }
    // With extended codes off, callers can compare with primary codes: SQLITE_CORRUPT_INDEX, for
    // one, arrives as plain SQLITE_CORRUPT.
    sqlite3_extended_result_codes(db, 0);
    return SqliteDb(db);
}

int SqliteDb::Exec(std::string_view sql) const {
    const std::string text(sql);
    return sqlite3_exec(m_db, text.c_str(), nullptr, nullptr, nullptr);
}

std::optional<int64_t> SqliteDb::QueryInt(std::string_view sql, int& code) const {
    SqliteStatement statement(*this, sql);
    code = statement.Prepared();
    if (code != SQLITE_OK) {
        return std::nullopt;
    }
    code = statement.Step();
    // A query without rows leaves SQLITE_DONE in `code`, so an empty result can be told from an
    // error.
    if (code != SQLITE_ROW) {
        return std::nullopt;
    }
    code = SQLITE_OK;
    return statement.Int(0);
}

std::optional<std::string> SqliteDb::QueryText(std::string_view sql, int& code) const {
    SqliteStatement statement(*this, sql);
    code = statement.Prepared();
    if (code != SQLITE_OK) {
        return std::nullopt;
    }
    code = statement.Step();
    if (code != SQLITE_ROW) {
        return std::nullopt;
    }
    code = SQLITE_OK;
    return statement.Text(0);
}

std::string SqliteDb::Error() const {
    return m_db != nullptr ? sqlite3_errmsg(m_db) : "no connection";
}

void SqliteDb::Close() {
    if (m_db != nullptr) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

SqliteStatement::SqliteStatement(const SqliteDb& db, std::string_view sql) {
    if (!db) {
        return;
    }
    m_prepared = sqlite3_prepare_v2(db.Handle(), sql.data(), static_cast<int>(sql.size()),
                                    &m_statement, nullptr);
}

SqliteStatement::~SqliteStatement() {
    sqlite3_finalize(m_statement);
}

void SqliteStatement::Bind(int at, int64_t value) {
    sqlite3_bind_int64(m_statement, at, value);
}

// SQLite wants the length in bytes: three UTF-16 units are passed as 6.
void SqliteStatement::Bind(int at, std::u16string_view text) {
    sqlite3_bind_text16(m_statement, at, text.data(),
                        static_cast<int>(text.size() * sizeof(char16_t)), SQLITE_TRANSIENT);
}

void SqliteStatement::Bind(int at, std::string_view text) {
    sqlite3_bind_text(m_statement, at, text.data(), static_cast<int>(text.size()),
                      SQLITE_TRANSIENT);
}

int SqliteStatement::Step() {
    if (m_statement == nullptr) {
        return m_prepared;
    }
    return sqlite3_step(m_statement);
}

void SqliteStatement::Reset() {
    sqlite3_reset(m_statement);
    // A reset alone would keep the old parameters; clearing sets them to NULL, so no value of the
    // last run slips into the next.
    sqlite3_clear_bindings(m_statement);
}

int64_t SqliteStatement::Int(int column) const {
    return sqlite3_column_int64(m_statement, column);
}

std::u16string SqliteStatement::Text16(int column) const {
    const auto* text = static_cast<const char16_t*>(sqlite3_column_text16(m_statement, column));
    // The size is asked for after the text, since fetching the text may convert it to UTF-16 and
    // change its byte count.
    const int bytes = sqlite3_column_bytes16(m_statement, column);
    if (text == nullptr) {
        return {};
    }
    return std::u16string(text, static_cast<size_t>(bytes) / sizeof(char16_t));
}

std::string SqliteStatement::Text(int column) const {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
    const int bytes = sqlite3_column_bytes(m_statement, column);
    if (text == nullptr) {
        return {};
    }
    return std::string(text, static_cast<size_t>(bytes));
}

SqliteTransaction::SqliteTransaction(const SqliteDb& db) : m_db(db) {
    // IMMEDIATE takes the write lock now, so a busy database shows here and not at the first
    // write.
    m_began = db.Exec("BEGIN IMMEDIATE");
    m_open = m_began == SQLITE_OK;
}

SqliteTransaction::~SqliteTransaction() {
    if (m_open) {
        m_db.Exec("ROLLBACK");
    }
}

int SqliteTransaction::Commit() {
    if (!m_open) {
        return m_began;
    }
    const int code = m_db.Exec("COMMIT");
    // After a failed COMMIT, such as a busy one, m_open stays set and the destructor rolls back.
    if (code == SQLITE_OK) {
        m_open = false;
    }
    return code;
}

}  // namespace store
