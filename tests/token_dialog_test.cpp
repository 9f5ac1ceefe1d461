// The token dialog on the offscreen platform, against servers on loopback:
// hand-made answers from a small local server for the odd cases, and the
// bundled API server for the PIN flow as a user goes through it.
#include "core/net/http.h"
#include "core/oauth/credentials_file.h"
#include "demo_server.h"
#include "oauth/credentials_store.h"
#include "oauth/get_token_dlg.h"
#include "support/browser_page.h"
#include "support/closed_host.h"
#include "support/recording_ui_services.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Answers each connection on 127.0.0.1 with fixed bytes once the request
// head has arrived, then closes it; keeps the requests it got.
class CannedServer {
  public:
    explicit CannedServer(std::vector<std::string> answers) : m_answers(std::move(answers)) {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_listen, 8) != 0 ||
            ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            ADD_FAILURE() << "cannot listen on loopback";
        }
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { Serve(); });
    }
    explicit CannedServer(std::string answer) : CannedServer(std::vector{std::move(answer)}) {}
    CannedServer(const CannedServer&) = delete;
    CannedServer& operator=(const CannedServer&) = delete;
    ~CannedServer() {
        m_stop = true;
        m_thread.join();
        ::close(m_listen);
    }

    std::string Host() const { return "127.0.0.1:" + std::to_string(m_port); }
    std::vector<std::string> Requests() const {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }

  private:
    void Serve() {
        size_t served = 0;
        while (!m_stop) {
            pollfd waiting{m_listen, POLLIN, 0};
            if (::poll(&waiting, 1, 20) <= 0) {
                continue;
            }
            const int client = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) {
                continue;
            }
            std::string request;
            char buffer[512];
            while (request.find("\r\n\r\n") == std::string::npos) {
                const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
                if (got <= 0) {
                    break;
                }
                request.append(buffer, static_cast<size_t>(got));
            }
            {
                std::lock_guard lock(m_mutex);
                m_requests.push_back(request);
            }
            const std::string& answer = m_answers[std::min(served++, m_answers.size() - 1)];
            ::send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
            ::close(client);
        }
    }

    std::vector<std::string> m_answers;
    int m_listen = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_requests;
};

std::string TokenAnswer(std::string_view statusLine, std::string_view body) {
    return std::string(statusLine) + "\r\nContent-Type: text/plain\r\nConnection: close\r\n\r\n" +
           std::string(body);
}

const std::string kGoodBody =
    "oauth_token=ReqTok42&oauth_token_secret=ReqSecret42&oauth_callback_confirmed=true";

// UI services that record the addresses the dialog opens, and whether the
// dialog was visible at that moment; boxes and dialogs go to `m_boxes`.
class BrowserRecorder final : public UiServices {
  public:
    explicit BrowserRecorder(const QWidget* dialog = nullptr) : m_dialog(dialog) {}
    void Watch(const QWidget* dialog) { m_dialog = dialog; }

    void ShowMessage(QWidget* parent, const QString& text, std::function<void()> closed) override {
        m_boxes.ShowMessage(parent, text, std::move(closed));
    }
    int RunDialog(QDialog& dialog) override { return m_boxes.RunDialog(dialog); }
    void OpenBrowser(const QString& address) override {
        m_addresses.append(address);
        m_visibleWhenOpened.push_back(m_dialog != nullptr && m_dialog->isVisible());
    }

    RecordingUiServices m_boxes;
    QStringList m_addresses;
    std::vector<bool> m_visibleWhenOpened;

  private:
    const QWidget* m_dialog;
};

// Waits (handling events) until the dialog's exchange has ended and its
// answer is shown: the exchanges run off the window thread.
void Settle(CGetTokenDLG& dialog) {
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog.Exchanging(); }, 20000));
}

std::unique_ptr<CGetTokenDLG> MakeDialog(const std::string& host, UiServices& ui,
                                         bool autoStart = true) {
    auto dialog = std::make_unique<CGetTokenDLG>(host, ui);
    dialog->m_consumerKey = "ConsumerKey0123456789";
    dialog->m_consumerSecret = "ConsumerSecret0123456789012345678901234567";
    dialog->m_autoStart = autoStart;
    return dialog;
}

