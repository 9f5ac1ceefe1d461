// Where a card leads: the parts of a card's text that are links (an
// address, a mention, a hashtag) as ranges of the text with their address,
// the status's own page and its author's profile, and the check that an
// address is one the program may hand to a browser.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The longest address kept; a longer one is no link.
inline constexpr size_t kMaxWebAddressLength = 4096;

enum class LinkKind : uint8_t {
    kAddress,  // a link to a page
    kMention,  // an account: its profile
    kHashtag,  // a tag: its page
};

// One link of a text: the UTF-16 units [start, end) of the text show it.
struct TextLink {
    int32_t start = 0;
    int32_t end = 0;
    LinkKind kind = LinkKind::kAddress;
    std::u16string href;  // always a web address (IsWebAddress)

    bool operator==(const TextLink&) const = default;
};

// What a status's card leads to. An address is empty where the service
// gives none (the version-1 service has no status pages nor profile
// addresses); every address held is a web address.
struct StatusLinks {
    std::u16string statusUrl;  // the status's page
    std::u16string authorUrl;  // the profile of the card's author
    // The links of the card's text, in text order, not overlapping, each
    // within the text.
    std::vector<TextLink> textLinks;

    bool operator==(const StatusLinks&) const = default;
};

// True for an absolute "http://" or "https://" address (scheme case-blind)
// with a host, no white space, no control character, and at most
// kMaxWebAddressLength units. Anything else ("javascript:", "file:",
// "data:", a relative path) is never handed to a browser.
bool IsWebAddress(std::u16string_view address);

// The addresses written out in a plain text (the version-1 service's
// statuses carry them so): a run begins at "http://" or "https://" (case
// blind) not preceded by an ASCII letter or digit, and takes the printable
// ASCII characters that follow (white space and any other character end
// it: Japanese text often follows an address without a space). A sentence's
// closing marks at its end (. , : ; ! ? ' " and a ")" or "]" that opens
// nowhere in the run) are not part of it. A run that is no web address is
// no link. Kind kAddress, href the run itself.
std::vector<TextLink> FindWebAddresses(std::u16string_view text);
