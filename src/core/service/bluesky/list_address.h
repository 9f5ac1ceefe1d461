// Where a Bluesky list is: the account that made it (a handle or a DID) and
// the list record's key, read from the list's web address
// ("https://bsky.app/profile/<actor>/lists/<rkey>") or its AT URI
// ("at://<actor>/app.bsky.graph.list/<rkey>").
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace bluesky {

inline constexpr char kDefaultAppView[] = "https://public.api.bsky.app";
inline constexpr char kListCollection[] = "app.bsky.graph.list";

struct ListAddress {
    std::string actor;  // a DID ("did:plc:…") or a handle ("name.example")
    std::string rkey;   // the list record's key

    bool operator==(const ListAddress&) const = default;
};

// nullopt for anything else: another host or path, a query or fragment, an
// actor that is neither a DID nor a handle, a key with characters a record
// key may not hold.
std::optional<ListAddress> ParseListAddress(std::string_view text);

bool IsDid(std::string_view text);
bool IsHandle(std::string_view text);
bool IsRecordKey(std::string_view text);

// "at://<did>/app.bsky.graph.list/<rkey>".
std::string ListUri(std::string_view did, std::string_view rkey);

}  // namespace bluesky
