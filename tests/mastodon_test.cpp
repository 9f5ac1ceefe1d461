// The Mastodon service's core pieces on recorded answers of real servers
// (tests/data/mastodon): reading every answer used, the card text of
// statuses, Link paging, PKCE, requests and the rate-limit pacing.
#include "core/json/json.h"
#include "core/service/mastodon/card_text.h"
#include "core/service/last_lists.h"
#include "core/service/mastodon/link_header.h"
#include "core/service/mastodon/mastodon_answers.h"
#include "core/service/mastodon/mastodon_call.h"
#include "core/service/mastodon/mastodon_requests.h"
#include "core/service/mastodon/mastodon_service.h"
#include "core/service/mastodon/pkce.h"
#include "core/service/mastodon/rate_limit.h"

#include "core/text/utf8.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace mastodon;

// Reads in binary so the bytes, line ends included, reach the parsers as stored. A file that can't
// be opened records a failure naming it, but the function still returns, with an empty string, so
// the checks after it run and fail as well.
std::string Recorded(const std::string& name) {
    std::ifstream in(std::string(KALVEX_TEST_DATA_DIR) + "/mastodon/" + name, std::ios::binary);
    EXPECT_TRUE(in.good()) << name;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The response header lines of a recorded interaction (after the blank
// line that ends the request, from the "HTTP " status line on).
std::vector<std::string> RecordedHeaders(const std::string& name) {
    // Walks the recording line by line with a flag that turns on at the response's status line.
    // Request headers come before it and are dropped, so a request's own "Host" or "Accept" can't
    // be taken for an answer's header.
    std::istringstream in(Recorded(name));
    std::vector<std::string> lines;
    bool inResponse = false;
    for (std::string line; std::getline(in, line);) {
        // The status line switches the collecting on and is not itself collected: FindLink and
        // ReadRateLimit are given header lines.
        if (line.starts_with("HTTP ")) {
            inResponse = true;
        } else if (inResponse && !line.empty()) {
            lines.push_back(line);
        }
    }
    return lines;
}

// The views borrow the strings' bytes, so the vector must outlive whatever is made from them. That
// is why the tests hold the result of RecordedHeaders in a local first and pass Views of that
// local.
std::vector<std::string_view> Views(const std::vector<std::string>& lines) {
    return {lines.begin(), lines.end()};
}

// The recorded remote status without its content warning and with its
// filter's action "warn" made one this program does not know.
std::string Uncovered() {
    // Edits the recording as text, so both search strings must match it to the letter, down to the
    // space after the colon. With an empty spoiler text and an unknown filter action nothing
    // covers the status any more, and CardOf and ReadStatus show its body and links.
    std::string status = Recorded("15_status_cw_custom_emoji_mention_hashtag_gifv_remote.json");
    for (const auto& [from, to] :
         {std::pair<std::string, std::string>{"\"spoiler_text\": \"test post for mastodon.py stuff\"",
                                              "\"spoiler_text\": \"\""},
          {"\"filter_action\": \"warn\"", "\"filter_action\": \"blur\""}}) {
        // Just the first occurrence is replaced. If the recording changes and the text is gone,
        // the check names the missing string, and the loop still tries the other one.
        const size_t at = status.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        // std::string::replace throws std::out_of_range when given npos, which would end the test
        // with an exception instead of the message above.
        if (at != std::string::npos) {
            status.replace(at, from.size(), to);
        }
    }
    return status;
}

// Starts from the source texts and overwrites some of them, so a text not set here keeps its
// source wording. The media texts come in pairs: the first for a single attachment, the second
// with %1 for the count, so two images give "[2 images]" and one gives "[image]".
CardTexts EnglishCardTexts() {
    CardTexts english = CardTexts::Source();
    english.image = {u"[image]", u"[%1 images]"};
    english.video = {u"[video]", u"[%1 videos]"};
    english.audio = {u"[audio]", u"[%1 audio]"};
    english.attachment = {u"[attachment]", u"[%1 attachments]"};
    english.contentWarning = u"[CW]";
    english.filterWarning = u"[Filtered: %1]";
    english.poll = u"[poll]";
    english.pollEnds = u"ends %1";
    english.pollClosed = u"closed";
    return english;
}

// Parses one status object and returns the text of its card's first face, which for a status with
// a warning is the warning alone. `body` must be a JSON object and stays alive through the call,
// as the parser reads directly from its bytes.
std::u16string CardOf(const std::string& body, const CardTexts& texts = CardTexts::Source()) {
    const char* cursor = body.data();
    const JSONHash status(cursor, body.data() + body.size());
    return StatusCardText(&status, texts).text;
}

// Checks the answers of the sign-in steps in the order they are used: the registered client, the
// token, then what the error readers make of a refusal. A reader whose field is missing returns an
// empty optional, so a caller can tell a refusal from a value.
TEST(MastodonAnswersTest, SignInAnswers) {
    const auto client = ReadRegisteredClient(Recorded("01_app_registration.json"));
    ASSERT_TRUE(client);
    EXPECT_EQ(client->clientId, "dSqEHsXYueL3gn3LbghhdtDXqqa9es7Ydchk8qWmIA0");
    EXPECT_EQ(client->clientSecret, "nUUHHh1dC9RC5qGJJQsdC50Bi3GIvT91IoRQdSfrBph");
    EXPECT_EQ(ReadAccessToken(Recorded("02_token_client_credentials.json")),
              "qLFk5fQZHZfAWvjsVWMJZRH2K9coa_1JOCpbMwOlPbM");
    // A well-formed JSON answer that merely lacks the token gives none, just as the array two
    // lines on gives no client: the shape is checked as well as the syntax.
    EXPECT_FALSE(ReadAccessToken(Recorded("26_error_401_no_token.json")));
    EXPECT_FALSE(ReadRegisteredClient("{\"client_id\":\"x\"}"));
    EXPECT_FALSE(ReadRegisteredClient("[]"));
    // What the user is told names the field that is missing.
    EXPECT_EQ(MissingRegistrationField("{\"client_id\":\"x\"}"), "client_secret");
    // The id is looked for before the secret. An answer with neither, such as "[]", is therefore
    // reported as lacking "client_id".
    EXPECT_EQ(MissingRegistrationField("{\"client_secret\":\"s\"}"), "client_id");
    EXPECT_EQ(MissingRegistrationField("[]"), "client_id");

    EXPECT_EQ(ReadErrorAnswer(Recorded("26_error_401_no_token.json")).error,
              "The access token is invalid");
    EXPECT_EQ(ReadErrorAnswer(Recorded("27_error_404.json")).error, "Not Found");
    // Localised by the server: passed on as it came.
    EXPECT_EQ(ReadErrorAnswer(Recorded("31_error_401_revoked_token_localized.json")).error,
              "アクセストークンは取り消されています");
    // An OAuth refusal has a fixed code and a sentence for people. They are kept apart, so code
    // can compare `error` with "invalid_grant" while the user is shown the description.
    const ErrorAnswer grant = ReadErrorAnswer(
        "{\"error\":\"invalid_grant\",\"error_description\":\"The provided authorization grant is "
        "invalid\"}");
    EXPECT_EQ(grant.error, "invalid_grant");
    EXPECT_EQ(grant.description, "The provided authorization grant is invalid");
    // A body that is no JSON at all, such as the HTML page a proxy puts in front of a server,
    // yields an empty error instead of an exception.
    EXPECT_TRUE(ReadErrorAnswer("<html>").error.empty());
}

// Covers the two readers used for choosing a list and loading its members. Both must tell "the
// server said none", an optional holding an empty vector, from "this was no such answer", an empty
// optional.
TEST(MastodonAnswersTest, ListsAndAccounts) {
    EXPECT_EQ(ReadLists(Recorded("07_lists_index.json")),
              (std::vector<ListEntry>{{"1", u"ham burglars"}}));
    EXPECT_EQ(ReadLists(Recorded("09_lists_index_mastodon_social.json")),
              (std::vector<ListEntry>{{"85", u"testlist"}}));
    // An error object is not a list of lists. Were it read as an empty vector, a refused call
    // would look like an account without lists.
    EXPECT_FALSE(ReadLists("{\"error\":\"x\"}"));

    const auto page = ReadAccounts(Recorded("10_list_accounts_page.json"));
    // The size is tested in the same assertion because front() on an empty vector is undefined
    // behaviour.
    ASSERT_TRUE(page && page->size() == 1);
    const Account& admin = page->front();
    EXPECT_EQ(admin.id, u"117020565693913441");
    EXPECT_EQ(admin.name, u"admin");  // empty display name: the acct
    EXPECT_EQ(admin.avatarStatic, u"http://localhost:3000/avatars/original/missing.png");
    EXPECT_FALSE(admin.clockMember);
    // The counterpart of the error object above: an empty array is a valid page, so the optional
    // is set and its vector is empty.
    const auto empty = ReadAccounts(Recorded("11_list_accounts_empty.json"));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());

    // Reads a single account object and not an array, so the JSON is parsed here and handed to
    // ReadAccountObject. `remote` has to stay in scope while the parsed object is used.
    const std::string remote = Recorded("16_account_remote_html_note_fields_emoji.json");
    const char* cursor = remote.data();
    const JSONHash object(cursor, remote.data() + remote.size());
    const auto account = ReadAccountObject(&object);
    ASSERT_TRUE(account);
    // The zero-width space in the display name is kept as it came; nothing is trimmed or
    // normalised away.
    EXPECT_EQ(account->name, u"halcy\u200B :icosahedron:");  // custom emoji as its shortcode
    EXPECT_EQ(account->acct, u"halcy@icosahedron.website");
    // The note arrives as HTML and is kept as plain text, with an empty line between paragraphs.
    // The search for the clock member relies on this form.
    EXPECT_EQ(account->noteText,
              u"i am exactly like all the other guys.\n\nideal for comfortable gameplay in "
              u"relaxed locations.\n\ni work at, but do not speak for, microsoft.");
}

// A member's icon is the still avatar: GoToSocial gives an uploaded GIF in
// "avatar" and a small JPEG of it in "avatar_static", its WebP default in
// both; "avatar" stands in only where the still one is missing or empty.
TEST(MastodonAnswersTest, TheStillAvatarIsPreferred) {
    // `fields` is pasted as raw JSON into an account. The second case puts "avatar_static" first,
    // so the order of the two fields in the object must not matter; the last two give an empty and
    // a null still avatar, and both fall back to "avatar".
    const struct {
        const char* fields;
        std::u16string_view icon;
    } cases[] = {
        {R"("avatar":"https://gts.example/fileserver/01J/attachment/original/01K.gif",)"
         R"("avatar_static":"https://gts.example/fileserver/01J/attachment/small/01K.jpg")",
         u"https://gts.example/fileserver/01J/attachment/small/01K.jpg"},
        {R"("avatar_static":"https://gts.example/assets/default_avatars/GoToSocial_icon3.webp",)"
         R"("avatar":"https://gts.example/assets/default_avatars/GoToSocial_icon3.webp")",
         u"https://gts.example/assets/default_avatars/GoToSocial_icon3.webp"},
        {R"("avatar":"https://m.example/a.png")", u"https://m.example/a.png"},
        {R"("avatar":"https://m.example/a.png","avatar_static":"")", u"https://m.example/a.png"},
        {R"("avatar":"https://m.example/a.png","avatar_static":null)", u"https://m.example/a.png"},
    };
    for (const auto& c : cases) {
        // Gives a whole one-account array, so the choice of the icon is tested through
        // ReadAccounts, the reader used for a list's members.
        const std::string body =
            std::string(R"([{"id":"01HZ","acct":"a","display_name":"A",)") + c.fields + "}]";
        const auto accounts = ReadAccounts(body);
        ASSERT_TRUE(accounts && accounts->size() == 1) << c.fields;
        EXPECT_EQ(accounts->front().avatarStatic, c.icon) << c.fields;
    }
}

// Six elements, of which three can be read. The raw notes begin with "<p>", so the prefix "Clock"
// can be found only after the HTML was turned into text.
TEST(MastodonAnswersTest, TheClockMemberIsFoundByItsNoteAsText) {
    const std::string body =
        "[{\"id\":\"9\",\"account\":{\"id\":\"1\",\"acct\":\"clock\",\"display_name\":\"\","
        "\"note\":\"<p>Clock of the "
        "&quot;show&quot;</p>\"},\"content\":\"<p>Start[1700000000]</p>\"},"
        "{\"id\":\"8\",\"account\":{\"id\":\"2\",\"acct\":\"a\",\"note\":\"<p>Clockwork</p>\"},"
        "\"content\":\"x\"},"
        "{\"id\":\"7\",\"account\":{\"id\":\"3\",\"acct\":\"b\",\"note\":\"<p>The Clock</p>\"},"
        "\"content\":\"x\"},"
        "{\"id\":\"\",\"account\":{\"id\":\"3\",\"acct\":\"b\"}}, {\"id\":\"6\"}, 5]";
    const auto page = ReadStatusPage(body, CardTexts::Source());
    ASSERT_TRUE(page);
    // Counts what the server sent, skipped elements included: three statuses were read, yet the
    // count is 6. That keeps a page with unreadable entries distinct from one that is really
    // empty.
    EXPECT_EQ(page->elementCount, 6);
    ASSERT_EQ(page->statuses.size(), 3u);  // no id, no account, not an object: skipped
    EXPECT_TRUE(page->statuses[0].page.fromClockMember);
    // The clock's command sits in the status text, so it too must come out of its "<p>" as bare
    // text: "<p>Start[1700000000]</p>" gives "Start[1700000000]".
    EXPECT_EQ(page->statuses[0].page.text, u"Start[1700000000]");
    EXPECT_EQ(page->statuses[0].accountId, u"1");
    EXPECT_TRUE(page->statuses[1].page.fromClockMember);  // "Clockwork" begins with "Clock"
    // "The Clock" contains the word but does not begin with it, so the match is a prefix match and
    // not a search.
    EXPECT_FALSE(page->statuses[2].page.fromClockMember);
}

// The reader keeps the server's order, newest first, so the last status has the smallest id. It is
// 117020574694606796, the same id that the "next" link recorded with this page carries as max_id.
TEST(MastodonAnswersTest, ARecordedTimelinePageNewestFirst) {
    const auto page = ReadStatusPage(Recorded("12_list_timeline_page.json"), CardTexts::Source());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->elementCount, 7);
    ASSERT_EQ(page->statuses.size(), 7u);
    EXPECT_EQ(page->statuses.front().page.id, u"117020598436551261");
    EXPECT_EQ(page->statuses.back().page.id, u"117020574694606796");
    EXPECT_EQ(page->statuses[1].page.text, u"you can't say that on television");
    EXPECT_EQ(page->statuses[4].page.text, u"@mastodonpy_test beep beep I'm a jeep");
    EXPECT_EQ(page->statuses[0].page.authorName, u"admin");
    EXPECT_EQ(page->statuses[0].accountId, u"117020565693913441");
}

// The card text of recorded statuses; the media-only ones are written here
// (no recording holds a status with media and no text).
TEST(MastodonCardTextTest, RecordedAndMediaOnlyStatuses) {
    // Each body is read twice, with the source texts and with the English ones. The words the
    // author wrote must be the same in both, and only the markers may differ.
    CardTexts english = EnglishCardTexts();
    // In the media-only case attachments are grouped by type in order of first appearance. Image,
    // video, image, gifv, audio, unknown becomes "[2 images] [video] [GIF] [audio] [attachment]":
    // the second image joins the first one's marker, and a type the program does not know counts
    // as an attachment.
    struct Case {
        const char* name;
        std::string body;
        std::u16string source;   // with the source texts
        std::u16string english;  // with translated texts
    } cases[] = {
        // The original author's name goes to the name line (StatusCard).
        {"boost: the boosted text", Recorded("13_status_boost_wrapper.json"), u"Toot!", u"Toot!"},
        {"content warning hides the text", Recorded("14_status_cw_local.json"),
         u"[注意] Content warning", u"[CW] Content warning"},
        {"warning, emoji, mention, hashtag, gifv",
         Recorded("15_status_cw_custom_emoji_mention_hashtag_gifv_remote.json"),
         u"[フィルター: animes] [注意] test post for mastodon.py stuff",
         u"[Filtered: animes] [CW] test post for mastodon.py stuff"},
        // Written here in the shape servers send: hashtag links, a link
        // shortened by invisible and ellipsis spans.
        {"hashtags and a shortened link",
         R"({"content":"<p><a href=\"https://example.social/tags/stageNight\" class=\"mention hashtag\" rel=\"nofollow noopener noreferrer\" target=\"_blank\">#<span>stageNight</span></a> </p><p>Doors open at seven, with a <a href=\"https://example.social/tags/piano\" class=\"mention hashtag\" rel=\"nofollow noopener noreferrer\" target=\"_blank\">#<span>piano</span></a> set first</p><p><a href=\"https://tickets.example.com/show/kalvex-night-2026\" rel=\"nofollow noopener noreferrer\" target=\"_blank\"><span class=\"invisible\">https://</span><span class=\"ellipsis\">tickets.example.com/show/ka</span><span class=\"invisible\">lvex-night-2026</span></a></p>","spoiler_text":"","media_attachments":[]})",
         u"#stageNight\n\nDoors open at seven, with a #piano set first\n\n"
         u"tickets.example.com/show/ka\u2026",
         u"#stageNight\n\nDoors open at seven, with a #piano set first\n\n"
         u"tickets.example.com/show/ka\u2026"},
        {"media only",
         R"({"content":"","spoiler_text":"","media_attachments":[{"type":"image"},{"type":"video"},
            {"type":"image"},{"type":"gifv"},{"type":"audio"},{"type":"unknown"}]})",
         u"[画像 2] [動画] [GIF] [音声] [添付]", u"[2 images] [video] [GIF] [audio] [attachment]"},
        {"media with text: the text, then the marker",
         R"({"content":"<p>look</p>","media_attachments":[{"type":"image"}]})", u"look\n[画像]",
         u"look\n[image]"},
        {"boost of a media-only status",
         R"({"content":"","reblog":{"account":{"acct":"a@b"},"content":"<p></p>",
            "media_attachments":[{"type":"audio"}]}})",
         u"[音声]", u"[audio]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CardOf(c.body), c.source);
        // The translated texts are passed in as an argument, so the reader takes its words from
        // there; a marker written into the code would show up here in the source language.
        EXPECT_EQ(CardOf(c.body, english), c.english);
    }
    // Without its warnings, the recorded remote status shows its mention,
    // custom emoji and hashtag as text, and its gifv with its description.
    EXPECT_EQ(CardOf(Uncovered()),
              u"@halcy you're a doo-doo head\n\nedit: editing this to have the maximum amount of "
              u"fields filled :trans_heart: #ThisIsAHashtag\n[GIF] a furry cube breakdancing");
}