QString Status(const CGetTokenDLG& dialog) {
    return dialog.StatusLine()->text();
}

TEST(TokenDialog, ControlsOfTheTemplate) {
    BrowserRecorder browser;
    auto dialog = MakeDialog(ClosedHost(), browser, false);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Get Access Token"));

    struct BoxRow {
        int id;
        const char* label;
        bool masked;
        bool enabled;
    };
    const BoxRow rows[] = {
        {CGetTokenDLG::kConsumerKeyBox, "Consumer Key", true, true},
        {CGetTokenDLG::kConsumerSecretBox, "Consumer Secret", true, true},
        {CGetTokenDLG::kRequestTokenBox, "Request Token", false, true},
        {CGetTokenDLG::kRequestTokenSecretBox, "Request Token Secret", true, true},
        {CGetTokenDLG::kVerifierBox, "Verifier (PIN)", false, false},
        {CGetTokenDLG::kAccessTokenBox, "Access Token", false, true},
        {CGetTokenDLG::kAccessTokenSecretBox, "Access Token Secret", true, true},
    };
    for (const BoxRow& row : rows) {
        SCOPED_TRACE(row.label);
        const QLineEdit* box = dialog->Box(row.id);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->echoMode() == QLineEdit::Password, row.masked);
        EXPECT_EQ(box->isEnabled(), row.enabled);
        const QLabel* label = nullptr;
        for (const QLabel* candidate : dialog->findChildren<QLabel*>()) {
            if (candidate->text() == QString::fromUtf8(row.label)) {
                label = candidate;
            }
        }
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->geometry().top(), box->geometry().top());  // on the row of its box
    }
    struct ButtonRow {
        int id;
        const char* text;
        bool enabled;
    };
    for (const ButtonRow& row :
         {ButtonRow{CGetTokenDLG::kAcquireRequestTokenButton, "Acquire Request Token", true},
          ButtonRow{CGetTokenDLG::kLaunchBrowserButton, "Launch Browser", false},
          ButtonRow{CGetTokenDLG::kAcquireAccessTokenButton, "Acquire Access Token", true},
          ButtonRow{CGetTokenDLG::kOk, "OK", true}}) {
        const QPushButton* button = dialog->Button(row.id);
        ASSERT_NE(button, nullptr) << row.text;
        EXPECT_EQ(button->text(), QString::fromUtf8(row.text));
        EXPECT_EQ(button->isEnabled(), row.enabled) << row.text;
    }
    EXPECT_TRUE(dialog->Button(CGetTokenDLG::kOk)->isDefault());
    EXPECT_EQ(Status(*dialog), QStringLiteral("..."));
    EXPECT_EQ(dialog->StatusLine()->frameShadow(), QFrame::Sunken);
    // The status text comes from the server and is never read as markup.
    EXPECT_EQ(dialog->StatusLine()->textFormat(), Qt::PlainText);

    // The consumer boxes are filled as the dialog opens, and show no text.
    dialog->show();
    Settle(*dialog);
    EXPECT_EQ(dialog->Box(CGetTokenDLG::kConsumerSecretBox)->text(),
              QString::fromStdString(dialog->m_consumerSecret));
    for (int id : {CGetTokenDLG::kConsumerKeyBox, CGetTokenDLG::kConsumerSecretBox}) {
        EXPECT_FALSE(dialog->Box(id)->displayText().contains(QStringLiteral("Consumer")));
    }
    EXPECT_TRUE(browser.m_addresses.isEmpty());  // no automatic start asked for
}

struct OpeningCase {
    const char* name;
    std::string answer;
    const char* status;  // the status line afterwards
    const char* token;   // box 3009 afterwards
    const char* secret;  // box 3010 afterwards
    bool launched;       // "Launch Browser" enabled and the browser opened
    friend void PrintTo(const OpeningCase& c, std::ostream* out) { *out << c.name; }
};

class OpeningTest : public testing::TestWithParam<OpeningCase> {};

