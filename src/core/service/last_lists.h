// The list chosen last on each instance, so that the list dialog offers it
// again (and a start-up plays it with no dialog). The file "LastLists.txt" in
// the program's data folder holds one line per instance: the instance's key,
// a tab, the list's id, then a tab and the list's title when it was known
// (so that the list can be named while the server cannot be reached), a line
// feed (UTF-8).
// A key names the service and the API host with its scheme and port, so the
// same host on another port or scheme is another instance.
#pragma once

#include "core/service/service_kind.h"

#include <optional>
#include <string>
#include <string_view>

namespace service {

inline constexpr char kLastListsFileName[] = "LastLists.txt";
// The file is read up to this many bytes; a longer one is cut there.
inline constexpr size_t kLastListsFileLimit = 64 * 1024;

// "mastodon https://host:443" (the host in lower case, an IPv6 address in
// brackets); the address as it is written when it cannot be read.
std::string InstanceKey(ServiceKind kind, std::string_view apiHost);

// The folder a Mastodon instance's lists keep their data under, one folder
// name: the host and the port, "host_443" (no "/", backslash or ":", never "." or "..").
std::string InstanceFolderName(std::string_view apiHost);

struct LastList {
    std::string id;
    std::string title;  // UTF-8; empty when the line has none
};

// The list remembered for `key` in the file's bytes; nullopt when none.
std::optional<LastList> LastListEntryOf(std::string_view fileBytes, std::string_view key);
// Its id alone.
std::optional<std::string> LastListOf(std::string_view fileBytes, std::string_view key);

// The file's bytes with `key`'s line replaced by (or, when it has none,
// ended with) "key<TAB>id<TAB>title" ("key<TAB>id" for an empty title, or
// one holding a tab or a line break). Lines of other instances stay as they
// were; lines of another shape are dropped. A key or id holding a tab or a
// line break is refused: the bytes come back unchanged.
std::string WithLastList(std::string_view fileBytes, std::string_view key, std::string_view id,
                         std::string_view title = {});

}  // namespace service
