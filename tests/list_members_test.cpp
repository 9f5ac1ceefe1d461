// Choosing a list and reading its members from the bundled API server: the
// data folders, the requests with their escaped names, paging, and every
// way the answers can fail.
#include "core/lists/read_list_members.h"
#include "core/text/utf8.h"
#include "demo_server.h"
#include "lists/choose_list.h"
#include "lists/dlg_select_list.h"
#include "support/modal_driver.h"
#include "support/recording_ui_services.h"

#include <QComboBox>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <utility>

namespace {

// Put unescaped into a request line, this name would end the line and make the rest a header
// called X-Injected, which a test below looks for in what the server received.
constexpr char kCrLfList[] = "Line\r\nX-Injected: 1";

// Without a Content-Length the end of the connection marks the end of the body, so `body` may be
// any text and no length has to be kept in step with it.
std::string JsonAnswer(std::string_view body) {
    return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n" +
           std::string(body);
}

// The bundled scenario plus lists whose names need escaping.
demo::Scenario TestScenario() {
    // Starts from the default scenario and appends to it, so the lists the other tests rely on are
    // still there. The slugs of the two new lists differ from their names, while the tests ask for
    // them by name.
    demo::Scenario scenario = demo::DefaultScenario();
    demo::ScenarioList spaced;
    spaced.owner = "山田 太郎";
    spaced.name = "仕事 仲間";
    spaced.slug = "shigoto";
    spaced.members = {1, 2, 3};
    spaced.idStr = "9001";
    scenario.lists.push_back(spaced);
    demo::ScenarioList broken;
    broken.owner = "kalvex";
    broken.name = kCrLfList;
    broken.slug = "line";
    broken.members = {4, 5};
    broken.idStr = "9002";
    scenario.lists.push_back(broken);
    return scenario;
}

// The "next_cursor_str" the server gives for the page at `cursor`.
std::string NextCursor(const std::string& host, const std::string& cursor) {
    // Asks the server directly instead of through the code under test, so the expected cursors
    // come from an independent source. Each call is itself recorded by the server, so a test has
    // to copy its request log before calling this.
    const std::string request = "GET /1/kalvex/demo-stage/members.json?cursor=" + cursor +
                                " HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n\r\n";
    const net::Answer answer = net::Exchange(host, request);
    // A view into `answer`, which lives until the function returns; the result is therefore built
    // as a string of its own.
    const std::string_view bytes = answer.Bytes();
    const std::string_view key = "\"next_cursor_str\":\"";
    const size_t at = bytes.find(key);
    if (at == std::string_view::npos) {
        return {};
    }
    const size_t begin = at + key.size();
    // Takes the text between the quote that ends the key and the next quote. An answer without the
    // key has already returned an empty string, which callers check before using the cursor.
    return std::string(bytes.substr(begin, bytes.find('"', begin) - begin));
}

// The list command's two halves as the frame and the player run them: the
// selection, then the members read with its message shown. The outputs
// change only when the list was read.
int LoadListMembers(const platform::Settings& settings, UiServices& ui,
                    const DataFolderNames& folderNames, std::string& ownerUtf8,
                    std::string& listUtf8, uint32_t& memberCount, MemberTable& table) {
    // The choice goes into locals first, so any early return below leaves the caller's variables
    // as they were.
    std::string owner;
    std::string list;
    const int chosen = ChooseList(settings, folderNames, owner, list, ui);
    if (chosen != kListLoaded) {
        return chosen;
    }
    ListMembersRead read = ReadListMembers(settings.apiHost, owner, list);
    // The message is shown before the result is looked at, and some failures come without one, so
    // the result and not the message tells whether the list was read.
    if (!read.message.empty()) {
        ui.ShowMessage(nullptr, QString::fromStdString(read.message), {});
    }
    if (read.result != kListLoaded) {
        return read.result;
    }
    // Reached only after a complete read, so the four outputs change together or not at all.
    ownerUtf8 = std::move(owner);
    listUtf8 = std::move(list);
    memberCount = read.memberCount;
    table = std::move(read.table);
    return kListLoaded;
}

class ListMembers : public testing::Test {
  protected:
    ListMembers() : m_server({}, TestScenario()) {}

    void SetUp() override {
        char pattern[] = "/tmp/kalvex-members-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dataHome = pattern;
        m_settings.folders.data = m_dataHome;
        ASSERT_TRUE(m_server.Start(0));
        m_settings.apiHost = m_server.HostAndPort();
    }
    void TearDown() override {
        m_server.Stop();
        std::filesystem::remove_all(m_dataHome);
    }