// The automatic request-token and launch steps as the dialog opens, for
// answers of every kind.
TEST_P(OpeningTest, RequestTokenStepAsDialogOpens) {
    const OpeningCase& c = GetParam();
    CannedServer server(c.answer);
    BrowserRecorder browser;
    auto dialog = MakeDialog(server.Host(), browser);
    browser.Watch(dialog.get());
    dialog->show();
    Settle(*dialog);

    EXPECT_EQ(Status(*dialog), QString::fromUtf8(c.status));
    EXPECT_EQ(dialog->Box(CGetTokenDLG::kRequestTokenBox)->text(), QString::fromUtf8(c.token));
    EXPECT_EQ(dialog->Box(CGetTokenDLG::kRequestTokenSecretBox)->text(),
              QString::fromUtf8(c.secret));
    EXPECT_EQ(dialog->Button(CGetTokenDLG::kLaunchBrowserButton)->isEnabled(), c.launched);
    EXPECT_EQ(dialog->Box(CGetTokenDLG::kVerifierBox)->isEnabled(), c.launched);
    if (c.launched) {
        ASSERT_EQ(browser.m_addresses.size(), 1);
        EXPECT_EQ(browser.m_addresses[0], QStringLiteral("http://") +
                                              QString::fromStdString(server.Host()) +
                                              "/oauth/authorize?oauth_token=" + c.token);
        EXPECT_TRUE(browser.m_visibleWhenOpened[0]);  // over the shown dialog, not before it
        EXPECT_EQ(dialog->m_requestToken, c.token);
        EXPECT_EQ(dialog->m_requestTokenSecret, c.secret);
    } else {
        EXPECT_TRUE(browser.m_addresses.isEmpty());
    }
    ASSERT_EQ(server.Requests().size(), 1u);
    const std::string request = server.Requests()[0];
    EXPECT_TRUE(request.starts_with("POST /oauth/request_token HTTP/1.1\r\nHost: " + server.Host() +
                                    "\r\nConnection: close\r\nAuthorization: OAuth "));
    EXPECT_EQ(request.find("ConsumerSecret"), std::string::npos);
}

const std::string kMalformed = std::string("200 OK \u2014 ") + CGetTokenDLG::kMalformedNote;

INSTANTIATE_TEST_SUITE_P(
    Answers, OpeningTest,
    testing::Values(
        OpeningCase{"ok", TokenAnswer("HTTP/1.1 200 OK", kGoodBody), "200 OK", "ReqTok42",
                    "ReqSecret42", true},
        OpeningCase{"two_spaces", TokenAnswer("HTTP/1.1  200 OK", kGoodBody), "200 OK", "ReqTok42",
                    "ReqSecret42", true},
        OpeningCase{"version_1_0", TokenAnswer("HTTP/1.0 200 OK", kGoodBody), "...", "", "", false},
        OpeningCase{"refused", TokenAnswer("HTTP/1.1 401 Unauthorized", "Bad signature\n"),
                    "401 Unauthorized", "", "", false},
        OpeningCase{"secret_last_without_line_end",
                    TokenAnswer("HTTP/1.1 200 OK", "oauth_token=ReqTok42&oauth_token_secret=S"),
                    kMalformed.c_str(), "", "", false},
        OpeningCase{"secret_then_line_end",
                    TokenAnswer("HTTP/1.1 200 OK", "oauth_token=ReqTok42&oauth_token_secret=S\r\n"),
                    "200 OK", "ReqTok42", "S", true},
        OpeningCase{"longer_name_passed_over",
                    TokenAnswer("HTTP/1.1 200 OK",
                                "oauth_token_secret=Wrong&oauth_token=Wrong\r\n" + kGoodBody),
                    "200 OK", "ReqTok42", "ReqSecret42", true},
        OpeningCase{"status_line_without_cr", "HTTP/1.1 200 OK\n\noauth_token=a&b=c\n",
                    CGetTokenDLG::kMalformedNote, "", "", false},
        OpeningCase{"empty_answer", "", "...", "", "", false},
        OpeningCase{"no_token_line", TokenAnswer("HTTP/1.1 200 OK", "nothing=here\n"), "200 OK", "",
                    "", true}));

