/*
 * Extracts list names, a member count and pages of members from JSON answer bodies. Each reader
 * parses the body into a temporary tree, looks up the keys it needs and copies the results out
 * before the tree is destroyed. Bad input is reported through an empty result or a verdict.
 */
#include "core/lists/list_answers.h"

#include "core/json/json.h"
#include "core/text/utf8.h"

#include <memory>

namespace lists {
namespace {

// The body as an object; null when it does not begin with the opening brace
// (the reader takes the first character as the brace without testing it).
std::unique_ptr<JSONHash> ParseObject(std::string_view body) {
    if (body.empty() || body.front() != '{') {
        return nullptr;
    }
    // The tree points into the body, which must stay alive while the tree is used. The cursor's
    // final position is dropped, so text after the closing brace has no effect.
    const char* cursor = body.data();
    return std::make_unique<JSONHash>(cursor, body.data() + body.size());
}

// Returns a copy because the decoded text belongs to the tree. A missing field and an empty one
// look the same to the caller.
std::u16string StringField(const JSONHash* object, const char* key) {
    const JSONString* text = AsString(object != nullptr ? object->Find(key) : nullptr);
    return text != nullptr ? std::u16string(text->Text()) : std::u16string();
}

}  // namespace

std::vector<std::u16string> ListNamesOfAnswer(std::string_view body) {
    std::vector<std::u16string> names;
    const std::unique_ptr<JSONHash> root = ParseObject(body);
    const JSONArray* lists = AsArray(root ? root->Find("lists") : nullptr);
    if (lists == nullptr) {
        return names;
    }
    for (int32_t i = 0; i < lists->m_count; ++i) {
        std::u16string name = StringField(AsHash(lists->At(i)), "name");
        if (!name.empty()) {
            names.push_back(std::move(name));
        }
    }
    return names;
}

MemberCount ReadMemberCount(std::string_view body) {
    MemberCount result;
    const std::unique_ptr<JSONHash> root = ParseObject(body);
    const JSONNumber* number = AsNumber(root ? root->Find("member_count") : nullptr);
    if (number == nullptr) {
        result.verdict = MemberCountVerdict::kMissing;
        return result;
    }
    const std::optional<int64_t> value = NumberValue(number);
    // The range is checked before the narrowing cast below: 100000 passes, 100001 does not.
    if (!value || *value < 0 || *value > kMaxMemberCount) {
        result.verdict = MemberCountVerdict::kOutOfRange;
        return result;
    }
    result.verdict = MemberCountVerdict::kOk;
    result.count = static_cast<uint32_t>(*value);
    return result;
}

MembersPage ReadMembersPage(std::string_view body, MemberTable& table, size_t firstEntry) {
    MembersPage page;
    const std::unique_ptr<JSONHash> root = ParseObject(body);
    const JSONArray* users = AsArray(root ? root->Find("users") : nullptr);
    if (users == nullptr) {
        page.verdict = MembersPageVerdict::kNoUsers;
        return page;
    }
    page.users = static_cast<uint32_t>(users->m_count);
    // With 50 table entries, firstEntry 40 and 20 users, ten are stored while page.users stays 20.
    // An element that is not an object still takes its entry, which keeps later users in position.
    for (int32_t i = 0; i < users->m_count && firstEntry + i < table.size(); ++i) {
        const JSONHash* user = AsHash(users->At(i));
        ExListMember& entry = table[firstEntry + i];
        entry.m_name = StringField(user, "name");
        entry.m_description = StringField(user, "description");
        entry.m_screenName = StringField(user, "screen_name");
        entry.m_profileImageUrl = StringField(user, "profile_image_url");
    }
    // The root cannot be null here, since an array was found in it.
    const JSONString* cursor = AsString(root->Find("next_cursor_str"));
    // The table entries and page.users are already filled when this verdict is returned.
    if (cursor == nullptr) {
        page.verdict = MembersPageVerdict::kNoCursor;
        return page;
    }
    page.nextCursor = Utf16ToUtf8(cursor->Text());
    page.verdict = MembersPageVerdict::kOk;
    return page;
}

}  // namespace lists
