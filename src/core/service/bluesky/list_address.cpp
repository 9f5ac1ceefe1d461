/*
 * Reads an address by cutting pieces off the front of a string_view, then accepts the actor and
 * key only if both pass their length and character rules. ParseListAddress picks one of two forms
 * by prefix, takes the segments in order and hands the two that matter to Checked. Accepted parts
 * are copied as written, with no decoding or change of letter case. ListUri goes the other way and
 * checks nothing itself.
 */
#include "core/service/bluesky/list_address.h"

#include <algorithm>

namespace bluesky {
namespace {

bool IsAsciiAlnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Takes `prefix` off the front of `text` (ASCII letters without regard to case).
bool TakePrefix(std::string_view& text, std::string_view prefix) {
    if (text.size() < prefix.size()) {
        return false;
    }
    // Only `text` is folded, so `prefix` must be given in lower case; a capital in it would never
    // match.
    for (size_t i = 0; i < prefix.size(); ++i) {
        const char a = text[i];
        const char lower = (a >= 'A' && a <= 'Z') ? static_cast<char>(a - 'A' + 'a') : a;
        if (lower != prefix[i]) {
            return false;
        }
    }
    // `text` is shortened only after a full match, so on false the caller can try another prefix
    // on the same view.
    text.remove_prefix(prefix.size());
    return true;
}

// The next "/"-separated part of `text`, taken off it.
std::string_view TakeSegment(std::string_view& text) {
    // "a/b" gives "a" and leaves "b"; "a" and "a/" both give "a" and leave nothing, which is how a
    // trailing slash passes.
    const size_t slash = text.find('/');
    const std::string_view segment = text.substr(0, slash);
    text.remove_prefix(slash == std::string_view::npos ? text.size() : slash + 1);
    return segment;
}

std::optional<ListAddress> Checked(std::string_view actor, std::string_view rkey) {
    if ((!IsDid(actor) && !IsHandle(actor)) || !IsRecordKey(rkey)) {
        return std::nullopt;
    }
    return ListAddress{std::string(actor), std::string(rkey)};
}

}  // namespace

bool IsDid(std::string_view text) {
    // did:<method>:<identifier>, the method lower-case letters, the
    // identifier of the characters a DID allows (no "%" escapes taken).
    if (text.size() > 2048 || !TakePrefix(text, "did:")) {
        return false;
    }
    const size_t colon = text.find(':');
    // An empty method has to be refused here, since all_of is true for an empty range.
    if (colon == 0 || colon == std::string_view::npos) {
        return false;
    }
    const std::string_view method = text.substr(0, colon);
    const std::string_view identifier = text.substr(colon + 1);
    const bool methodOk =
        std::all_of(method.begin(), method.end(), [](char c) { return c >= 'a' && c <= 'z'; });
    // More colons may stand inside the identifier, but not at its end. The empty test comes first
    // because back() needs a character.
    const bool identifierOk =
        !identifier.empty() && identifier.back() != ':' &&
        std::all_of(identifier.begin(), identifier.end(), [](char c) {
            return IsAsciiAlnum(c) || c == '.' || c == '_' || c == ':' || c == '-';
        });
    return methodOk && identifierOk;
}

bool IsHandle(std::string_view text) {
    // A domain name of at least two labels, each 1 to 63 letters, digits
    // and inner hyphens, the last not starting with a digit.
    if (text.empty() || text.size() > 253) {
        return false;
    }
    size_t labels = 0;
    std::string_view rest = text;
    std::string_view last;
    while (true) {
        const size_t dot = rest.find('.');
        const std::string_view label = rest.substr(0, dot);
        // The empty test guards front() and back(), and also refuses "a..b" and a dot at either
        // end.
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-' ||
            !std::all_of(label.begin(), label.end(),
                         [](char c) { return IsAsciiAlnum(c) || c == '-'; })) {
            return false;
        }
        ++labels;
        last = label;
        if (dot == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(dot + 1);
    }
    return labels >= 2 && !(last.front() >= '0' && last.front() <= '9');
}

bool IsRecordKey(std::string_view text) {
    return !text.empty() && text.size() <= 512 && text != "." && text != ".." &&
           std::all_of(text.begin(), text.end(), [](char c) {
               return IsAsciiAlnum(c) || c == '.' || c == '-' || c == '_' || c == ':' || c == '~';
           });
}

std::optional<ListAddress> ParseListAddress(std::string_view text) {
    if (text.size() > 4096) {
        return std::nullopt;
    }
    if (TakePrefix(text, "at://")) {
        const std::string_view actor = TakeSegment(text);
        // Unlike the prefix, the collection name must match in exact case.
        if (TakeSegment(text) != kListCollection) {
            return std::nullopt;
        }
        const std::string_view rkey = TakeSegment(text);
        // A fourth part leaves `text` non-empty and is refused; a "?" or "#" after the key stays
        // in `rkey` and fails IsRecordKey.
        return text.empty() ? Checked(actor, rkey) : std::nullopt;
    }
    if (!TakePrefix(text, "https://bsky.app/profile/")) {
        return std::nullopt;
    }
    const std::string_view actor = TakeSegment(text);
    if (TakeSegment(text) != "lists") {
        return std::nullopt;
    }
    const std::string_view rkey = TakeSegment(text);
    // One trailing "/" is allowed, nothing after it.
    return text.empty() ? Checked(actor, rkey) : std::nullopt;
}

std::string ListUri(std::string_view did, std::string_view rkey) {
    std::string uri = "at://";
    uri += did;
    uri += '/';
    uri += kListCollection;
    uri += '/';
    uri += rkey;
    return uri;
}

}  // namespace bluesky
