/*
 * Turns icon addresses into what fetching and caching need: the bigger variant's address, the
 * server, host and path to ask for, and pairs of file names for one folder. Text stays UTF-16
 * until an address is parsed or a name's byte length is checked. NameIconFiles takes the whole
 * table at once, because whether a short name will do depends on the other members' addresses. It
 * splits each address into segments, joins as many trailing ones as collisions demand, and then
 * checks the joined names again.
 */
#include "core/timeline/icon_names.h"

#include "core/text/utf8.h"

#include <unordered_map>
#include <unordered_set>

namespace {

constexpr std::u16string_view kHttp = u"http://";
constexpr std::u16string_view kHttps = u"https://";

// The length of the address's "http://" or "https://" prefix; 0 for none.
size_t SchemeLength(std::u16string_view url) {
    // substr clamps its length, so an address shorter than the prefix compares unequal. The match
    // is case-sensitive.
    if (url.substr(0, kHttp.size()) == kHttp) {
        return kHttp.size();
    }
    return url.substr(0, kHttps.size()) == kHttps ? kHttps.size() : 0;
}
constexpr std::u16string_view kBigger = u"bigger";
constexpr size_t kMaxNameBytes = 255;

// The path segments of an address (after "http://host/" or "https://host/",
// so both schemes name a file alike), or just the last segment for any other
// address.
std::vector<std::u16string_view> PathSegments(std::u16string_view url) {
    std::u16string_view path = url;
    if (const size_t schemeLength = SchemeLength(url); schemeLength != 0) {
        // An address with no "/" after the host gives an empty path, which the loop below turns
        // into one empty segment. The result therefore has at least one element, and callers may
        // use back().
        const size_t slash = url.find(u'/', schemeLength);
        path = slash == std::u16string_view::npos ? std::u16string_view{} : url.substr(slash + 1);
    } else {
        return {LastSegment(url)};
    }
    std::vector<std::u16string_view> segments;
    size_t begin = 0;
    while (true) {
        const size_t slash = path.find(u'/', begin);
        if (slash == std::u16string_view::npos) {
            segments.push_back(path.substr(begin));
            return segments;
        }
        segments.push_back(path.substr(begin, slash - begin));
        begin = slash + 1;
    }
}

// `count` must lie between 1 and segments.size(); a larger one would wrap `first`. {"111",
// "a.jpg"} with 2 gives "111_a.jpg".
std::u16string JoinLast(const std::vector<std::u16string_view>& segments, size_t count) {
    const size_t first = segments.size() - count;
    std::u16string name;
    for (size_t i = first; i < segments.size(); ++i) {
        if (i > first) {
            name += u'_';
        }
        name += segments[i];
    }
    return name;
}

}  // namespace

std::optional<std::u16string> RewriteToBiggerIcon(std::u16string_view url) {
    const size_t dot = url.rfind(u'.');
    // The length test keeps the subtraction below from wrapping.
    if (dot == std::u16string_view::npos || dot < kBigger.size()) {
        return std::nullopt;
    }
    const size_t sizeWord = dot - kBigger.size();
    if (url.substr(0, sizeWord).find(u'/') == std::u16string_view::npos) {
        return std::nullopt;
    }
    std::u16string rewritten(url);
    rewritten.replace(sizeWord, kBigger.size(), kBigger);
    return rewritten;
}

std::optional<IconAddress> ParseIconAddress(std::u16string_view url) {
    const size_t schemeLength = SchemeLength(url);
    if (schemeLength == 0) {
        return std::nullopt;
    }
    const size_t slash = url.find(u'/', schemeLength);
    if (slash == std::u16string_view::npos || slash == schemeLength) {
        return std::nullopt;
    }
    const std::u16string_view host = url.substr(schemeLength, slash - schemeLength);
    for (char16_t c : host) {
        if (c <= 0x20 || c >= 0x7F) {
            return std::nullopt;
        }
    }
    IconAddress address;
    address.host = Utf16ToUtf8(host);
    address.server = schemeLength == kHttps.size() ? "https://" + address.host : address.host;
    address.path = Utf16ToUtf8(url.substr(slash));
    return address;
}