// What a card carries beside its first text: the body behind a warning,
// the details, the name line's parts and a filter's "hide", for recorded
// statuses and ones written in the shape servers send.
TEST(MastodonCardContentTest, WarningsMediaPollsBoostsRepliesEditsFilters) {
    const CardTexts texts = CardTexts::Source();
    // The parsed JSON lives only inside this lambda, while the card it returns is examined later.
    // A StatusCard must therefore hold its own text and not point into the tree.
    const auto read = [&](const std::string& body) {
        const char* cursor = body.data();
        const JSONHash status(cursor, body.data() + body.size());
        return ReadStatusCard(&status, texts);
    };
    // Expected parts of a card. In the closed poll the shares are taken from the voters, not the
    // votes: 3 of 4 voters is 75% and 2 of 4 is 50%, so the sum may pass 100%. Divided by the 5
    // votes they would be 60% and 40%. In the running poll the options' counts are null, so the
    // titles stand without shares, although a total of 3 votes is given.
    struct Case {
        const char* name;
        std::string status;
        // Empty when nothing covers the status. With both kinds present, the filter's warning
        // comes before the content warning.
        std::u16string warning;
        // The full text with its markers, filled in whether or not there is a warning. Only the
        // first media description is put here, with its white space folded: "a  bridge\nat dusk"
        // becomes "a bridge at dusk".
        std::u16string body;
        // The longer form: a line for each described attachment, or a poll with one option per
        // line and its votes in brackets. A video whose description is null gets no line, although
        // the body still counts it.
        std::u16string details;
        // The name of the boosted status's author. It falls back to the acct when there is no
        // display name, as in the last case, which expects "b".
        std::u16string boostedAuthor;
        std::u16string replyTo;
        bool edited;
        // Set when a filter has the action "hide" and its contexts include "home"; "public" alone
        // leaves the status visible. A filter on the boosted status hides the boost as well. The
        // text is still read, so the caller decides what to do with a hidden card.
        bool hidden;
    } cases[] = {
        {"local content warning", Recorded("14_status_cw_local.json"), u"[注意] Content warning",
         u"Toot!", u"", u"", u"", false, false},
        {"remote: a filter's warning, the content warning, a described gifv, edited",
         Recorded("15_status_cw_custom_emoji_mention_hashtag_gifv_remote.json"),
         u"[フィルター: animes] [注意] test post for mastodon.py stuff",
         u"@halcy you're a doo-doo head\n\nedit: editing this to have the maximum amount of "
         u"fields filled :trans_heart: #ThisIsAHashtag\n[GIF] a furry cube breakdancing",
         u"[GIF] a furry cube breakdancing", u"", u"", true, false},
        {"boost: the original author", Recorded("13_status_boost_wrapper.json"), u"", u"Toot!", u"",
         u"John Lennon", u"", false, false},
        {"images and a video: counted, the first description",
         R"({"content":"<p>trip</p>","account":{"id":"1","acct":"a"},"media_attachments":[
            {"type":"image","description":"a  bridge\nat dusk"},{"type":"video","description":null},
            {"type":"image","description":"the river"}]})",
         u"", u"trip\n[画像 2] [動画] a bridge at dusk", u"[画像] a bridge at dusk\n[画像] the river",
         u"", u"", false, false},
        {"poll not counted yet, several choices",
         R"({"content":"<p>lunch?</p>","account":{"id":"1","acct":"a"},"poll":{"expired":false,
            "expires_at":"2026-08-01T13:58:07.715Z","multiple":true,"votes_count":3,"voters_count":null,
            "options":[{"title":"soba","votes_count":null},{"title":"udon","votes_count":null}]}})",
         u"", u"lunch?\n[投票] soba / udon (2026-08-01 13:58 締め切り)",
         u"[投票]\nsoba\nudon\n2026-08-01 13:58 締め切り", u"", u"", false, false},
        {"closed poll of several choices: shares by voter",
         R"({"content":"","account":{"id":"1","acct":"a"},"poll":{"expired":true,"multiple":true,
            "votes_count":5,"voters_count":4,"options":[{"title":"a","votes_count":3},
            {"title":"b","votes_count":2}]}})",
         u"", u"[投票] a 75% / b 50% (締め切り済み)", u"[投票]\na 75% (3)\nb 50% (2)\n締め切り済み", u"",
         u"", false, false},
        {"reply to another account",
         R"({"content":"<p>yes</p>","account":{"id":"1","acct":"a"},"in_reply_to_account_id":"9",
            "mentions":[{"id":"8","acct":"x"},{"id":"9","acct":"bob@far.example"}]})",
         u"", u"yes", u"", u"", u"bob@far.example", false, false},
        {"reply in one's own thread",
         R"({"content":"<p>2/2</p>","account":{"id":"1","acct":"a"},"in_reply_to_account_id":"1"})",
         u"", u"2/2", u"", u"", u"a", false, false},
        {"a filter hides it for home",
         R"({"content":"<p>x</p>","account":{"id":"1","acct":"a"},"filtered":[{"filter":{
            "title":"spoilers","context":["home","public"],"filter_action":"hide"}}]})",
         u"", u"x", u"", u"", u"", false, true},
        {"a filter of another context leaves it",
         R"({"content":"<p>x</p>","account":{"id":"1","acct":"a"},"filtered":[{"filter":{
            "title":"spoilers","context":["public"],"filter_action":"hide"}}]})",
         u"", u"x", u"", u"", u"", false, false},
        {"a filter hides the boosted status",
         R"({"content":"","account":{"id":"1","acct":"a"},"reblog":{"content":"<p>x</p>",
            "account":{"id":"2","acct":"b"},"filtered":[{"filter":{"title":"t","context":["home"],
            "filter_action":"hide"}}]}})",
         u"", u"x", u"", u"b", u"", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const StatusCard card = read(c.status);
        EXPECT_EQ(card.content.warning, c.warning);
        EXPECT_EQ(card.content.body, c.body);
        EXPECT_EQ(card.content.details, c.details);
        EXPECT_EQ(card.content.boostedAuthor, c.boostedAuthor);
        EXPECT_EQ(card.content.replyTo, c.replyTo);
        EXPECT_EQ(card.content.edited, c.edited);
        EXPECT_EQ(card.hidden, c.hidden);
    }
    // The recorded list page's poll, counted: its shares and its end.
    const auto page = ReadStatusPage(Recorded("12_list_timeline_page.json"), texts);
    ASSERT_TRUE(page);
    // Looked up by id, so the check does not depend on where the poll stands in the page.
    const auto poll = std::find_if(page->statuses.begin(), page->statuses.end(),
                                   [](const Status& s) { return s.page.id == u"117020582721532745"; });
    // The iterator is dereferenced below, so a missing poll has to end the test here.
    ASSERT_NE(poll, page->statuses.end());
    EXPECT_TRUE(poll->page.text.ends_with(
        u"\n[投票] four twenty 0% / sixty-nine 100% (2026-08-01 13:58 締め切り)"))
        << Utf16ToUtf8(poll->page.text);
    // Whole seconds since the Unix epoch; the .719 is cut off, not rounded up.
    EXPECT_EQ(poll->page.content.createdAt, 1785592387);  // 2026-08-01T13:53:07.719Z

    // A page whose statuses a filter hides is an empty page, not a fault.
    const auto filtered = ReadStatusPage(
        R"([{"id":"5","content":"<p>x</p>","account":{"id":"1","acct":"a"},"filtered":[{"filter":{
            "title":"t","context":["home"],"filter_action":"hide"}}]}])",
        texts);
    ASSERT_TRUE(filtered);
    // A hidden status still counts as an element the server sent, so the caller can see that the
    // page had content even though no status is left to show.
    EXPECT_EQ(filtered->elementCount, 1);
    EXPECT_TRUE(filtered->statuses.empty());
}

