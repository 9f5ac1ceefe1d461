/*
 * Turns JSON answer bodies into plain structs. ParseTop checks the kind of the top value and
 * parses it; the readers then look up members and copy their texts, since the parsed tree is freed
 * when the reader returns. The readers of arrays apply the same object rules to each element and
 * skip those that fail, and a status takes its author through ReadAccountObject. A missing
 * required member gives nullopt, while a missing optional one becomes an empty text.
 */
#include "core/service/mastodon/mastodon_answers.h"

#include "core/json/json.h"
#include "core/service/mastodon/mastodon_requests.h"
#include "core/text/html_text.h"
#include "core/text/utf8.h"

#include <algorithm>
#include <memory>

namespace mastodon {
namespace {

// Folds a value that is not a string into an empty text, so callers need one test for both. The
// view has to be copied while the parsed tree is alive.
std::u16string_view TextOf(const JSONObject* value) {
    const JSONString* text = AsString(value);
    return text ? text->Text() : std::u16string_view();
}

// The body's top value when it is of the kind asked (after JSON white space).
template <class T>
std::unique_ptr<T> ParseTop(std::string_view body, char opening) {
    // The first byte that is not white space decides, before the parser is built: an empty body,
    // or an array where an object is wanted, gives null.
    const size_t first = body.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos || body[first] != opening) {
        return nullptr;
    }
    const char* cursor = body.data() + first;
    return std::make_unique<T>(cursor, body.data() + body.size());
}

// An empty text counts as blank too, because the loop finds nothing against it. The zero-width
// space is included since it shows nothing.
bool IsBlank(std::u16string_view text) {
    for (const char16_t c : text) {
        if (c != u' ' && c != u'\t' && c != u'\r' && c != u'\n' && c != u'\u200B') {
            return false;
        }
    }
    return true;
}

}  // namespace

// Never looks at "client_secret": naming it is right only for a body that ReadRegisteredClient has
// already refused.
std::string_view MissingRegistrationField(std::string_view body) {
    const std::unique_ptr<JSONHash> top = ParseTop<JSONHash>(body, '{');
    if (!top || TextOf(top->Find("client_id")).empty()) {
        return "client_id";
    }
    return "client_secret";
}

std::optional<RegisteredClient> ReadRegisteredClient(std::string_view body) {
    const std::unique_ptr<JSONHash> top = ParseTop<JSONHash>(body, '{');
    if (!top) {
        return std::nullopt;
    }
    RegisteredClient client{Utf16ToUtf8(TextOf(top->Find("client_id"))),
                            Utf16ToUtf8(TextOf(top->Find("client_secret")))};
    if (client.clientId.empty() || client.clientSecret.empty()) {
        return std::nullopt;
    }
    return client;
}

std::optional<std::string> ReadAccessToken(std::string_view body) {
    const std::unique_ptr<JSONHash> top = ParseTop<JSONHash>(body, '{');
    if (!top) {
        return std::nullopt;
    }
    std::string token = Utf16ToUtf8(TextOf(top->Find("access_token")));
    if (token.empty()) {
        return std::nullopt;
    }
    return token;
}

ErrorAnswer ReadErrorAnswer(std::string_view body) {
    const std::unique_ptr<JSONHash> top = ParseTop<JSONHash>(body, '{');
    if (!top) {
        return {};
    }
    return {Utf16ToUtf8(TextOf(top->Find("error"))),
            Utf16ToUtf8(TextOf(top->Find("error_description")))};
}

std::optional<std::vector<ListEntry>> ReadLists(std::string_view body) {
    const std::unique_ptr<JSONArray> top = ParseTop<JSONArray>(body, '[');
    if (!top) {
        return std::nullopt;
    }
    std::vector<ListEntry> lists;
    for (int32_t i = 0; i < top->m_count; ++i) {
        const JSONString* id = AsString(FindMember(top->At(i), "id"));
        const JSONString* title = AsString(FindMember(top->At(i), "title"));
        // An empty title is kept, an empty id is not.
        if (id != nullptr && title != nullptr && !id->Text().empty()) {
            lists.push_back({Utf16ToUtf8(id->Text()), std::u16string(title->Text())});
        }
    }
    return lists;
}

bool IsInstanceAnswer(std::string_view body, int version) {
    const std::unique_ptr<JSONHash> top = ParseTop<JSONHash>(body, '{');
    // Only the type is tested, so empty strings pass. Any `version` other than 2 asks for "uri".
    return top && AsString(top->Find(version == 2 ? "domain" : "uri")) != nullptr &&
           AsString(top->Find("version")) != nullptr;
}