    std::filesystem::path ProgramFolder() const { return m_dataHome / "Ostrelle" / "Kalvex"; }
    void WriteListFile(std::u16string_view text) {
        std::filesystem::create_directories(ProgramFolder());
        std::ofstream out(ProgramFolder() / "Lists.TL", std::ios::binary | std::ios::trunc);
        for (char16_t unit : text) {
            out.put(static_cast<char>(unit & 0xFF)).put(static_cast<char>(unit >> 8));
        }
    }

    // Runs the whole procedure; the selection dialog picks entry `index` and
    // presses OK, or presses Cancel when `index` is negative.
    int Load(int index) {
        // Has to be set up before LoadListMembers is called, because that call doesn't return
        // until the dialog has closed. The handler then works the dialog from inside its own event
        // loop.
        WhenModal<CDlgSelectList>([index](CDlgSelectList* dialog) {
            if (index < 0) {
                dialog->findChild<QPushButton*>("cancelButton")->click();
                return;
            }
            dialog->findChild<QComboBox*>("listCombo")->setCurrentIndex(index);
            dialog->findChild<QPushButton*>("okButton")->click();
        });
        // The dialog runs modally here; every other test's sink cancels it.
        m_ui.AnswerDialogs([](QDialog& dialog) { return dialog.exec(); });
        const int result =
            LoadListMembers(m_settings, m_ui, kDataFolderNames, m_owner, m_list, m_count, m_table);
        // Takes the handler away again, so dialogs opened after this call are no longer run.
        m_ui.AnswerDialogs({});
        return result;
    }

    ListMembersRead Read(std::string_view owner, std::string_view list,
                         const net::ExchangeLimits& limits = {}) {
        // Skips the list file and the dialog and calls the reader directly, which lets a test use
        // names no list file could hold. The empty braces stand for no progress callback.
        return ReadListMembers(m_settings.apiHost, owner, list, {}, limits);
    }