std::string IconRequestTarget(std::string_view path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string target;
    target.reserve(path.size());
    for (char c : path) {
        // char may be signed, so bytes from 0x80 need the cast before they are compared and used
        // as an index: 0xC3 becomes "%C3".
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte >= 0x7F) {
            target += '%';
            target += kHex[byte >> 4];
            target += kHex[byte & 15];
        } else {
            target += c;
        }
    }
    return target;
}

std::u16string_view LastSegment(std::u16string_view url) {
    const size_t slash = url.rfind(u'/');
    return slash == std::u16string_view::npos ? url : url.substr(slash + 1);
}

bool IsUsableFileName(std::u16string_view name) {
    if (name.empty() || name == u"." || name == u"..") {
        return false;
    }
    for (char16_t c : name) {
        if (c == u'/' || c == u'\\' || c == u':' || c < 0x20 || c == 0x7F) {
            return false;
        }
    }
    // The limit counts encoded bytes: 100 characters of three bytes each are already too long.
    return Utf16ToUtf8(name).size() <= kMaxNameBytes;
}

std::u16string StampFileName(std::u16string_view iconFileName) {
    const size_t dot = iconFileName.rfind(u'.');
    if (dot == std::u16string_view::npos) {
        return std::u16string(iconFileName) + u".txt";
    }
    std::u16string stamp(iconFileName.substr(0, dot + 1));
    stamp += u"txt";
    // "abc.txt" gives "abc.txt" again here, so its stamp becomes "abc.txt.txt".
    if (stamp == iconFileName) {
        stamp += u".txt";
    }
    return stamp;
}

std::vector<std::optional<IconFiles>> NameIconFiles(const std::vector<std::u16string>& iconUrls) {
    const size_t count = iconUrls.size();
    std::vector<std::vector<std::u16string_view>> segments(count);
    std::vector<size_t> used(count, 1);  // trailing segments in each name
    std::vector<IconFiles> names(count);
    // A member whose last segment is not usable has no cache files at all;
    // it takes no part in the naming.
    std::vector<bool> named(count);
    for (size_t i = 0; i < count; ++i) {
        segments[i] = PathSegments(iconUrls[i]);
        named[i] = IsUsableFileName(segments[i].back());
    }
    // Widen the names of differing addresses that meet on a file until none
    // meet or their paths run out. Each pass widens at least one name, so
    // this ends.
    bool widened = true;
    while (widened) {
        widened = false;
        // Rebuilt in each pass from the current names. Icons and stamps share the map, so a.png
        // and a.jpg meet on a.txt. The sets hold addresses, not members: members with the same
        // address count once and share their files.
        std::unordered_map<std::u16string, std::unordered_set<std::u16string_view>> owners;
        for (size_t i = 0; i < count; ++i) {
            if (!named[i]) {
                continue;
            }
            names[i].icon = JoinLast(segments[i], used[i]);
            names[i].stamp = StampFileName(names[i].icon);
            owners[names[i].icon].insert(iconUrls[i]);
            owners[names[i].stamp].insert(iconUrls[i]);
        }
        // Runs only after the map is complete, so both sides of a collision widen in the same
        // pass. For /111/i.jpg and /222/i.jpg, both counts go to 2, and the next pass finds
        // 111_i.jpg and 222_i.jpg apart.
        for (size_t i = 0; i < count; ++i) {
            if (!named[i]) {
                continue;
            }
            const bool shared =
                owners[names[i].icon].size() > 1 || owners[names[i].stamp].size() > 1;
            if (shared && used[i] < segments[i].size()) {
                ++used[i];
                widened = true;
            }
        }
    }
    std::vector<std::optional<IconFiles>> files(count);
    for (size_t i = 0; i < count; ++i) {
        // The earlier check covered the last segment alone. A segment joined in front may bring a
        // forbidden character or push the name past the limit, and a stamp can be longer than its
        // icon's name.
        if (named[i] && IsUsableFileName(names[i].icon) && IsUsableFileName(names[i].stamp)) {
            files[i] = std::move(names[i]);
        }
    }
    return files;
}