std::optional<Account> ReadAccountObject(const JSONObject* value) {
    const JSONString* id = AsString(FindMember(value, "id"));
    const JSONString* acct = AsString(FindMember(value, "acct"));
    // "acct" has only to be a string, but an empty id is refused.
    if (id == nullptr || acct == nullptr || id->Text().empty()) {
        return std::nullopt;
    }
    Account account;
    account.id = id->Text();
    account.acct = acct->Text();
    const std::u16string_view displayName = TextOf(FindMember(value, "display_name"));
    // A display name of spaces or zero-width spaces alone falls back to "acct", so "acct" must be
    // set first.
    account.name = IsBlank(displayName) ? account.acct : std::u16string(displayName);
    account.noteText = HtmlToText(TextOf(FindMember(value, "note")));
    account.avatarStatic = TextOf(FindMember(value, "avatar_static"));
    // Also taken when "avatar_static" is present but empty or not a string.
    if (account.avatarStatic.empty()) {
        account.avatarStatic = TextOf(FindMember(value, "avatar"));
    }
    // Reads the converted note, so it has to follow HtmlToText above.
    account.clockMember = BeginsWith(account.noteText, u"Clock");
    if (const std::u16string_view url = TextOf(FindMember(value, "url")); IsWebAddress(url)) {
        account.url = url;
    }
    return account;
}

std::optional<Account> ReadAccount(std::string_view body) {
    const std::unique_ptr<JSONHash> top = ParseTop<JSONHash>(body, '{');
    return top ? ReadAccountObject(top.get()) : std::nullopt;
}

std::optional<std::vector<Account>> ReadAccounts(std::string_view body) {
    const std::unique_ptr<JSONArray> top = ParseTop<JSONArray>(body, '[');
    if (!top) {
        return std::nullopt;
    }
    std::vector<Account> accounts;
    // An upper bound: unreadable elements are skipped, so the result may be shorter than the
    // array.
    accounts.reserve(static_cast<size_t>(top->m_count));
    for (int32_t i = 0; i < top->m_count; ++i) {
        if (std::optional<Account> account = ReadAccountObject(top->At(i))) {
            accounts.push_back(std::move(*account));
        }
    }
    return accounts;
}

std::optional<Status> ReadStatusObject(const JSONObject* value, const CardTexts& texts) {
    const JSONString* id = AsString(FindMember(value, "id"));
    std::optional<Account> author = ReadAccountObject(FindMember(value, "account"));
    // Checked before the card is read, so an unusable element costs no card work.
    if (id == nullptr || id->Text().empty() || !author) {
        return std::nullopt;
    }
    Status status;
    StatusCard card = ReadStatusCard(value, texts);
    status.hidden = card.hidden;
    if (card.content.warning.empty()) {
        // The body is the card's text: kept once.
        status.page.text = std::move(card.content.body);
        status.page.links.textLinks = std::move(card.content.bodyLinks);
        // A moved-from string or vector has an unspecified value; clearing makes the content's
        // body reliably empty.
        card.content.body.clear();
        card.content.bodyLinks.clear();
    } else {
        // With a warning the content keeps its body and the page text comes from FaceOf, which
        // must read the content before it is moved below.
        CardFace face = FaceOf(card.content);
        status.page.text = std::move(face.text);
        status.page.links.textLinks = std::move(face.links);
    }
    status.page.content = std::move(card.content);
    status.page.links.statusUrl = StatusPageAddress(value);
    status.page.links.authorUrl = std::move(card.authorUrl);
    status.page.id = id->Text();
    status.page.authorName = std::move(author->name);
    status.page.fromClockMember = author->clockMember;
    status.accountId = std::move(author->id);
    return status;
}

std::optional<Status> ReadStatus(std::string_view body, const CardTexts& texts) {
    const std::unique_ptr<JSONHash> top = ParseTop<JSONHash>(body, '{');
    if (!top) {
        return std::nullopt;
    }
    return ReadStatusObject(top.get(), texts);
}

std::optional<StatusPage> ReadStatusPage(std::string_view body, const CardTexts& texts,
                                         bool keepOldest) {
    const std::unique_ptr<JSONArray> top = ParseTop<JSONArray>(body, '[');
    if (!top) {
        return std::nullopt;
    }
    StatusPage page;
    // The full count, even when fewer elements are read below.
    page.elementCount = top->m_count;
    const int32_t read = std::min(top->m_count, kTimelinePageLimit);
    // The array is newest first, so the oldest are at its end. With 25 elements and a limit of 20,
    // `keepOldest` reads indices 5 to 24, otherwise 0 to 19.
    const int32_t first = keepOldest ? top->m_count - read : 0;
    page.statuses.reserve(static_cast<size_t>(read));
    int32_t filtered = 0;
    for (int32_t i = first; i < first + read; ++i) {
        if (std::optional<Status> status = ReadStatusObject(top->At(i), texts)) {
            if (status->hidden) {
                ++filtered;
            } else {
                page.statuses.push_back(std::move(*status));
            }
        }
    }
    // Three hidden statuses give an empty page, three unreadable elements give nullopt. One hidden
    // among unreadable ones is enough for an empty page, and so is an empty array, where `read` is
    // 0.
    if (read > 0 && page.statuses.empty() && filtered == 0) {
        return std::nullopt;
    }
    return page;
}

}  // namespace mastodon