    std::filesystem::path m_dataHome;
    demo::DemoServer m_server;
    platform::Settings m_settings;
    RecordingUiServices m_ui;
    // The procedure's outputs, preset to tell "untouched" apart.
    std::string m_owner = "before";
    std::string m_list = "before";
    uint32_t m_count = 7;
    MemberTable m_table = MemberTable(1);
};

TEST_F(ListMembers, ReadsFortyFiveMembersInThreePages) {
    WriteListFile(u"@mika_k/a\r\n@kalvex/demo-stage\r\n");
    // Index 1 is the second line of the file, so this also shows that the chosen entry is read and
    // not simply the first.
    ASSERT_EQ(Load(1), kListLoaded);
    EXPECT_TRUE(std::filesystem::is_directory(ProgramFolder()));
    EXPECT_EQ(m_owner, "kalvex");
    EXPECT_EQ(m_list, "demo-stage");
    ASSERT_EQ(m_count, 45u);
    ASSERT_EQ(m_table.size(), 45u);
    const demo::Scenario& scenario = m_server.GetScenario();
    // The table has to follow the order of the scenario across page borders. A page stored at the
    // wrong offset or a repeated member would show up at index 20 or 40, where the second and
    // third pages begin.
    for (size_t i = 0; i < m_table.size(); ++i) {
        const demo::ScenarioMember& member = scenario.members[i];
        EXPECT_EQ(m_table[i].m_name, Utf8ToUtf16(member.name)) << i;
        EXPECT_EQ(m_table[i].m_description, Utf8ToUtf16(member.description)) << i;
        EXPECT_EQ(m_table[i].m_screenName, Utf8ToUtf16(member.screenName)) << i;
        EXPECT_EQ(m_table[i].m_profileImageUrl,
                  Utf8ToUtf16("http://" + m_settings.apiHost + "/icons/" + member.id + "/" +
                              member.screenName + "_normal.png"))
            << i;
    }

    // A copy taken now, because the two NextCursor calls below send requests of their own. The
    // four counted here are one for the list's details and three for the pages.
    const auto requests = m_server.Requests();
    ASSERT_EQ(requests.size(), 4u);
    // The first page is asked for with cursor -1, and each answer names the cursor of the next
    // page. The chain is followed here in the same way, so no cursor value is fixed in the test.
    const std::string second = NextCursor(m_settings.apiHost, "-1");
    const std::string third = NextCursor(m_settings.apiHost, second);
    ASSERT_FALSE(second.empty());
    ASSERT_FALSE(third.empty());
    EXPECT_EQ(requests[0].requestLine, "GET /1/kalvex/lists/demo-stage.json HTTP/1.1");
    EXPECT_EQ(requests[1].requestLine, "GET /1/kalvex/demo-stage/members.json?cursor=-1 HTTP/1.1");
    EXPECT_EQ(requests[2].requestLine,
              "GET /1/kalvex/demo-stage/members.json?cursor=" + second + " HTTP/1.1");
    EXPECT_EQ(requests[3].requestLine,
              "GET /1/kalvex/demo-stage/members.json?cursor=" + third + " HTTP/1.1");
    for (const demo::RecordedRequest& request : requests) {
        ASSERT_NE(request.Header("Host"), nullptr);
        EXPECT_EQ(*request.Header("Host"), m_settings.apiHost);
        ASSERT_NE(request.Header("Connection"), nullptr);
        EXPECT_EQ(*request.Header("Connection"), "close");
        EXPECT_EQ(request.Header("Authorization"), nullptr);
    }
    EXPECT_TRUE(m_ui.Texts().isEmpty());
}

TEST_F(ListMembers, SendsNonAsciiNamesAndSpacesEscaped) {
    WriteListFile(u"@山田 太郎/仕事 仲間\r\n");
    ASSERT_EQ(Load(0), kListLoaded);
    EXPECT_EQ(m_owner, "山田 太郎");
    EXPECT_EQ(m_list, "仕事 仲間");
    ASSERT_EQ(m_count, 3u);
    EXPECT_EQ(m_table[2].m_screenName, u"emily_clark");
    const auto requests = m_server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    // The space is sent as %20 and not as "+", which in a path would mean a plus sign. 山 becomes
    // %E5%B1%B1, its three UTF-8 bytes. Three members fit on one page, hence only two requests.
    const std::string owner = "%E5%B1%B1%E7%94%B0%20%E5%A4%AA%E9%83%8E";
    const std::string list = "%E4%BB%95%E4%BA%8B%20%E4%BB%B2%E9%96%93";
    EXPECT_EQ(requests[0].target, "/1/" + owner + "/lists/" + list + ".json");
    EXPECT_EQ(requests[1].target, "/1/" + owner + "/" + list + "/members.json?cursor=-1");
}

TEST_F(ListMembers, AListNameWithCrLfNeverSplitsARequest) {
    const ListMembersRead read = Read("kalvex", kCrLfList);
    ASSERT_EQ(read.result, kListLoaded);
    EXPECT_EQ(read.memberCount, 2u);
    const auto requests = m_server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    for (const demo::RecordedRequest& request : requests) {
        EXPECT_EQ(request.Header("X-Injected"), nullptr);
        // CR and LF arrive as %0D%0A inside the target, while the colon may stay as it is. Both
        // the details request and the page request carry the name, so both are checked.
        EXPECT_NE(request.target.find("Line%0D%0AX-Injected:%201"), std::string::npos)
            << request.target;
    }
}

TEST_F(ListMembers, CancelMakesNoRequestAndHandsNothingBack) {
    WriteListFile(u"@kalvex/demo-stage\r\n");
    EXPECT_EQ(Load(-1), kNoListChosen);
    // The choice comes before any network traffic, so cancelling leaves the server's log empty as
    // well as the outputs unchanged.
    EXPECT_TRUE(m_server.Requests().empty());
    EXPECT_EQ(m_owner, "before");
    EXPECT_EQ(m_count, 7u);
    EXPECT_EQ(m_table.size(), 1u);
}

TEST_F(ListMembers, AFolderThatCannotBeCreatedEndsBeforeTheDialog) {
    {
        std::ofstream blocker(m_dataHome / "Ostrelle");  // a file where the folder belongs
    }
    bool dialogShown = false;
    // Guards against a hang: if a modal dialog did open, its event loop would run this timer,
    // which notes the fact and closes the dialog. When things go as expected no loop runs during
    // the call and the timer doesn't fire.
    QTimer guard;
    QObject::connect(&guard, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            dialogShown = true;
            dialog->reject();
        }
    });
    guard.start(5);
    EXPECT_EQ(
        LoadListMembers(m_settings, m_ui, kDataFolderNames, m_owner, m_list, m_count, m_table),
        kFolderFailed);
    guard.stop();
    EXPECT_FALSE(dialogShown);
    // The message names Ostrelle, the level that failed, and not the full program folder: creation
    // goes level by level and stops at the first failure.
    EXPECT_EQ(m_ui.Texts(),
              QStringList{QStringLiteral("ディレクトリーを作れませんでした。\n") +
                          QString::fromStdString((m_dataHome / "Ostrelle").string())});
}

