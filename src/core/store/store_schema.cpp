#include "core/store/store_schema.h"

#include <string>

namespace store {

namespace {

// Version 1: the lists and their statuses, the reading position and the
// clock member's fields.
constexpr std::string_view kVersion1 = R"sql(
CREATE TABLE lists (
    id INTEGER PRIMARY KEY,
    service TEXT NOT NULL,
    instance TEXT NOT NULL,
    list TEXT NOT NULL,
    top_key TEXT NOT NULL DEFAULT '',
    clock_start TEXT NOT NULL DEFAULT '',
    clock_end TEXT NOT NULL DEFAULT '',
    UNIQUE (service, instance, list)
);
CREATE TABLE statuses (
    list_id INTEGER NOT NULL REFERENCES lists (id) ON DELETE CASCADE,
    key TEXT NOT NULL,
    text TEXT NOT NULL,
    author_key TEXT NOT NULL,
    author_name TEXT NOT NULL,
    PRIMARY KEY (list_id, key)
) WITHOUT ROWID;
)sql";

// Version 2: whether the author is the clock member, where a status came
// from, where its card leads, and the members.
constexpr std::string_view kVersion2 = R"sql(
ALTER TABLE statuses ADD COLUMN from_clock INTEGER NOT NULL DEFAULT 0;
ALTER TABLE statuses ADD COLUMN status_url TEXT NOT NULL DEFAULT '';
ALTER TABLE statuses ADD COLUMN author_url TEXT NOT NULL DEFAULT '';
ALTER TABLE statuses ADD COLUMN text_links TEXT NOT NULL DEFAULT '';
ALTER TABLE statuses ADD COLUMN from_page INTEGER NOT NULL DEFAULT 1;
CREATE TABLE members (
    list_id INTEGER NOT NULL REFERENCES lists (id) ON DELETE CASCADE,
    position INTEGER NOT NULL,
    key TEXT NOT NULL,
    name TEXT NOT NULL,
    icon_address TEXT NOT NULL,
    PRIMARY KEY (list_id, position)
) WITHOUT ROWID;
CREATE INDEX statuses_by_order ON statuses (list_id, length(key), key);
)sql";

// Version 3: what a card carries beside its text (the warning and the body
// behind it with its links, the details, the name line's parts).
constexpr std::string_view kVersion3 = R"sql(
ALTER TABLE statuses ADD COLUMN warning TEXT NOT NULL DEFAULT '';
ALTER TABLE statuses ADD COLUMN body TEXT NOT NULL DEFAULT '';
ALTER TABLE statuses ADD COLUMN body_links TEXT NOT NULL DEFAULT '';
ALTER TABLE statuses ADD COLUMN details TEXT NOT NULL DEFAULT '';
ALTER TABLE statuses ADD COLUMN boosted_author TEXT NOT NULL DEFAULT '';
ALTER TABLE statuses ADD COLUMN reply_to TEXT NOT NULL DEFAULT '';
ALTER TABLE statuses ADD COLUMN edited INTEGER NOT NULL DEFAULT 0;
ALTER TABLE statuses ADD COLUMN created_at INTEGER NOT NULL DEFAULT 0;
)sql";

}  // namespace

const std::vector<MigrationStep>& MigrationSteps() {
    static const std::vector<MigrationStep> steps = {
        {0, kVersion1}, {1, kVersion2}, {2, kVersion3}};
    return steps;
}

int Migrate(const SqliteDb& db, int version) {
    for (const MigrationStep& step : MigrationSteps()) {
        if (step.from < version) {
            continue;
        }
        SqliteTransaction transaction(db);
        if (transaction.Began() != SQLITE_OK) {
            return transaction.Began();
        }
        int code = db.Exec(step.sql);
        if (code != SQLITE_OK) {
            return code;
        }
        code = db.Exec("PRAGMA user_version = " + std::to_string(step.from + 1));
        if (code != SQLITE_OK) {
            return code;
        }
        code = transaction.Commit();
        if (code != SQLITE_OK) {
            return code;
        }
        version = step.from + 1;
    }
    return SQLITE_OK;
}

}  // namespace store