// A real GoToSocial's list page: what each card carries.
TEST(MastodonCardContentTest, RealGoToSocialPage) {
    // The same reading as above, on the page of another server program that speaks the Mastodon
    // API. Its ids contain letters, so ids have to be handled as text and not as numbers.
    const auto page = ReadStatusPage(Recorded("40_gts_list_timeline_content.json"), CardTexts::Source());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->elementCount, 14);
    // Returns a pointer into `page`, which is const and lives to the end of the test, so the
    // pointer stays good. A missing id records a failure and gives nullptr, leaving the caller to
    // decide whether to go on.
    const auto find = [&](std::u16string_view id) -> const Status* {
        for (const Status& status : page->statuses) {
            if (status.page.id == id) {
                return &status;
            }
        }
        ADD_FAILURE() << "no status " << Utf16ToUtf8(id);
        return nullptr;
    };
    struct Case {
        const char16_t* id;
        // For the two warned statuses this is the warning alone. In the poll, 1 and 2 of 3 votes
        // are shown as 33% and 67%, so shares are rounded to the nearest whole percent.
        std::u16string text;  // the card's first face
        std::u16string details;
        std::u16string boostedAuthor;
        std::u16string replyTo;
        bool edited;
    } cases[] = {
        {u"01MBG22Q8N68TPEE2RGERKY1RB", u"[フィルター: Kalvex warn filter]", u"", u"", u"", false},
        {u"01MBG22Q8J73MBJ9YV493K1R8P", u"After the edit 編集後", u"", u"", u"", true},
        {u"01MBG22Q87QA1HTFZC3AV0T60A",
         u"お昼は何にする？ Lunch?\n[投票] そば soba 33% / うどん udon 67% / ラーメン ramen 0% "
         u"(2027-01-05 09:56 締め切り)",
         u"[投票]\nそば soba 33% (1)\nうどん udon 67% (2)\nラーメン ramen 0% (0)\n"
         u"2027-01-05 09:56 締め切り",
         u"", u"", false},
        {u"01MBG22Q8423TBKX5D5PDYDVK7", u"Two squares 四角\n[画像 2] A red square on white",
         u"[画像] A red square on white\n[画像] A blue square", u"", u"", false},
        {u"01MBG2277HVT8EMM2SCNX98GZX", u"@alice Me, please! 紅茶がいいな", u"", u"", u"alice", false},
        {u"01MBG2277B9E5TZ4T9Z46ACZ7V", u"訪問者の投稿です。A visitor's status, boosted in.", u"",
         u"Visitor 🚪", u"", false},
        {u"01MBG2276YBZAVCWD8NZSH9WXP", u"[注意] ネタバレ注意 spoiler", u"", u"", u"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf16ToUtf8(c.id));
        const Status* status = find(c.id);
        // The lookup has already recorded the failure; going on to the next case lets one run
        // report all the statuses that are wrong.
        if (status == nullptr) {
            continue;
        }
        EXPECT_EQ(status->page.text, c.text);
        EXPECT_EQ(status->page.content.details, c.details);
        EXPECT_EQ(status->page.content.boostedAuthor, c.boostedAuthor);
        EXPECT_EQ(status->page.content.replyTo, c.replyTo);
        EXPECT_EQ(status->page.content.edited, c.edited);
    }
    // The warned ones keep the body behind the warning; the others keep
    // theirs as the card's text only.
    const Status* dave = find(u"01MBG2276YBZAVCWD8NZSH9WXP");
    ASSERT_NE(dave, nullptr);
    // The first face of this status shows the warning only, so the body has to be kept in
    // `content` or there would be nothing to reveal. The next status is the same for a filter's
    // warning.
    EXPECT_EQ(dave->page.content.body, u"The butler did it. 犯人は執事。");
    const Status* frank = find(u"01MBG22Q8N68TPEE2RGERKY1RB");
    ASSERT_NE(frank, nullptr);
    EXPECT_EQ(frank->page.content.body, u"This one has kalvexwarnword in it");
    // Differs from ReadStatusCard, which fills the body of an uncovered status too. In a page's
    // status an empty body therefore means that the whole text is already in `page.text`.
    EXPECT_TRUE(find(u"01MBG2277FSBTSNMNXFV2XQZZM")->page.content.body.empty());
    // Its reply names the account answered; the mention is a link of the text.
    const Status* reply = find(u"01MBG2277HVT8EMM2SCNX98GZX");
    ASSERT_NE(reply, nullptr);
    ASSERT_EQ(reply->page.links.textLinks.size(), 1U);
    // Offsets count UTF-16 units in the card's text, and the end is one past the last unit:
    // "@alice" is 0 to 6.
    EXPECT_EQ(reply->page.links.textLinks[0].start, 0);
    EXPECT_EQ(reply->page.links.textLinks[0].end, 6);
    EXPECT_EQ(reply->page.content.createdAt, 1799056596);  // 2027-01-04T09:56:36.209Z
}