TEST_F(ListMembers, AFailedPageShowsItsStatusLineAndKeepsTheOutputs) {
    WriteListFile(u"@kalvex/demo-stage\r\n");
    // The prefix matches only the member pages, so the details request still succeeds. The count
    // is thus known when the first page fails, and even so it must not reach m_count.
    m_server.InjectFailure("/1/kalvex/demo-stage/members.json",
                           demo::Failure::StatusLine("HTTP/1.1 503 Service Unavailable"));
    EXPECT_EQ(Load(0), kAnswerFailed);
    EXPECT_EQ(m_ui.Texts(), QStringList{"HTTP/1.1 503 Service Unavailable"});
    EXPECT_EQ(m_owner, "before");
    EXPECT_EQ(m_list, "before");
    EXPECT_EQ(m_count, 7u);
    EXPECT_EQ(m_table.size(), 1u);
}

TEST_F(ListMembers, EveryFailureHasItsResultAndOnlyPagesSpeak) {
    const std::string details = "/1/kalvex/lists/demo-stage.json";
    const std::string pages = "/1/kalvex/demo-stage/members.json";
    struct Case {
        const char* what;
        std::string prefix;
        demo::Failure failure;
        int result;
        std::string message;  // a part of the message; empty: nothing is shown
        size_t requests;
    };
    // The request count shows where reading stopped: 1 means at the details, 2 at the first page.
    // A detail that fails at HTTP level stays silent, as does a count out of range such as 100001
    // or -5, while a count that is absent or of the wrong type is named in the message. Page
    // failures have a text, except for the HTML answer.
    const std::vector<Case> cases = {
        {"details 404", details, demo::Failure::StatusLine("HTTP/1.1 404 Not Found"), kAnswerFailed,
         "", 1},
        {"details html", details, demo::Failure::Html(), kHtmlAnswer, "", 1},
        {"details cut", details, demo::Failure::Truncated(0), kAnswerFailed, "", 1},
        {"details closed", details, demo::Failure::CloseBeforeAnswer(), kAnswerFailed, "", 1},
        {"no member_count", details, demo::Failure::Raw(JsonAnswer(R"({"name":"demo-stage"})")),
         kAnswerFailed, "member_count", 1},
        {"member_count as text", details,
         demo::Failure::Raw(JsonAnswer(R"({"member_count":"45"})")), kAnswerFailed, "member_count",
         1},
        {"member_count too large", details,
         demo::Failure::Raw(JsonAnswer(R"({"member_count":100001})")), kAnswerFailed, "", 1},
        {"member_count negative", details, demo::Failure::Raw(JsonAnswer(R"({"member_count":-5})")),
         kAnswerFailed, "", 1},
        {"page 503", pages, demo::Failure::StatusLine("HTTP/1.1 503 Service Unavailable"),
         kAnswerFailed, "HTTP/1.1 503 Service Unavailable", 2},
        {"page html", pages, demo::Failure::Html(), kHtmlAnswer, "", 2},
        {"page cut", pages, demo::Failure::Truncated(0), kAnswerFailed, "通信エラー", 2},
        {"page without users", pages, demo::Failure::Raw(JsonAnswer(R"({"next_cursor_str":"0"})")),
         kAnswerFailed, "users", 2},
        {"page without cursor", pages,
         demo::Failure::Raw(JsonAnswer(R"({"users":[{"name":"a"}],"next_cursor":5})")),
         kAnswerFailed, "next_cursor_str", 2},
        {"cursor that would write a header", pages,
         demo::Failure::Raw(JsonAnswer(
             R"({"users":[{"name":"a"}],"next_cursor_str":"5 HTTP/1.1\r\nX-Injected: 1"})")),
         kAnswerFailed, "next_cursor_str", 2},
        {"cursor with an exponent", pages,
         demo::Failure::Raw(JsonAnswer(R"({"users":[{"name":"a"}],"next_cursor_str":"1e5"})")),
         kAnswerFailed, "next_cursor_str", 2},
    };
    for (const Case& c : cases) {
        // Injected failures and recorded requests stay in the server between cases. Without
        // clearing them an earlier case could answer this one, and the counts would add up.
        m_server.ClearFailures();
        m_server.ClearRequests();
        m_server.InjectFailure(c.prefix, c.failure);
        const ListMembersRead read = Read("kalvex", "demo-stage");
        EXPECT_EQ(read.result, c.result) << c.what;
        if (c.message.empty()) {
            EXPECT_EQ(read.message, "") << c.what;
        } else {
            EXPECT_NE(read.message.find(c.message), std::string::npos)
                << c.what << ": " << read.message;
        }
        EXPECT_EQ(m_server.Requests().size(), c.requests) << c.what;
        // A failed read hands back nothing partial. In the page cases the details had already
        // given a count, but it is still returned as 0.
        EXPECT_TRUE(read.table.empty()) << c.what;
        EXPECT_EQ(read.memberCount, 0u) << c.what;
    }
}

