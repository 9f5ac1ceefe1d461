// The status store's schema and its migrations: one SQL step from each
// version N to N + 1, run in order, each in its own transaction together
// with the new PRAGMA user_version. Version 0 is an empty file.
#pragma once

#include "core/store/sqlite_db.h"

#include <string_view>
#include <vector>

namespace store {

inline constexpr int kStoreSchemaVersion = 3;

struct MigrationStep {
    int from = 0;  // the step makes version from + 1
    std::string_view sql;
};

// The steps from version 0 up to kStoreSchemaVersion, in order.
const std::vector<MigrationStep>& MigrationSteps();

// Brings `db` (at version `version`, not newer than kStoreSchemaVersion)
// to kStoreSchemaVersion. SQLITE_OK, or the failed step's code (that step
// rolled back; the earlier ones stay).
int Migrate(const SqliteDb& db, int version);

}  // namespace store