TEST(TokenDialog, NoServerChangesNothing) {
    BrowserRecorder browser;
    auto dialog = MakeDialog(ClosedHost(), browser);
    dialog->show();
    Settle(*dialog);
    EXPECT_EQ(Status(*dialog), QStringLiteral("..."));
    EXPECT_FALSE(dialog->Button(CGetTokenDLG::kLaunchBrowserButton)->isEnabled());
    EXPECT_TRUE(browser.m_addresses.isEmpty());
}

// A token from the server cannot change the address the browser opens.
TEST(TokenDialog, AuthorizationAddressCarriesTokenEncoded) {
    CannedServer server(
        TokenAnswer("HTTP/1.1 200 OK", "oauth_token=x#@evil.example/?a= b&s=t\r\n"));
    BrowserRecorder browser;
    auto dialog = MakeDialog(server.Host(), browser);
    dialog->show();
    Settle(*dialog);
    ASSERT_EQ(browser.m_addresses.size(), 1);
    EXPECT_EQ(browser.m_addresses[0], QString::fromStdString("http://" + server.Host() +
                                                             "/oauth/authorize?oauth_token="
                                                             "x%23%40evil.example%2F%3Fa%3D+b"));
}

// The access-token step sends the request token the last launch step took,
// whatever the box holds now; a refused step keeps earlier access texts,
// and OK closes the dialog only after a successful step.
TEST(TokenDialog, AccessStepUsesLaunchedTokenAndOkNeedsAccessTexts) {
    CannedServer server(std::vector<std::string>{
        TokenAnswer("HTTP/1.1 200 OK", kGoodBody),
        TokenAnswer("HTTP/1.1 401 Unauthorized", ""),
        TokenAnswer("HTTP/1.1 200 OK", "oauth_token=AccTok&oauth_token_secret=AccSecret&x=1"),
        TokenAnswer("HTTP/1.1 401 Unauthorized", ""),
    });
    BrowserRecorder browser;
    auto dialog = MakeDialog(server.Host(), browser);
    dialog->show();
    Settle(*dialog);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));

    dialog->Box(CGetTokenDLG::kRequestTokenBox)->setText(QStringLiteral("EditedAfterLaunch"));
    QTest::keyClicks(dialog->Box(CGetTokenDLG::kVerifierBox), QStringLiteral("0000000"));
    dialog->Button(CGetTokenDLG::kAcquireAccessTokenButton)->click();
    Settle(*dialog);
    EXPECT_EQ(Status(*dialog), QStringLiteral("401 Unauthorized"));
    dialog->Button(CGetTokenDLG::kOk)->click();
    EXPECT_TRUE(dialog->isVisible());  // nothing to hand over yet

    dialog->Button(CGetTokenDLG::kAcquireAccessTokenButton)->click();

    Settle(*dialog);
    EXPECT_EQ(Status(*dialog), QStringLiteral("200 OK"));
    EXPECT_EQ(dialog->Box(CGetTokenDLG::kAccessTokenBox)->text(), QStringLiteral("AccTok"));
    EXPECT_EQ(dialog->Box(CGetTokenDLG::kAccessTokenSecretBox)->text(),
              QStringLiteral("AccSecret"));
    EXPECT_NE(dialog->Box(CGetTokenDLG::kAccessTokenSecretBox)->displayText(),
              QStringLiteral("AccSecret"));

    dialog->Button(CGetTokenDLG::kAcquireAccessTokenButton)->click();  // refused again

    Settle(*dialog);
    EXPECT_EQ(dialog->m_accessToken, "AccTok");
    EXPECT_EQ(dialog->m_accessTokenSecret, "AccSecret");

    const std::vector<std::string> requests = server.Requests();
    ASSERT_EQ(requests.size(), 4u);
    for (size_t i = 1; i < requests.size(); ++i) {
        EXPECT_TRUE(requests[i].starts_with("POST /oauth/access_token HTTP/1.1\r\n"));
        EXPECT_NE(requests[i].find("oauth_token=\"ReqTok42\""), std::string::npos);
        EXPECT_NE(requests[i].find("oauth_verifier=\"0000000\""), std::string::npos);
        EXPECT_EQ(requests[i].find("Edited"), std::string::npos);
    }

    QTest::keyClick(dialog->Box(CGetTokenDLG::kVerifierBox), Qt::Key_Return);  // the OK button
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
}