TEST_F(ListMembers, NoConnectionOrNoAnswerIsResultThreeWithoutAMessage) {
    m_server.InjectFailure("/1/kalvex/lists/demo-stage.json", demo::Failure::NeverAnswer());
    net::ExchangeLimits quick;
    // Cuts the wait for a server that stays silent to 300 ms, so the test doesn't have to sit out
    // the default limit.
    quick.receiveTimeoutMs = 300;
    ListMembersRead read = Read("kalvex", "demo-stage", quick);
    EXPECT_EQ(read.result, kConnectFailed);
    EXPECT_EQ(read.message, "");

    demo::DemoServer closed;
    ASSERT_TRUE(closed.Start(0));
    m_settings.apiHost = closed.HostAndPort();
    closed.Stop();
    // Uses the default limits, since a refused connection is reported at once. It gives the same
    // result as the silent server, so callers can't tell the two apart.
    read = Read("kalvex", "demo-stage");
    EXPECT_EQ(read.result, kConnectFailed);
    EXPECT_EQ(read.message, "");
}

TEST_F(ListMembers, PagingEndsWhenThePagesRunOutOrTheCountIsReached) {
    struct Case {
        const char* what;
        std::string list;
        std::string prefix;
        std::string answer;
        uint32_t count;
        size_t filled;  // entries that got a member
        size_t requests;
    };
    // memberCount keeps what the details claimed, while the table holds what arrived: 45 against
    // 44 in the first case. A page without users ends the read even though its cursor "77" points
    // onward. With a count of 30, two pages of 20 are fetched and the last 10 members dropped. A
    // count of 0 still costs one page, whose members are all dropped.
    const std::vector<Case> cases = {
        // The list lost a member since its count was read: cursor "0" ends it.
        {"count above the list", "Backstage Crew", "/1/kalvex/lists/Backstage Crew.json",
         R"({"member_count":45})", 45, 44, 4},
        {"a page without users", "demo-stage", "/1/kalvex/demo-stage/members.json",
         R"({"users":[],"next_cursor_str":"77"})", 45, 0, 2},
        {"count reached early", "demo-stage", "/1/kalvex/lists/demo-stage.json",
         R"({"member_count":30})", 30, 30, 3},
        {"count 0 still reads one page", "demo-stage", "/1/kalvex/lists/demo-stage.json",
         R"({"member_count":0})", 0, 0, 2},
    };
    for (const Case& c : cases) {
        m_server.ClearFailures();
        m_server.ClearRequests();
        m_server.InjectFailure(c.prefix, demo::Failure::Raw(JsonAnswer(c.answer)));
        const ListMembersRead read = Read("kalvex", c.list);
        EXPECT_EQ(read.result, kListLoaded) << c.what;
        EXPECT_EQ(read.message, "") << c.what;
        EXPECT_EQ(read.memberCount, c.count) << c.what;
        // The table holds the members that arrived, each of them whole.
        ASSERT_EQ(read.table.size(), c.filled) << c.what;
        for (size_t i = 0; i < read.table.size(); ++i) {
            EXPECT_FALSE(read.table[i].m_screenName.empty()) << c.what << " " << i;
        }
        EXPECT_EQ(m_server.Requests().size(), c.requests) << c.what;
    }
}

TEST_F(ListMembers, ReportsProgressAfterEveryPage) {
    std::vector<std::pair<uint32_t, uint32_t>> reports;
    const ListMembersRead read = ReadListMembers(m_settings.apiHost, "kalvex", "demo-stage",
                                                 [&](uint32_t usersRead, uint32_t memberCount) {
                                                     reports.emplace_back(usersRead, memberCount);
                                                 });
    EXPECT_EQ(read.result, kListLoaded);
    // The first report, with 0 users read, comes once the count is known and before any page. The
    // others give running totals, not page sizes: two pages of 20 and a last one of 5 lead to 20,
    // 40 and 45.
    EXPECT_EQ(reports,
              (std::vector<std::pair<uint32_t, uint32_t>>{{0, 45}, {20, 45}, {40, 45}, {45, 45}}));
}

}  // namespace
