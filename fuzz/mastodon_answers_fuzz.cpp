// Feeds arbitrary bytes to every reader of Mastodon answers (statuses with
// their card texts, accounts, lists, the registered client, tokens, errors)
// and to the Link and rate-limit header readers; checks the readers' bounds:
// no more statuses than elements, and card texts no longer than the answer
// allows.
#include "core/service/mastodon/card_text.h"
#include "core/service/mastodon/link_header.h"
#include "core/service/mastodon/mastodon_answers.h"
#include "core/service/mastodon/rate_limit.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    static const service::CardTexts texts = service::CardTexts::Source();
    if (const auto page = mastodon::ReadStatusPage(body, texts)) {
        if (page->statuses.size() > static_cast<size_t>(page->elementCount)) {
            __builtin_trap();
        }
        for (const mastodon::Status& status : page->statuses) {
            // Decoded texts never exceed the body's length in units (plus the
            // fixed marks: the warning and filter marks, the media markers,
            // the poll's mark, shares and end).
            if (status.page.text.size() > body.size() + 64 || status.page.id.empty()) {
                __builtin_trap();
            }
        }
    }
    (void)mastodon::ReadAccounts(body);
    (void)mastodon::ReadLists(body);
    (void)mastodon::ReadRegisteredClient(body);
    (void)mastodon::ReadAccessToken(body);
    (void)mastodon::ReadErrorAnswer(body);

    // The same bytes as header lines.
    std::vector<std::string_view> lines;
    size_t start = 0;
    for (size_t i = 0; i <= body.size(); ++i) {
        if (i == body.size() || body[i] == '\n') {
            lines.push_back(body.substr(start, i - start));
            start = i + 1;
        }
    }
    if (const auto next = mastodon::FindLink(lines, "next")) {
        if (next->size() > body.size()) {
            __builtin_trap();
        }
        (void)mastodon::SameServerTarget("http://localhost:3000", *next);
    }
    const mastodon::RateLimit limit = mastodon::ReadRateLimit(lines);
    (void)mastodon::PacedPollDelayMs(1000, limit, 1785592800000, 3600000);
    (void)mastodon::ParseIsoTimeMs(body);
    return 0;
}
