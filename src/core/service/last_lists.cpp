/*
 * Finds and replaces remembered lists in the bytes of a file that the caller reads and writes.
 * Lookup and rewrite both go through ReadLines, so they agree on which lines count. InstanceKey
 * and InstanceFolderName name an instance from the same parsed address, but the folder name leaves
 * out the service and the scheme.
 */
#include "core/service/last_lists.h"

#include "core/net/endpoint.h"
#include "core/text/ascii.h"

#include <vector>

namespace service {

namespace {

// The parts are views into the bytes given to ReadLines, which must outlive them.
struct Line {
    std::string_view key;
    std::string_view id;
    std::string_view title;  // empty: none written
};

// The "key<TAB>id[<TAB>title]" lines of the file, in order; other lines are
// skipped.
std::vector<Line> ReadLines(std::string_view bytes) {
    std::vector<Line> lines;
    while (!bytes.empty()) {
        const size_t end = bytes.find('\n');
        std::string_view line = bytes.substr(0, end);
        // A last line without a line feed is still read, and the emptied view then ends the loop.
        bytes = end == std::string_view::npos ? std::string_view() : bytes.substr(end + 1);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        const size_t tab = line.find('\t');
        // Skips a line with no tab, with an empty key, or with nothing after the first tab.
        if (tab == std::string_view::npos || tab == 0 || tab + 1 == line.size()) {
            continue;
        }
        std::string_view id = line.substr(tab + 1);
        std::string_view title;
        if (const size_t second = id.find('\t'); second != std::string_view::npos) {
            title = id.substr(second + 1);
            id = id.substr(0, second);
            // An empty id or a third tab spoils the line; "key<TAB>id<TAB>" is accepted and has no
            // title.
            if (id.empty() || title.find('\t') != std::string_view::npos) {
                continue;
            }
        }
        lines.push_back({line.substr(0, tab), id, title});
    }
    return lines;
}

bool FitsOnALine(std::string_view text) {
    // Tabs and line breaks separate the fields and lines, so one inside a value would change how
    // the file is read back.
    return !text.empty() && text.find_first_of("\t\r\n") == std::string_view::npos;
}

std::string_view KindName(ServiceKind kind) {
    switch (kind) {
        case ServiceKind::kMastodon:
            return "mastodon";
        case ServiceKind::kBluesky:
            return "bluesky";
        case ServiceKind::kVersion1:
            break;
    }
    // These names are part of the keys in the saved file; changing one would leave its existing
    // lines unmatched.
    return "v1";
}

}  // namespace

std::string InstanceKey(ServiceKind kind, std::string_view apiHost) {
    std::string key(KindName(kind));
    key += ' ';
    const std::optional<net::Endpoint> endpoint = net::ParseEndpoint(apiHost);
    if (!endpoint) {
        key += apiHost;
        return key;
    }
    // Brackets keep the colons of an IPv6 host apart from the one before the port: "::1" and 443
    // give "[::1]:443".
    const bool v6 = endpoint->host.find(':') != std::string::npos;
    key += endpoint->Scheme();
    key += "://";
    key += v6 ? "[" + AsciiLowerCase(endpoint->host) + "]" : AsciiLowerCase(endpoint->host);
    key += ':';
    key += std::to_string(endpoint->port);
    return key;
}

std::string InstanceFolderName(std::string_view apiHost) {
    const std::optional<net::Endpoint> endpoint = net::ParseEndpoint(apiHost);
    std::string name;
    if (endpoint) {
        name = AsciiLowerCase(endpoint->host) + "_" + std::to_string(endpoint->port);
    } else {
        name = std::string(apiHost);
    }
    for (char& c : name) {
        // The cast keeps UTF-8 bytes above 0x7F, negative in a signed char, from passing for
        // control characters. The host "::1" with port 443 becomes "__1_443".
        if (c == '/' || c == '\\' || c == ':' || static_cast<unsigned char>(c) < 0x20) {
            c = '_';
        }
    }
    // Only an address that could not be parsed gets here, since a parsed one always holds "_" and
    // a port.
    if (name.empty() || name == "." || name == "..") {
        name = "instance";
    }
    return name;
}

std::optional<LastList> LastListEntryOf(std::string_view fileBytes, std::string_view key) {
    std::optional<LastList> found;
    for (const Line& line : ReadLines(fileBytes)) {
        if (line.key == key) {
            // the last line for a key wins
            found = LastList{std::string(line.id), std::string(line.title)};
        }
    }
    return found;
}

std::optional<std::string> LastListOf(std::string_view fileBytes, std::string_view key) {
    std::optional<LastList> entry = LastListEntryOf(fileBytes, key);
    return entry ? std::optional<std::string>(std::move(entry->id)) : std::nullopt;
}

std::string WithLastList(std::string_view fileBytes, std::string_view key, std::string_view id,
                         std::string_view title) {
    // An empty key or id is refused as well: ReadLines would skip such a line.
    if (!FitsOnALine(key) || !FitsOnALine(id)) {
        return std::string(fileBytes);
    }
    const auto append = [](std::string& out, std::string_view lineKey, std::string_view lineId,
                           std::string_view lineTitle) {
        out.append(lineKey).append("\t").append(lineId);
        if (!lineTitle.empty()) {
            out.append("\t").append(lineTitle);
        }
        out.append("\n");
    };
    // A title that cannot be written on the line is left out.
    const std::string_view kept = FitsOnALine(title) ? title : std::string_view();
    std::string out;
    bool written = false;
    for (const Line& line : ReadLines(fileBytes)) {
        if (line.key == key) {
            // The new entry takes the place of the key's first line and later duplicates are
            // dropped, so one line per key remains.
            if (!written) {
                written = true;
                append(out, key, id, kept);
            }
            continue;
        }
        // Other entries are written anew from their parts, so a line that ended in CR LF now ends
        // in a line feed alone.
        append(out, line.key, line.id, line.title);
    }
    if (!written) {
        append(out, key, id, kept);
    }
    return out;
}

}  // namespace service
