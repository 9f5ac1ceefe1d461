// Request texts of the list requests, and reading their answers: the one
// answer check every API call makes (status line, cut headers, HTML), list
// names, member counts and member pages.
#include "core/lists/list_answers.h"
#include "core/lists/list_requests.h"
#include "core/net/api_call.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using net::ReplyKind;

// With receiveFailed set, the bytes stand for what arrived before the connection broke, even when
// they look complete.
net::Answer AnswerOf(std::string_view bytes, bool receiveFailed = false) {
    net::Answer answer = net::AnswerHolding(bytes);
    answer.receiveFailed = receiveFailed;
    return answer;
}

// The search resumes one character after each match, so overlapping matches count separately: "aa"
// occurs twice in "aaa". CR LF can't overlap itself, so line ends are counted exactly.
size_t CountOf(std::string_view text, std::string_view part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

TEST(ListRequests, EscapeNamesAndCloseTheConnection) {
    EXPECT_EQ(lists::UserListsRequest("127.0.0.1:8080", "kalvex"),
              "GET /1/kalvex/lists.json HTTP/1.1\r\nHost: 127.0.0.1:8080\r\n"
              "Connection: close\r\n\r\n");
    // Names are escaped byte by byte from their UTF-8 form, three bytes for each of the two
    // characters here, and a space becomes %20 rather than a plus.
    EXPECT_EQ(lists::ListDetailsRequest("api.example", "山田", "a b"),
              "GET /1/%E5%B1%B1%E7%94%B0/lists/a%20b.json HTTP/1.1\r\nHost: api.example\r\n"
              "Connection: close\r\n\r\n");
    // Left as they are, the ? would begin the query, the # a fragment and the % an escape.
    // Escaped, they leave `?cursor=` as the only query.
    EXPECT_EQ(lists::MembersPageRequest("api.example", "o", "x?y#z%", "-1"),
              "GET /1/o/x%3Fy%23z%25/members.json?cursor=-1 HTTP/1.1\r\nHost: api.example\r\n"
              "Connection: close\r\n\r\n");
    // A name holding CR LF (any user can name a list so) stays inside the
    // request line: the request keeps its three lines and one empty line.
    const std::string evil = "x\r\nX-Injected: 1\r\n\r\nGET /";
    for (const std::string& request :
         {lists::UserListsRequest("h", evil), lists::ListDetailsRequest("h", evil, evil),
          lists::MembersPageRequest("h", evil, evil, "5")}) {
        // The four line ends are those of the request line, Host and Connection, plus the empty
        // line. One more would mean that a name had added a line.
        EXPECT_EQ(CountOf(request, "\r\n"), 4u) << request;
        // The first empty line must be the last four characters, so nothing can follow as a second
        // request.
        EXPECT_EQ(request.find("\r\n\r\n"), request.size() - 4) << request;
        EXPECT_EQ(request.find("X-Injected: 1\r\n"), std::string::npos) << request;
    }
}

TEST(ApiReplyCheck, TellsEachFailureApart) {
    const std::string ok = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n{}";
    struct Case {
        const char* what;
        std::string bytes;
        ReplyKind kind;
    };
    // The status line has to be exactly `HTTP/1.1 200 OK`; a trailing space or another protocol
    // version is enough to refuse it. It is judged before the headers, so a 404 whose headers are
    // cut still counts as a bad status and not as an incomplete answer.
    const std::vector<Case> cases = {
        {"ok", ok, ReplyKind::kOk},
        {"404", "HTTP/1.1 404 Not Found\r\n\r\n{}", ReplyKind::kBadStatus},
        {"trailing space", "HTTP/1.1 200 OK \r\n\r\n{}", ReplyKind::kBadStatus},
        {"HTTP/1.0", "HTTP/1.0 200 OK\r\n\r\n{}", ReplyKind::kBadStatus},
        {"404 with cut headers", "HTTP/1.1 404 Not Found\r\nServer: x", ReplyKind::kBadStatus},
        {"html", "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n\r\n<p>",
         ReplyKind::kHtml},
        {"length 0 is the caller's to judge", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n",
         ReplyKind::kOk},
        {"nothing", "", ReplyKind::kIncomplete},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(net::CheckAnswer(AnswerOf(c.bytes)).kind, c.kind) << c.what;
    }
    EXPECT_EQ(net::CheckAnswer(AnswerOf("HTTP/1.1 404 Not Found\r\n\r\n")).StatusLine(),
              "HTTP/1.1 404 Not Found");
    // The reply owns the bytes its views point into, also after a move.
    net::ApiReply whole = net::CheckAnswer(AnswerOf(ok));
    const net::ApiReply moved = std::move(whole);
    EXPECT_EQ(moved.Body(), "{}");
    // The bytes are those of the good answer, but the failed receive takes precedence: they can't
    // be relied on to be the whole answer.
    EXPECT_EQ(net::CheckAnswer(AnswerOf(ok, true)).kind, ReplyKind::kReceiveFailed);
    // Cut anywhere before the end of the header block, a good answer is
    // never taken for a usable one.
    const size_t headerEnd = ok.find("\r\n\r\n") + 3;
    // The cuts start with nothing at all and run through the status line, where "HTTP/1.1 20" must
    // count as incomplete and not as a bad status. The longest one ends with the last header's CR
    // LF and lacks the empty line.
    for (size_t cut = 0; cut < headerEnd; ++cut) {
        EXPECT_EQ(net::CheckAnswer(AnswerOf(ok.substr(0, cut))).kind, ReplyKind::kIncomplete)
            << "cut after " << cut;
    }
}

TEST(ListNames, TakesNamedObjectsAndSkipsTheRest) {
    // Names come out in the order of the answer, b before a, not sorted. An object without a name,
    // a bare number, a name that is a number and an empty name are skipped without ending the
    // read.
    EXPECT_EQ(lists::ListNamesOfAnswer(
                  R"({"lists":[{"name":"b"},{"name":"a"},{"slug":"x"},5,{"name":7},{"name":""},)"
                  R"({"name":"\u65e5\u672c"},{"name":"tech news"}],"next_cursor":0})"),
              (std::vector<std::u16string>{u"b", u"a", u"日本", u"tech news"}));
    // An answer with no lists and one that can't be read give the same empty result, so a caller
    // that must tell them apart has to check the reply beforehand.
    for (const char* body : {R"({"lists":[]})", R"({"users":[{"name":"a"}]})",
                             R"({"lists":{"name":"a"}})", R"([{"name":"a"}])", "", "<html>"}) {
        EXPECT_TRUE(lists::ListNamesOfAnswer(body).empty()) << body;
    }
}

TEST(MemberCount, AcceptsOnlyASaneCount) {
    using V = lists::MemberCountVerdict;
    struct Case {
        const char* body;
        V verdict;
        uint32_t count;
    };
    // The upper bound of 100000 is itself accepted, and a fraction is cut off. The value must be
    // checked before it is narrowed to 32 bits, or 4294967341 would pass as 45. A number too large
    // for 64 bits is still a number, so it is out of range, not missing, while "45" in quotes
    // counts as missing.
    const std::vector<Case> cases = {
        {R"({"name":"x","member_count":45})", V::kOk, 45},
        {R"({"member_count":0})", V::kOk, 0},
        {R"({"member_count":100000})", V::kOk, 100000},
        {R"({"member_count":12.5})", V::kOk, 12},
        {R"({"member_count":100001})", V::kOutOfRange, 0},
        {R"({"member_count":-1})", V::kOutOfRange, 0},
        {R"({"member_count":4294967341})", V::kOutOfRange, 0},  // 2^32 + 45
        {R"({"member_count":99999999999999999999999})", V::kOutOfRange, 0},
        {R"({"member_count":"45"})", V::kMissing, 0},
        {R"({"members":45})", V::kMissing, 0},
        {R"(["member_count",45])", V::kMissing, 0},
        {"", V::kMissing, 0},
    };
    for (const Case& c : cases) {
        const lists::MemberCount read = lists::ReadMemberCount(c.body);
        EXPECT_EQ(read.verdict, c.verdict) << c.body;
        // The count is 0 for each refused answer, so the verdict is needed to tell a refusal from
        // a list without members.
        EXPECT_EQ(read.count, c.count) << c.body;
    }
}

TEST(MembersPage, FillsEntriesInOrderAndLeavesAbsentFieldsEmpty) {
    // With four entries and a start at 1, the first three users land in entries 1 to 3 and the
    // fourth has no place left.
    MemberTable table(4);
    table[0].m_name = u"kept";  // entries before firstEntry are not touched
    const lists::MembersPage page = lists::ReadMembersPage(
        R"({"users":[)"
        R"({"name":"山田","description":"","screen_name":"yamada",)"
        R"("profile_image_url":"http://icons.example/1/y_normal.png"},)"
        R"({"name":"B\u00e9","description":7,"screen_name":null},)"
        R"("not an object",)"
        R"({"name":"beyond the table"}],)"
        R"("next_cursor_str":"1300794057949944903","next_cursor":1300794057949944903})",
        table, 1);
    EXPECT_EQ(page.verdict, lists::MembersPageVerdict::kOk);
    EXPECT_EQ(page.users, 4u);  // the user beyond the table is counted, not stored
    // The cursor is taken as text and handed on digit for digit, ready to be put into the next
    // page request.
    EXPECT_EQ(page.nextCursor, "1300794057949944903");
    EXPECT_EQ(table[0].m_name, u"kept");
    EXPECT_EQ(table[1].m_name, u"山田");
    EXPECT_EQ(table[1].m_description, u"");
    EXPECT_EQ(table[1].m_screenName, u"yamada");
    EXPECT_EQ(table[1].m_profileImageUrl, u"http://icons.example/1/y_normal.png");
    EXPECT_EQ(table[2].m_name, u"Bé");
    // A number or null where text is expected reads as empty, and the user's other fields are
    // still taken.
    EXPECT_EQ(table[2].m_description, u"");
    EXPECT_EQ(table[2].m_screenName, u"");
    // The element that is not an object uses up its entry, left empty, so positions in the table
    // keep matching positions in the answer.
    EXPECT_EQ(table[3].m_name, u"");
}

TEST(MembersPage, NeedsUsersAndACursor) {
    using V = lists::MembersPageVerdict;
    MemberTable table(2);
    EXPECT_EQ(lists::ReadMembersPage(R"({"next_cursor_str":"0"})", table, 0).verdict, V::kNoUsers);
    EXPECT_EQ(lists::ReadMembersPage(R"({"users":{},"next_cursor_str":"0"})", table, 0).verdict,
              V::kNoUsers);
    // Empty text lacks both parts, and the missing users are what gets reported, so they are
    // judged before the cursor.
    EXPECT_EQ(lists::ReadMembersPage("", table, 0).verdict, V::kNoUsers);
    // The numeric next_cursor does not stand in for next_cursor_str; without the text form the
    // page is refused.
    EXPECT_EQ(lists::ReadMembersPage(R"({"users":[],"next_cursor":0})", table, 0).verdict,
              V::kNoCursor);
    // The start index equals the table size, which is fine as there is nothing to store. A page
    // without users is valid as long as it names a cursor.
    const lists::MembersPage last =
        lists::ReadMembersPage(R"({"users":[],"next_cursor_str":"0"})", table, 2);
    EXPECT_EQ(last.verdict, V::kOk);
    EXPECT_EQ(last.users, 0u);
    EXPECT_EQ(last.nextCursor, "0");
}

}  // namespace
