// Feeds arbitrary bytes to every reader of Bluesky's AppView answers (the
// list feed with its card texts and facets, the members page, the resolved
// handle, errors) and to the list address and time readers; checks their
// bounds: no more posts than elements, card texts no longer than the answer
// allows, links inside their text, in order and to web addresses only, and
// a read address that names a valid actor and record key.
#include "core/service/bluesky/bluesky_answers.h"
#include "core/service/bluesky/list_address.h"
#include "core/service/bluesky/post_text.h"
#include "core/text/text_links.h"
#include "core/text/utf8.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    static const service::CardTexts texts = service::CardTexts::Source();
    if (const auto page = bluesky::ReadFeedPage(body, texts)) {
        if (page->posts.size() > static_cast<size_t>(page->elementCount)) {
            __builtin_trap();
        }
        for (const bluesky::Post& post : page->posts) {
            const PageStatus& status = post.page;
            // The reply's "@" and " ", the quote's " QT @" and ": ", and a
            // placeholder add to what the body holds.
            if (status.text.size() > body.size() + 64 || status.id.empty()) {
                __builtin_trap();
            }
            int32_t end = 0;
            for (const TextLink& link : status.links.textLinks) {
                if (link.start < end || link.end <= link.start ||
                    link.end > static_cast<int32_t>(status.text.size()) ||
                    !IsWebAddress(link.href)) {
                    __builtin_trap();
                }
                end = link.end;
            }
        }
    }
    (void)bluesky::ReadMembersPage(body);
    (void)bluesky::ReadResolvedDid(body);
    (void)bluesky::ReadErrorAnswer(body);
    (void)bluesky::ReadTimeMs(Utf8ToUtf16(body));
    if (const auto address = bluesky::ParseListAddress(body)) {
        if ((!bluesky::IsDid(address->actor) && !bluesky::IsHandle(address->actor)) ||
            !bluesky::IsRecordKey(address->rkey)) {
            __builtin_trap();
        }
    }
    if (size >= 2) {
        (void)bluesky::ByteRangeToUtf16(body.substr(2), data[0], data[1]);
    }
    return 0;
}
