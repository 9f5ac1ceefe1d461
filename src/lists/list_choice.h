// A list named at start-up, before any list dialog runs: by the command line
// or by demo mode.
#pragma once

#include <QString>

// "@owner/list" on the version-1 service; on Mastodon the list's id or its
// exact title (`idOrTitle`, looked up among the account's lists when the
// list starts, PickNamedList).
struct ListChoice {
    QString owner;
    QString list;
    QString idOrTitle;  // Mastodon only; owner and list are empty then
};