TEST(TokenDialog, EscapeCancels) {
    BrowserRecorder browser;
    auto dialog = MakeDialog(ClosedHost(), browser, false);
    dialog->show();
    Settle(*dialog);
    QTest::keyClick(dialog.get(), Qt::Key_Escape);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
}

// --- The PIN flow against the bundled API server ---------------------------

const char kConsumerKey[] = "DemoConsumerKey012345";
const char kConsumerSecret[] = "DemoConsumerSecret0123456789abcdefghijklm";

// What a user does with the address the browser got: open the page and read
// the PIN it shows.
std::string PinFromPage(const QString& address) {
    const std::optional<std::string> opened = OpenPage(address);
    const std::string page = opened.value_or(std::string());
    const size_t start = page.find("<code>");
    const size_t end = page.find("</code>");
    if (!opened || start == std::string::npos || end == std::string::npos) {
        ADD_FAILURE() << "no PIN on the page: " << page;
        return {};
    }
    return page.substr(start + 6, end - start - 6);
}

// The bundled server with one consumer, fresh per-user folders, and the
// browser recorded.
class PinFlowTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_root.isValid());
        m_settings.folders = platform::Folders{Root() / "data", Root() / "config"};
        demo::DemoServerOptions options;
        options.consumerKey = kConsumerKey;
        options.consumerSecret = kConsumerSecret;
        m_server = std::make_unique<demo::DemoServer>(options);
        ASSERT_TRUE(m_server->Start(0));
        m_settings.consumerKey = kConsumerKey;
        m_settings.consumerSecret = kConsumerSecret;
        m_settings.apiHost = m_server->HostAndPort();
    }
    void TearDown() override { m_server->Stop(); }

    // Requests whose path is `path`, in order.
    std::vector<demo::RecordedRequest> RequestsTo(std::string_view path) const {
        std::vector<demo::RecordedRequest> found;
        for (const demo::RecordedRequest& request : m_server->Requests()) {
            if (request.path == path) {
                found.push_back(request);
            }
        }
        return found;
    }

    fs::path Root() const { return m_root.path().toStdString(); }

    QTemporaryDir m_root;
    std::unique_ptr<demo::DemoServer> m_server;
    platform::Settings m_settings;
    BrowserRecorder m_browser;
};

