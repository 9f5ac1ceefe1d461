// Small RAII owners of SQLite's handles: one connection, one prepared
// statement, one transaction. Every call reports SQLite's result code; no
// exception leaves them. Used by the status store only, on one thread per
// connection.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace store {

// One open connection; closed when the value goes.
class SqliteDb {
  public:
    SqliteDb() = default;
    ~SqliteDb();
    SqliteDb(SqliteDb&& other) noexcept;
    SqliteDb& operator=(SqliteDb&& other) noexcept;
    SqliteDb(const SqliteDb&) = delete;
    SqliteDb& operator=(const SqliteDb&) = delete;

    // Opens `file` (links are not followed); `readOnly` never writes to it.
    // An existing file is required unless `create`.
    static SqliteDb Open(const std::filesystem::path& file, bool readOnly, bool create, int& code);

    explicit operator bool() const { return m_db != nullptr; }
    sqlite3* Handle() const { return m_db; }

    // Runs `sql` (one or more statements, no results read); SQLite's code.
    int Exec(std::string_view sql) const;
    // The first column of the first row of `sql` as an integer / a text.
    std::optional<int64_t> QueryInt(std::string_view sql, int& code) const;
    std::optional<std::string> QueryText(std::string_view sql, int& code) const;
    std::string Error() const;
    void Close();

  private:
    explicit SqliteDb(sqlite3* db) : m_db(db) {}
    sqlite3* m_db = nullptr;
};

// One prepared statement; finalized when the value goes.
class SqliteStatement {
  public:
    SqliteStatement(const SqliteDb& db, std::string_view sql);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    // SQLITE_OK when prepared.
    int Prepared() const { return m_prepared; }

    // Parameters count from 1; texts are copied by SQLite.
    void Bind(int at, int64_t value);
    void Bind(int at, std::u16string_view text);
    void Bind(int at, std::string_view text);
    // SQLITE_ROW, SQLITE_DONE or an error.
    int Step();
    // The statement runs again with the same or new parameters.
    void Reset();

    int64_t Int(int column) const;
    std::u16string Text16(int column) const;
    std::string Text(int column) const;

  private:
    sqlite3_stmt* m_statement = nullptr;
    int m_prepared = SQLITE_ERROR;
};

// BEGIN IMMEDIATE on construction; rolled back when the value goes without
// Commit.
class SqliteTransaction {
  public:
    explicit SqliteTransaction(const SqliteDb& db);
    ~SqliteTransaction();
    SqliteTransaction(const SqliteTransaction&) = delete;
    SqliteTransaction& operator=(const SqliteTransaction&) = delete;

    int Began() const { return m_began; }
    int Commit();

  private:
    const SqliteDb& m_db;
    int m_began = SQLITE_ERROR;
    bool m_open = false;
};

}  // namespace store