// The face of a warned card and the links behind it: the body's links move
// behind the warning and its line break; hidden, the card has none.
TEST(MastodonCardContentTest, RevealedFaceKeepsTheBodysLinks) {
    // `content` is a copy that is not const, so the test can switch `revealed` on and off and ask
    // FaceOf again, as a card does when its warning is opened and closed.
    const std::string body = Recorded("15_status_cw_custom_emoji_mention_hashtag_gifv_remote.json");
    const char* cursor = body.data();
    const JSONHash status(cursor, body.data() + body.size());
    CardContent content = ReadStatusCard(&status, CardTexts::Source()).content;
    // These offsets count from the start of the body, not of the face, so they can't be used on
    // the shown text until FaceOf has moved them.
    ASSERT_EQ(content.bodyLinks.size(), 2U);
    EXPECT_TRUE(FaceOf(content).links.empty());
    content.revealed = true;
    const CardFace face = FaceOf(content);
    // The warning stays on top when the body is revealed. It has 52 units here, and with the line
    // break the body begins at 53, so the link of "@halcy", 0 to 6 in the body, must become 53 to
    // 59 in the face.
    EXPECT_EQ(face.text, content.warning + u"\n" + content.body);
    ASSERT_EQ(face.links.size(), 2U);
    for (const TextLink& link : face.links) {
        // Cuts the shown text at the moved offsets. A shift that forgot the line break would start
        // one unit early and give neither of the two expected strings.
        const std::u16string shown = face.text.substr(static_cast<size_t>(link.start),
                                                      static_cast<size_t>(link.end - link.start));
        EXPECT_TRUE(shown == u"@halcy" || shown == u"#ThisIsAHashtag") << Utf16ToUtf8(shown);
    }
    // The details come with the body only.
    EXPECT_EQ(WholeCardText(face.text, content),
              face.text + u"\n[GIF] a furry cube breakdancing");
    // Hidden again, even the whole text is the warning alone: the media description must not tell
    // what the warning covers.
    content.revealed = false;
    EXPECT_EQ(WholeCardText(FaceOf(content).text, content), content.warning);
}