// The flow as a user goes through it, started by the credentials store:
// the dialog opens, fetches the request token and opens the browser;
// the user reads the PIN on the page, types it, acquires the access token
// and presses OK. The store writes the file; the next load reads it back.
TEST_F(PinFlowTest, UserAuthorizesWithPin) {
    int dialogRuns = 0;
    bool openedWhileShown = false;
    QString statusAfterAccess;
    m_browser.m_boxes.AnswerDialogs([&](QDialog& dialog) {
        ++dialogRuns;
        auto& tokenDialog = dynamic_cast<CGetTokenDLG&>(dialog);
        m_browser.Watch(&dialog);
        QTimer::singleShot(0, &dialog, [&] {
            Settle(tokenDialog);
            openedWhileShown = m_browser.m_addresses.size() == 1 &&
                               m_browser.m_visibleWhenOpened[0] && tokenDialog.isVisible();
            if (m_browser.m_addresses.isEmpty()) {
                tokenDialog.reject();
                return;
            }
            const std::string pin = PinFromPage(m_browser.m_addresses[0]);
            QTest::keyClicks(tokenDialog.Box(CGetTokenDLG::kVerifierBox),
                             QString::fromStdString(pin));
            QTest::mouseClick(tokenDialog.Button(CGetTokenDLG::kAcquireAccessTokenButton),
                              Qt::LeftButton);
            Settle(tokenDialog);
            statusAfterAccess = tokenDialog.StatusLine()->text();
            QTest::mouseClick(tokenDialog.Button(CGetTokenDLG::kOk), Qt::LeftButton);
            if (tokenDialog.isVisible()) {
                tokenDialog.reject();  // OK refused: end the test's modal run
            }
        });
        return dialog.exec();
    });

    std::optional<std::string> token;
    std::optional<std::string> secret;
    ASSERT_EQ(LoadCredentials(secret, m_settings, "Ostrelle", "Kalvex", token, m_browser),
              kCredentialsLoaded);
    EXPECT_EQ(dialogRuns, 1);
    EXPECT_TRUE(openedWhileShown);
    EXPECT_EQ(statusAfterAccess, QStringLiteral("200 OK"));
    ASSERT_TRUE(token && secret);
    EXPECT_TRUE(token->starts_with("1000001-")) << *token;
    EXPECT_EQ(secret->size(), 41u);

    // The server verified both signed requests, and the page was asked for
    // the request token it issued.
    const auto requestTokens = RequestsTo("/oauth/request_token");
    const auto accessTokens = RequestsTo("/oauth/access_token");
    ASSERT_EQ(requestTokens.size(), 1u);
    ASSERT_EQ(accessTokens.size(), 1u);
    EXPECT_EQ(requestTokens[0].authorization, demo::AuthCheck::kValid);
    EXPECT_EQ(accessTokens[0].authorization, demo::AuthCheck::kValid);
    EXPECT_EQ(accessTokens[0].statusLine, "HTTP/1.1 200 OK");
    EXPECT_EQ(m_browser.m_addresses[0], QString::fromStdString("http://" + m_settings.apiHost +
                                                               "/oauth/authorize?oauth_token=" +
                                                               m_server->LastRequestToken()));

    // On disk: the file with a protected second line, private modes, and
    // no byte of the secret in clear text anywhere.
    const fs::path file = Root() / "data" / "Ostrelle" / "Kalvex" / "OAuth.tt";
    const std::string bytes = ReadAll(file);
    EXPECT_TRUE(bytes.starts_with(*token + "\n" + std::string(oauth::kProtectedSecretMarker)));
    EXPECT_EQ(Mode(file), 0600u);
    EXPECT_EQ(Mode(file.parent_path()), 0700u);
    for (const auto& entry : fs::recursive_directory_iterator(Root())) {
        if (entry.is_regular_file()) {
            EXPECT_EQ(ReadAll(entry.path()).find(*secret), std::string::npos) << entry.path();
        }
    }

    std::optional<std::string> tokenAgain;
    std::optional<std::string> secretAgain;
    ASSERT_EQ(LoadCredentials(secretAgain, m_settings, "Ostrelle", "Kalvex", tokenAgain, m_browser),
              kCredentialsLoaded);
    EXPECT_EQ(dialogRuns, 1);
    EXPECT_EQ(tokenAgain, token);
    EXPECT_EQ(secretAgain, secret);
}

// A wrong PIN comes back refused: the status line shows it and OK stays
// without effect. The right PIN then still works.
TEST_F(PinFlowTest, WrongPinShowsRefusal) {
    auto dialog = MakeDialog(m_settings.apiHost, m_browser);
    dialog->m_consumerKey = kConsumerKey;
    dialog->m_consumerSecret = kConsumerSecret;
    dialog->show();
    Settle(*dialog);
    ASSERT_EQ(m_browser.m_addresses.size(), 1);
    const std::string pin = m_server->PinFor(*dialog->m_requestToken);
    ASSERT_FALSE(pin.empty());

    QTest::keyClicks(dialog->Box(CGetTokenDLG::kVerifierBox), QStringLiteral("x"));
    dialog->Button(CGetTokenDLG::kAcquireAccessTokenButton)->click();
    Settle(*dialog);
    EXPECT_EQ(dialog->StatusLine()->text(), QStringLiteral("401 Unauthorized"));
    EXPECT_TRUE(dialog->Box(CGetTokenDLG::kAccessTokenBox)->text().isEmpty());
    dialog->Button(CGetTokenDLG::kOk)->click();
    EXPECT_TRUE(dialog->isVisible());

    dialog->Box(CGetTokenDLG::kVerifierBox)->setText(QString::fromStdString(pin));
    dialog->Button(CGetTokenDLG::kAcquireAccessTokenButton)->click();
    Settle(*dialog);
    EXPECT_EQ(dialog->StatusLine()->text(), QStringLiteral("200 OK"));
    dialog->Button(CGetTokenDLG::kOk)->click();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
}

