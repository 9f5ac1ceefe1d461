/*
 * Turns the JSON body of a timeline answer into a page of statuses. ParseTimelinePage looks for
 * the opening bracket, parses the array and passes each element to ReadStatus, which gives nullopt
 * for one it cannot use. An unusable element thus costs only itself, not the page.
 */
#include "core/timeline/timeline_page.h"

#include "core/json/json.h"
#include "core/timeline/status_ids.h"

bool BeginsWith(std::u16string_view text, std::u16string_view word) {
    return text.substr(0, word.size()) == word;
}

namespace {

std::optional<PageStatus> ReadStatus(const JSONObject* element) {
    const JSONHash* status = AsHash(element);
    if (status == nullptr) {
        return std::nullopt;
    }
    const JSONString* text = AsString(status->Find("text"));
    const JSONString* id = AsString(status->Find("id_str"));
    const JSONHash* user = AsHash(status->Find("user"));
    if (text == nullptr || id == nullptr || user == nullptr) {
        return std::nullopt;
    }
    const JSONString* name = AsString(user->Find("name"));
    const JSONString* description = AsString(user->Find("description"));
    // LowerDecimalId and CompareDecimalIds take digits for granted, so the id is checked before it
    // leaves the parser.
    if (name == nullptr || description == nullptr || !IsDecimalId(id->Text())) {
        return std::nullopt;
    }
    PageStatus read;
    read.text = text->Text();
    read.id = id->Text();
    read.authorName = name->Text();
    read.fromClockMember = BeginsWith(description->Text(), u"Clock");
    return read;
}

}  // namespace

std::optional<TimelinePage> ParseTimelinePage(std::string_view body) {
    const size_t first = body.find_first_not_of(" \t\r\n");
    // The npos test comes first because an empty or blank body has no character to look at.
    if (first == std::string_view::npos || body[first] != '[') {
        return std::nullopt;
    }
    const char* cursor = body.data() + first;
    const JSONArray array(cursor, body.data() + body.size());
    TimelinePage page;
    // Skipped elements count too: 20 elements with 3 unusable give 20 here and 17 statuses.
    page.elementCount = array.m_count;
    page.statuses.reserve(static_cast<size_t>(array.m_count));
    for (int32_t i = 0; i < array.m_count; ++i) {
        if (std::optional<PageStatus> status = ReadStatus(array.At(i))) {
            page.statuses.push_back(std::move(*status));
        }
    }
    return page;
}