// The text each link of a status's card shows, with its kind and address.
std::vector<std::tuple<std::u16string, LinkKind, std::u16string>> LinksShown(
    const PageStatus& status) {
    // Cuts each link's text out of the card by its offsets, so comparing the result checks start,
    // end, kind, address and order at once. The offsets are signed and the end is exclusive, hence
    // the casts and the subtraction.
    std::vector<std::tuple<std::u16string, LinkKind, std::u16string>> shown;
    for (const TextLink& link : status.links.textLinks) {
        shown.emplace_back(status.text.substr(static_cast<size_t>(link.start),
                                              static_cast<size_t>(link.end - link.start)),
                           link.kind, link.href);
    }
    return shown;
}

// Where the cards of recorded statuses lead: the status's page, the card
// author's profile and the links of the text shown.
TEST(MastodonCardLinksTest, RecordedStatusesLeadToTheirPagesProfilesAndLinks) {
    const CardTexts texts = CardTexts::Source();
    // A boost: the boosted status's page and its author's profile (the
    // name the card shows first).
    const auto boost = ReadStatus(Recorded("13_status_boost_wrapper.json"), texts);
    ASSERT_TRUE(boost);
    EXPECT_EQ(boost->page.links.statusUrl,
              u"http://localhost:3000/@mastodonpy_test/117020586019094258");
    EXPECT_EQ(boost->page.links.authorUrl, u"http://localhost:3000/@mastodonpy_test");
    using Shown = std::tuple<std::u16string, LinkKind, std::u16string>;
    // The boosted text is a plain "Toot!". The boosted author's profile goes into `authorUrl` and
    // must not appear as a link of the text.
    EXPECT_TRUE(LinksShown(boost->page).empty());

    // A content warning hides the text and its links, not the page.
    std::string remote = Recorded("15_status_cw_custom_emoji_mention_hashtag_gifv_remote.json");
    const auto covered = ReadStatus(remote, texts);
    ASSERT_TRUE(covered);
    EXPECT_EQ(covered->page.links.statusUrl, u"https://icosahedron.website/@halcy/110446222386355655");
    EXPECT_EQ(covered->page.links.authorUrl, u"https://icosahedron.website/@halcy");
    // Text links are offsets into the shown text. While the warning is shown, offsets of the body
    // would point at the wrong words, so there are none.
    EXPECT_TRUE(covered->page.links.textLinks.empty());
    const auto uncovered = ReadStatus(Uncovered(), texts);
    ASSERT_TRUE(uncovered);
    // The links come in the order of the text, the mention before the hashtag. The custom emoji
    // between them, ":trans_heart:", is text and gives no link.
    EXPECT_EQ(LinksShown(uncovered->page),
              (std::vector<Shown>{
                  {u"@halcy", LinkKind::kMention, u"https://icosahedron.website/@halcy"},
                  {u"#ThisIsAHashtag", LinkKind::kHashtag,
                   u"https://icosahedron.website/tags/ThisIsAHashtag"}}));

    // No "url": the "uri"; addresses that are no web addresses are none.
    const auto uriOnly = ReadStatus(
        R"({"id":"1","url":null,"uri":"https://a.example/statuses/1","content":"<p>x</p>",
            "account":{"id":"7","acct":"a","url":"file:///home/a"}})",
        texts);
    ASSERT_TRUE(uriOnly);
    EXPECT_EQ(uriOnly->page.links.statusUrl, u"https://a.example/statuses/1");
    // A "file:" address gives an empty profile link but does not spoil the status: its page
    // address, taken from "uri", is still there.
    EXPECT_EQ(uriOnly->page.links.authorUrl, u"");
    const auto scripted = ReadStatus(
        R"json({"id":"1","url":"javascript:alert(1)","uri":"tag:a.example,2026:1",
            "content":"<p><a href=\"javascript:alert(1)\">click</a></p>",
            "account":{"id":"7","acct":"a","url":"https://a.example/@a"}})json",
        texts);
    ASSERT_TRUE(scripted);
    // The link is dropped but its words stay, so the reader of the card still sees what was
    // written.
    EXPECT_EQ(scripted->page.text, u"click");
    // Neither address is usable: "url" has the scheme "javascript" and the fallback "uri" is a
    // "tag:" name. The result is empty instead of something a browser should not be given.
    EXPECT_EQ(scripted->page.links.statusUrl, u"");
    EXPECT_EQ(scripted->page.links.authorUrl, u"https://a.example/@a");
    EXPECT_TRUE(scripted->page.links.textLinks.empty());
}

