/*
 * Builds a self-contained demo around a loopback server and answers what the app needs to play its
 * list. Start makes the temporary folders, the server and its keys, then shapes the settings to
 * what the chosen service offers. That same service object later decides whether SignIn applies
 * and how ListToStart names the list. ReadScenario runs before Start and hands it a parsed
 * scenario. SignIn works on a background task that uses the server, so the destructor ends the
 * task first.
 */
#include "app/demo_session.h"

#include "core/service/make_list_service.h"
#include "platform/app_data.h"

#include <QFile>

#include <sodium.h>

#include <filesystem>

namespace {

// Letters and digits from the system's random source: the demo client and
// token are made fresh for every run, so no key is built into the program.
std::string RandomAlphanumeric(size_t length) {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string text(length, '0');
    for (char& c : text) {
        // The array holds 62 characters plus the terminating NUL; subtracting 1 keeps the index in
        // 0..61, so no NUL can land in a key.
        c = kAlphabet[randombytes_uniform(sizeof kAlphabet - 1)];
    }
    return text;
}

}  // namespace

std::optional<demo::Scenario> DemoSession::ReadScenario(const QString& file, QString* error) {
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(file, in.errorString());
        return std::nullopt;
    }
    // A scenario is a small text; a larger file is no scenario.
    constexpr qint64 kMaxScenarioBytes = qint64{16} << 20;
    // Asking for one byte past the limit tells a file of exactly 16777216 bytes, which passes,
    // from a longer one, without reading the rest of it.
    const QByteArray text = in.read(kMaxScenarioBytes + 1);
    if (text.size() > kMaxScenarioBytes) {
        *error = QStringLiteral("%1: larger than a scenario can be").arg(file);
        return std::nullopt;
    }
    demo::ScenarioParse parsed =
        demo::ParseScenario(std::string_view(text.constData(), static_cast<size_t>(text.size())));
    if (!parsed.scenario) {
        *error = QStringLiteral("%1: %2").arg(file, QString::fromStdString(parsed.error));
        return std::nullopt;
    }
    return std::move(parsed.scenario);
}

std::unique_ptr<DemoSession> DemoSession::Start(QString* error, service::ServiceKind service,
                                                std::optional<demo::Scenario> scenario) {
    // Only a supplied scenario is checked, and before anything is created, so this refusal leaves
    // nothing to undo.
    if (scenario && !scenario->FindList(kOwner, kList)) {
        *error = QStringLiteral("the scenario has no list %1/%2")
                     .arg(QString::fromLatin1(kOwner), QString::fromLatin1(kList));
        return nullptr;
    }
    // Must come before the first RandomAlphanumeric call. A result of 1 means the library was
    // already initialised, so only negative values are failures.
    if (sodium_init() < 0) {
        *error = QStringLiteral("the random source cannot be used");
        return nullptr;
    }
    // The constructor is private, which rules out make_unique. From here each early return
    // destroys the half-built session and its temporary folder with it.
    std::unique_ptr<DemoSession> session(new DemoSession);
    if (!session->m_folder.isValid()) {
        *error = QStringLiteral("cannot make a temporary folder: %1")
                     .arg(session->m_folder.errorString());
        return nullptr;
    }
    const std::filesystem::path root = session->m_folder.path().toStdString();
    session->m_settings.folders = platform::Folders{root / "data", root / "config"};

    demo::DemoServerOptions options;
    options.consumerKey = RandomAlphanumeric(21);
    options.consumerSecret = RandomAlphanumeric(41);
    session->m_server = scenario ? std::make_unique<demo::DemoServer>(options, std::move(*scenario))
                                 : std::make_unique<demo::DemoServer>(options);
    // Port 0 lets the system pick a free port, so HostAndPort is read only after this call has
    // succeeded.
    if (!session->m_server->Start(0)) {
        *error = QStringLiteral("the bundled server cannot listen on a loopback port");
        return nullptr;
    }
    session->m_accessToken = RandomAlphanumeric(40);
    session->m_accessTokenSecret = RandomAlphanumeric(41);
    session->m_server->AddAccessToken(session->m_accessToken, session->m_accessTokenSecret);
    session->m_server->SetRequireSignedTimeline(true);

    session->m_settings.consumerKey = options.consumerKey;
    session->m_settings.consumerSecret = options.consumerSecret;
    session->m_settings.apiHost = session->m_server->HostAndPort();
    session->m_service = service::MakeListService(service, "http://" + session->m_settings.apiHost,
                                                  service::CardTexts::Source());
    // The service object itself tells whether it signs in by code. When neither branch applies,
    // the settings keep the consumer key pair and the bare host and port set above.
    if (session->m_service->SignInWithCode() != nullptr) {
        // A service that signs in by code: the instance's address as a user
        // writes it, and no consumer key.
        session->m_settings.service = service;
        session->m_settings.apiHost = "http://" + session->m_server->HostAndPort();
        session->m_settings.consumerKey.clear();
        session->m_settings.consumerSecret.clear();
    } else if (service == service::ServiceKind::kBluesky) {
        // Bluesky's public list: the server's AppView, no sign-in, no key.
        session->m_settings.service = service;
        session->m_settings.apiHost = "http://" + session->m_server->HostAndPort();
        session->m_settings.consumerKey.clear();
        session->m_settings.consumerSecret.clear();
        session->m_bluesky = true;
    }
    return session;
}

void DemoSession::SignIn(std::function<void(DemoSignIn)> done) {
    // The worker gets copies of the address and limits and shares ownership of the service, but
    // holds the server by plain pointer; the server must therefore outlive the task.
    m_signIn.Start<DemoSignIn>(
        [server = m_server.get(), service = m_service, apiHost = m_settings.apiHost,
         settingsLimits =
             platform::ExchangeLimitsFor(m_settings)](const platform::TaskControl& control) {
            net::ExchangeLimits limits = settingsLimits;
            // Ties the network exchanges to the task's stop flag, so that stopping the task can
            // also end a request in progress.
            limits.stop = &control.stop;
            // Dereferences the code sign-in unchecked: call SignIn only when SignsInWithCode() is
            // true.
            return SignInToDemoServer(*server, *service->SignInWithCode(), apiHost, limits);
        },
        std::move(done));
}

bool DemoSession::SignsInWithCode() const {
    return m_service->SignInWithCode() != nullptr;
}

ListChoice DemoSession::ListToStart() const {
    // A service with account lists gets only the id filled in; the other two cases fill owner and
    // name and leave the id empty.
    if (m_service->Lists() != nullptr) {
        return ListChoice{{}, {}, QString::fromStdString(m_server->MastodonListId(kList))};
    }
    if (m_bluesky) {
        // By the list's creator and record key, as its address names it.
        return ListChoice{QString::fromLatin1(demo::DemoServer::kBlueskyOwnerHandle),
                          QString::fromStdString(m_server->BlueskyListKey(kList)),
                          {}};
    }
    return ListChoice{QString::fromLatin1(kOwner), QString::fromLatin1(kList), {}};
}

DemoSession::~DemoSession() {
    // The task goes first because it may still be using the server. The server is null when Start
    // gave up before making it.
    m_signIn.Stop();
    if (m_server) {
        m_server->Stop();
    }
}