// A consumer the server does not know: the request token is refused as the
// dialog opens, and the browser is not opened.
TEST_F(PinFlowTest, RefusedRequestTokenOpensNoBrowser) {
    auto dialog = MakeDialog(m_settings.apiHost, m_browser);
    dialog->m_consumerKey = kConsumerKey;
    dialog->m_consumerSecret = "WrongSecret";
    dialog->show();
    Settle(*dialog);
    EXPECT_EQ(dialog->StatusLine()->text(), QStringLiteral("401 Unauthorized"));
    EXPECT_FALSE(dialog->Button(CGetTokenDLG::kLaunchBrowserButton)->isEnabled());
    EXPECT_FALSE(dialog->Box(CGetTokenDLG::kVerifierBox)->isEnabled());
    EXPECT_TRUE(m_browser.m_addresses.isEmpty());
    ASSERT_EQ(RequestsTo("/oauth/request_token").size(), 1u);
    EXPECT_EQ(RequestsTo("/oauth/request_token")[0].authorization, demo::AuthCheck::kInvalid);
}

// After the launch step the Request Token box is edited; the access-token
// request still carries the launched token, which the server accepts.
TEST_F(PinFlowTest, EditedRequestTokenBoxAfterLaunchIsNotSent) {
    auto dialog = MakeDialog(m_settings.apiHost, m_browser);
    dialog->m_consumerKey = kConsumerKey;
    dialog->m_consumerSecret = kConsumerSecret;
    dialog->show();
    Settle(*dialog);
    const std::string launched = m_server->LastRequestToken();
    ASSERT_EQ(dialog->m_requestToken, launched);

    dialog->Box(CGetTokenDLG::kRequestTokenBox)->setText(QStringLiteral("EditedByTheUser"));
    dialog->Box(CGetTokenDLG::kRequestTokenSecretBox)->setText(QStringLiteral("EditedSecret"));
    QTest::keyClicks(dialog->Box(CGetTokenDLG::kVerifierBox),
                     QString::fromStdString(m_server->PinFor(launched)));
    dialog->Button(CGetTokenDLG::kAcquireAccessTokenButton)->click();
    Settle(*dialog);
    EXPECT_EQ(dialog->StatusLine()->text(), QStringLiteral("200 OK"));

    const auto accessTokens = RequestsTo("/oauth/access_token");
    ASSERT_EQ(accessTokens.size(), 1u);
    const std::string* authorization = accessTokens[0].Header("Authorization");
    ASSERT_NE(authorization, nullptr);
    EXPECT_NE(authorization->find("oauth_token=\"" + launched + "\""), std::string::npos);
    EXPECT_EQ(authorization->find("Edited"), std::string::npos);
    EXPECT_EQ(accessTokens[0].authorization, demo::AuthCheck::kValid);
}

}  // namespace

namespace {

// Against a server that never answers, the dialog paints on with its buttons
// held, and closing it ends the exchange at once.
TEST(TokenDialog, AStalledExchangeHoldsTheButtonsAndClosingEndsIt) {
    demo::DemoServer server;
    ASSERT_TRUE(server.Start(0));
    server.InjectFailure("/oauth/", demo::Failure::NeverAnswer());
    BrowserRecorder browser;
    auto dialog = MakeDialog(server.HostAndPort(), browser);
    dialog->show();
    ASSERT_TRUE(dialog->Exchanging());
    EXPECT_FALSE(dialog->Button(CGetTokenDLG::kAcquireRequestTokenButton)->isEnabled());
    EXPECT_FALSE(dialog->Button(CGetTokenDLG::kOk)->isEnabled());
    for (int i = 0; i < 10; ++i) {
        dialog->update();
        QApplication::processEvents();
    }
    EXPECT_TRUE(dialog->Exchanging());
    QElapsedTimer elapsed;
    elapsed.start();
    dialog->reject();
    EXPECT_LT(elapsed.elapsed(), 2000);
    EXPECT_FALSE(dialog->Exchanging());
    EXPECT_TRUE(dialog->Button(CGetTokenDLG::kAcquireRequestTokenButton)->isEnabled());
    EXPECT_TRUE(browser.m_addresses.isEmpty());
    server.Stop();
}

}  // namespace