// Two steps make up paging: FindLink picks an address out of the Link header, then
// SameServerTarget turns it into a request target if it belongs to the server in use.
TEST(LinkHeaderTest, FindsTheNextPageOnTheSameServerOnly) {
    const auto members = RecordedHeaders("10_list_accounts_page.http.txt");
    EXPECT_FALSE(FindLink(Views(members), "next"));  // one member: only "prev"
    EXPECT_EQ(FindLink(Views(members), "prev"),
              "http://localhost:3000/api/v1/lists/3/accounts?since_id=117020565693913441");
    const auto timeline = RecordedHeaders("12_list_timeline_page.http.txt");
    EXPECT_EQ(FindLink(Views(timeline), "next"),
              "http://localhost:3000/api/v1/timelines/list/6?max_id=117020574694606796");

    // The comma in "<a?x=1,2>" lies inside the angle brackets and does not end the entry. A quoted
    // rel may hold several names, and "next" is found as the second one.
    EXPECT_EQ(FindLinkInValue(R"(<a?x=1,2>; rel="prev next", <b>; rel=last)", "next"), "a?x=1,2");
    // The first entry has ", rel=next" inside its quoted title, which must be read neither as a
    // new entry nor as a parameter. The second one matches because parameter names and rel values
    // ignore case.
    EXPECT_EQ(FindLinkInValue(R"(<a>; title="x, rel=next"; rel="prev", <b>; REL=Next)", "next"),
              "b");
    // An entry whose "<" is never closed has no address, so it counts as no link, as does an empty
    // header.
    EXPECT_FALSE(FindLinkInValue("<a; rel=next", "next"));
    EXPECT_FALSE(FindLinkInValue("", "next"));

    const std::string api = "http://localhost:3000";
    // Host names ignore case, so the shouted form is the same server. Path and query come back
    // without scheme and host, the form GetRequest takes next to the server's address.
    EXPECT_EQ(SameServerTarget(api, "http://LOCALHOST:3000/api/v1/lists/3/accounts?max_id=5"),
              "/api/v1/lists/3/accounts?max_id=5");
    // A missing port equals the scheme's default, 443 for https.
    EXPECT_EQ(SameServerTarget("https://m.example", "https://m.example:443/a"), "/a");
    // In order: another host, another scheme, another port, a space, a line break, a relative
    // address and one without a path. The target is written into the request line, where a space
    // would end it early and a line break would start a header of its own.
    for (const char* elsewhere :
         {"http://evil:3000/a", "https://localhost:3000/a", "http://localhost:3001/a",
          "http://localhost:3000/a b", "http://localhost:3000/a\r\nX: y", "/relative",
          "http://localhost:3000"}) {
        EXPECT_FALSE(SameServerTarget(api, elsewhere)) << elsewhere;
    }
}

