// The Link header reader on arbitrary bytes taken as header lines: a link
// found is no longer than the lines it came from, the same link is found in
// the line's value alone, and a request target made of it points at the API
// host only, starts with "/" and holds nothing that could break a request
// line.
#include "core/service/mastodon/link_header.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

void CheckTarget(const std::optional<std::string>& target) {
    if (!target) {
        return;
    }
    Check(target->starts_with('/'));
    for (const char c : *target) {
        const auto byte = static_cast<unsigned char>(c);
        Check(byte > 0x20 && byte < 0x7F && c != '#');
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::vector<std::string_view> lines;
    size_t start = 0;
    for (size_t i = 0; i <= bytes.size(); ++i) {
        if (i == bytes.size() || bytes[i] == '\n') {
            lines.push_back(bytes.substr(start, i - start));
            start = i + 1;
        }
    }
    for (const std::string_view rel : {"next", "prev"}) {
        const std::optional<std::string> link = mastodon::FindLink(lines, rel);
        if (link) {
            Check(link->size() <= bytes.size());
            CheckTarget(mastodon::SameServerTarget("https://mastodon.example", *link));
            CheckTarget(mastodon::SameServerTarget("http://127.0.0.1:3000", *link));
        }
        // A link in a line's value alone: the one-line reader finds it too.
        if (lines.size() == 1) {
            const size_t colon = lines[0].find(':');
            if (link && colon != std::string_view::npos) {
                Check(mastodon::FindLinkInValue(lines[0].substr(colon + 1), rel).has_value());
            }
        }
        CheckTarget(mastodon::SameServerTarget("https://mastodon.example", bytes));
    }
    return 0;
}