TEST(PkceTest, TheRfc7636VectorAndFreshVerifiers) {
    EXPECT_EQ(CodeChallengeS256("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
              "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
    // The bytes are chosen to reach the two characters that differ from plain Base64. Their 24
    // bits split into 62, 63, 60 and 62, which is "-_8-" here and would be "+/8+" there.
    const uint8_t bytes[] = {0xfb, 0xff, 0x3e};
    EXPECT_EQ(Base64Url(bytes, 3), "-_8-");
    // One byte gives two characters and no "=" padding: 0xfb splits into 62 and, filled up with
    // zero bits, 48, which is "w".
    EXPECT_EQ(Base64Url(bytes, 1), "-w");
    const auto first = RandomUrlText(32);
    const auto second = RandomUrlText(32);
    ASSERT_TRUE(first && second);
    // 32 bytes are 256 bits, and at 6 bits a character that takes 43 characters without padding,
    // the shortest verifier PKCE allows.
    EXPECT_EQ(first->size(), 43u);
    // Two equal draws of 256 random bits are not to be expected, so equality would mean the source
    // repeats itself.
    EXPECT_NE(*first, *second);
}

TEST(MastodonRequestsTest, WhatIsSent) {
    const std::string api = "https://social.example";
    // Values are percent-encoded one by one: the space becomes %20, "/" becomes %2F and the colons
    // of the redirect address %3A. Left raw, a value could break the address or add a parameter.
    EXPECT_EQ(AuthorizeAddress(api, "id 1", "st/ate", "chal"),
              "https://social.example/oauth/authorize?response_type=code&client_id=id%201"
              "&redirect_uri=urn%3Aietf%3Awg%3Aoauth%3A2.0%3Aoob&scope=read&state=st%2Fate"
              "&code_challenge=chal&code_challenge_method=S256");
    const std::string app = RegisterAppRequest("http://127.0.0.1:8080");
    // A port that is not the scheme's default must be in the Host header; the https address
    // further down is sent without one.
    EXPECT_TRUE(app.starts_with("POST /api/v1/apps HTTP/1.1\r\nHost: 127.0.0.1:8080\r\n"));
    EXPECT_TRUE(app.ends_with(
        "Content-Length: 80\r\n\r\n"
        "client_name=Kalvex&redirect_uris=urn%3Aietf%3Awg%3Aoauth%3A2.0%3Aoob&scopes=read"));
    // The code is what the user typed, so it may hold a space; it is sent as "co%20de". The
    // redirect address must be the one used for registering and authorizing, and the verifier the
    // one behind the challenge, or the server refuses the exchange.
    const std::string token = CodeTokenRequest(api, "c", "s", "co de", "v");
    EXPECT_TRUE(
        token.ends_with("grant_type=authorization_code&code=co%20de&client_id=c"
                        "&client_secret=s&redirect_uri=urn%3Aietf%3Awg%3Aoauth%3A2.0%3Aoob"
                        "&code_verifier=v"));
    // Carries the client's id and secret but no code and no verifier: it asks whether the server
    // still accepts the client, without the user taking part.
    EXPECT_TRUE(
        ClientCheckRequest(api, "c", "s")
            .ends_with("grant_type=client_credentials&client_id=c&client_secret=s&scope=read"));
    // The token travels in the Authorization header, not in the address. "Connection: close" lets
    // the end of the connection mark the end of the answer.
    EXPECT_EQ(GetRequest(api, ListsTarget(), "tok"),
              "GET /api/v1/lists HTTP/1.1\r\nHost: social.example\r\nConnection: close\r\n"
              "Accept: application/json\r\nUser-Agent: Kalvex/" KALVEX_TEST_VERSION
              "\r\nAuthorization: Bearer tok\r\n\r\n");
    // Every request says who sends it: some servers refuse any request without.
    for (const std::string& request : {app, token, ClientCheckRequest(api, "c", "s")}) {
        // The search includes the line breaks on both sides, so it matches a complete header line
        // and not the same words inside a body or another value.
        EXPECT_NE(request.find("\r\nUser-Agent: Kalvex/" KALVEX_TEST_VERSION "\r\n"),
                  std::string::npos)
            << request;
    }
    EXPECT_EQ(ListAccountsTarget("7"), "/api/v1/lists/7/accounts?limit=80");
    // An empty max_id or min_id means no bound, and the parameter is left out instead of being
    // sent without a value.
    EXPECT_EQ(ListTimelineTarget("7", "", ""), "/api/v1/timelines/list/7?limit=40");
    EXPECT_EQ(ListTimelineTarget("7", "10", ""), "/api/v1/timelines/list/7?limit=40&max_id=10");
    // Ids are text from the server and are encoded too: a raw "/" would add a step to the path,
    // and a raw "?" has its own meaning in an address.
    EXPECT_EQ(ListTimelineTarget("a/b", "", "0X?"),
              "/api/v1/timelines/list/a%2Fb?limit=40&min_id=0X%3F");
}

TEST(MastodonRequestsTest, StatusCodesAndListChoice) {
    // The code must be exactly three digits, followed by a space or the end of the line, after
    // "HTTP/" and a version. "4011" is thus not read as 401, and 0 stands for a line that is no
    // status line.
    EXPECT_EQ(StatusCode("HTTP/1.1 401 Unauthorized"), 401);
    EXPECT_EQ(StatusCode("HTTP/1.1 429"), 429);
    EXPECT_EQ(StatusCode("HTTP/1.1 4011 x"), 0);
    EXPECT_EQ(StatusCode("junk 200 OK"), 0);
    EXPECT_EQ(StatusCode(""), 0);

    // The fourth list has the second one's id as its title, so asking for "2" could mean either of
    // them.
    const std::vector<service::ServiceList> lists{
        {"1", u"news"}, {"2", u"friends"}, {"3", u"news"}, {"4", u"2"}};
    EXPECT_EQ(MatchLists(lists, u"friends"),
              (std::vector<service::ServiceList>{{"2", u"friends"}}));
    EXPECT_EQ(MatchLists(lists, u"news").size(), 2u);  // refused by the caller, ids listed
    // A matching id goes before a matching title: the answer is "friends" alone and not the list
    // named "2". Otherwise a list could not be chosen by its id once another one bore that id as
    // its title.
    EXPECT_EQ(MatchLists(lists, u"2"), (std::vector<service::ServiceList>{{"2", u"friends"}}));
    EXPECT_TRUE(MatchLists(lists, u"nothing").empty());
    // Addresses hold characters such as "/" that a file name can't have, so the cache uses a
    // 32-character name made from the address. Different addresses must give different names, or
    // one account would show another's icon.
    EXPECT_EQ(IconCacheName(u"http://a/x.png").size(), 32u);
    EXPECT_NE(IconCacheName(u"http://a/x.png"), IconCacheName(u"http://a/y.png"));
}

TEST(RateLimitTest, HeadersAndIsoTimes) {
    // The views in the next line point into this vector, so it has to be a local that outlives
    // them.
    const auto headers = RecordedHeaders("12_list_timeline_page.http.txt");
    const RateLimit read = ReadRateLimit(Views(headers));
    EXPECT_EQ(read.limit, 300);
    EXPECT_EQ(read.remaining, 299);
    // 2026-08-01T14:00:00.629813Z
    EXPECT_EQ(read.resetUnixMs, int64_t{1785592800} * 1000 + 629);

    EXPECT_EQ(ParseIsoTimeMs("1970-01-01T00:00:00Z"), 0);
    // Midnight at +09:00 is 15:00 UTC of the day before, so the offset is subtracted. That day is
    // the 29th of February 2000, a leap day. The fraction ".5" is half a second, 500 ms, not 5 ms.
    EXPECT_EQ(ParseIsoTimeMs("2000-03-01T00:00:00.5+09:00"),
              int64_t{951868800 - 9 * 3600} * 1000 + 500);
    // Digits beyond the millisecond are cut off, not rounded: .999999 stays at 999 and does not
    // run over into March. A lower-case "z" is accepted.
    EXPECT_EQ(ParseIsoTimeMs("2024-02-29T23:59:59.999999z"), int64_t{1709251199} * 1000 + 999);
    // Rejected are an empty text, a date alone, a time without a zone, a 13th month, text after
    // the zone, a point without digits and a bare number. A time without a zone could be hours
    // off, so it is not guessed.
    for (const char* bad : {"", "2024-02-29", "2024-02-29T23:59:59", "2024-13-01T00:00:00Z",
                            "2024-02-29T23:59:59Zjunk", "2024-02-29T23:59:59.Z", "1785592800"}) {
        EXPECT_FALSE(ParseIsoTimeMs(bad)) << bad;
    }
}

// The delay is the largest of the planned one, the minimum gap and the time to the reset shared
// among the requests left, and is then held to the longest delay.
TEST(RateLimitTest, PollsArePacedWithinTheBudget) {
    // A made-up clock in milliseconds; passing the time in keeps the results exact.
    const int64_t now = 1000000;
    const uint32_t longest = 3600000;
    struct Case {
        const char* name;
        uint32_t planned;
        // Limit, requests left, and the reset as an absolute time. With {} nothing is known of the
        // budget and only the minimum gap applies.
        RateLimit limit;
        // With 10 left and 300000 ms to go, 300000 / 10 = 30000. With 200 left and 60000 ms it is
        // 300, below the minimum gap, which wins. With none left there is nothing to divide by,
        // and the whole time to the reset is waited.
        uint32_t paced;
    } cases[] = {
        {"never sooner than 3 s", 152, {}, kMinPollGapMs},
        {"a slower pace stays", 20000, {300, 10, now + 60000}, 20000},
        {"plenty left", 0, {300, 200, now + 60000}, kMinPollGapMs},
        {"few left: spread to the reset", 0, {300, 10, now + 300000}, 30000},
        {"none left: until the reset", 0, {300, 0, now + 120000}, 120000},
        {"a reset in the past", 0, {300, 0, now - 5000}, kMinPollGapMs},
        {"never beyond the longest delay", 0, {300, 0, now + int64_t{10} * longest}, longest},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PacedPollDelayMs(c.planned, c.limit, now, longest), c.paced);
    }
    // The wait after a refusal runs to the reset. When the reset is already due, the minimum gap
    // still applies, so the program does not ask again at once.
    EXPECT_EQ(RateLimitedWaitMs({300, 0, now + 42000}, now, longest), 42000u);
    EXPECT_EQ(RateLimitedWaitMs({300, 0, now}, now, longest), kMinPollGapMs);
    // Refused without knowing the reset, it waits ten gaps: longer than for a reset that has just
    // come, since nothing says that the budget is back.
    EXPECT_EQ(RateLimitedWaitMs({}, now, longest), kMinPollGapMs * 10);
}

TEST(LastListsFile, EachInstanceKeepsItsOwnLine) {
    using service::InstanceKey;
    // The key is the service's word and the address in one normal form: host in lower case, the
    // port written out. Different spellings of the same server thus find the same line.
    EXPECT_EQ(InstanceKey(service::ServiceKind::kMastodon, "https://Social.Example"),
              "mastodon https://social.example:443");
    // The trailing slash is dropped, or the same server would have two keys.
    EXPECT_EQ(InstanceKey(service::ServiceKind::kMastodon, "http://127.0.0.1:8080/"),
              "mastodon http://127.0.0.1:8080");
    EXPECT_EQ(InstanceKey(service::ServiceKind::kMastodon, "[::1]:9"), "mastodon http://[::1]:9");
    // The service is part of the key: list ids of one service mean nothing to the other, even at
    // the same address.
    EXPECT_NE(InstanceKey(service::ServiceKind::kVersion1, "h:1"),
              InstanceKey(service::ServiceKind::kMastodon, "h:1"));
    // The folder name leaves out the scheme and turns ":" into "_". For "[::1]:9" the brackets go
    // as well: "::1" gives "__1" and ":9" gives "_9".
    EXPECT_EQ(service::InstanceFolderName("https://Social.Example"), "social.example_443");
    EXPECT_EQ(service::InstanceFolderName("[::1]:9"), "__1_9");

    // WithLastList returns the new contents of the file and leaves its argument as it is. The
    // second write for "a" replaces the id in place, so there is one line for a key and the order
    // of the lines stays.
    std::string file = service::WithLastList("", "a", "1");
    file = service::WithLastList(file, "b", "2");
    file = service::WithLastList(file, "a", "3");
    EXPECT_EQ(file, "a\t3\nb\t2\n");
    EXPECT_EQ(service::LastListOf(file, "a"), "3");
    EXPECT_EQ(service::LastListOf(file, "c"), std::nullopt);
    // Lines that are not "key<TAB>id" are skipped and dropped on the next write;
    // a CR before the line end is not part of the id.
    EXPECT_EQ(service::LastListOf("junk\nb\t7\r\n\tx\n", "b"), "7");
    // The rewrite also normalises the lines it keeps: the CR after "7" is gone, and the new key is
    // added at the end.
    EXPECT_EQ(service::WithLastList("junk\nb\t7\r\n", "c", "8"), "b\t7\nc\t8\n");
    // An id that would break the file's lines is refused.
    EXPECT_EQ(service::WithLastList(file, "a", "4\nb\t9"), file);

    // The title rides along when it fits on the line; other lines keep theirs.
    file = service::WithLastList(file, "b", "5", "Stage 🎤");
    EXPECT_EQ(file, "a\t3\nb\t5\tStage 🎤\n");
    file = service::WithLastList(file, "a", "6", "two\tparts");
    // The tab separates the fields, so "two\tparts" would make a line of four fields, which the
    // reader skips, and the id would be lost along with the title.
    EXPECT_EQ(file, "a\t6\nb\t5\tStage 🎤\n") << "a title with a tab is left out";
    const std::optional<service::LastList> b = service::LastListEntryOf(file, "b");
    ASSERT_TRUE(b.has_value());
    EXPECT_EQ(b->id, "5");
    EXPECT_EQ(b->title, "Stage 🎤");
    // Reading just the id must stop at the second tab, or the title would become part of the id.
    EXPECT_EQ(service::LastListOf(file, "b"), "5");
    // Neither line counts, though both begin with the right key: the first has an empty id, and
    // the second a field too many. The answer is nothing, not a guess from a damaged line.
    EXPECT_EQ(service::LastListEntryOf("b\t\tx\nb\t1\tt\tu\n", "b"), std::nullopt)
        << "an empty id or a fourth field is no line";
}

}  // namespace
