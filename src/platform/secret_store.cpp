/*
 * Turns one-shot QtKeychain jobs into callbacks with a time bound. Each request wraps the caller's
 * callback in a shared OnceAnswer, then starts a timer and a job that both hold it; whichever
 * finishes first uses the callback up, and the other finds nothing left to call. Reading and
 * storing meet in StartRead, since a write that succeeds is followed by a read of the same key.
 * The keys come from KeyringKey, which relies on HostWithPort to spell one host the same way each
 * time.
 */
#include "platform/secret_store.h"

#include "core/net/endpoint.h"

#include <QObject>
#include <QTimer>

#include <qt6keychain/keychain.h>

#include <memory>
#include <utility>

namespace platform {
namespace {

QString KeyText(const std::string& key) {
    return QString::fromStdString(key);
}

KeyringOutcome OutcomeOf(QKeychain::Error error) {
    switch (error) {
        case QKeychain::NoError:
            return KeyringOutcome::kFound;
        case QKeychain::EntryNotFound:
            return KeyringOutcome::kMissing;
        default:
            // No Secret Service on the bus comes as a generic error; refusals
            // and missing backends are the same to the caller: not there.
            return KeyringOutcome::kUnavailable;
    }
}

// Runs `done` once: with the job's answer, or with kUnavailable when the
// bound passes first.
class OnceAnswer {
  public:
    explicit OnceAnswer(KeyringDone done) : m_done(std::move(done)) {}
    void Give(KeyringAnswer answer) {
        // An empty callback means the answer was already given, so a late job or timer ends here.
        if (m_done) {
            // The member is emptied before the call, so a callback that leads back into Give
            // cannot run twice, and what it captured is released once it returns.
            KeyringDone done = std::exchange(m_done, nullptr);
            done(std::move(answer));
        }
    }

  private:
    KeyringDone m_done;
};

void StartBound(const std::shared_ptr<OnceAnswer>& answer, QObject* context,
                std::chrono::milliseconds bound) {
    // With `context` as the receiver, destroying it cancels the timer. The lambda keeps the
    // OnceAnswer alive until the bound passes, even when the job answered long before.
    QTimer::singleShot(bound, context, [answer] {
        answer->Give({KeyringOutcome::kUnavailable, {}});
    });
}

void StartRead(const std::string& key, QObject* context, std::shared_ptr<OnceAnswer> answer) {
    auto* job = new QKeychain::ReadPasswordJob(QString::fromLatin1(kKeyringServiceName));
    job->setAutoDelete(true);
    // Without this QtKeychain could fall back to storing passwords in plain text where no keyring
    // backend exists; here the job must fail instead.
    job->setInsecureFallback(false);
    job->setKey(KeyText(key));
    // Connected before start() so that no result is missed. If `context` goes away the slot is
    // dropped, while the job still deletes itself.
    QObject::connect(job, &QKeychain::Job::finished, context,
                     [answer = std::move(answer)](QKeychain::Job* finished) {
                         auto* read = static_cast<QKeychain::ReadPasswordJob*>(finished);
                         KeyringAnswer result{OutcomeOf(read->error()), {}};
                         if (result.outcome == KeyringOutcome::kFound) {
                             result.secret = read->textData().toStdString();
                         }
                         answer->Give(std::move(result));
                     });
    job->start();
}

}  // namespace

std::string HostWithPort(std::string_view apiHost) {
    const std::optional<net::Endpoint> endpoint = net::ParseEndpoint(apiHost);
    if (!endpoint) {
        return std::string(apiHost);
    }
    // Only an IPv6 host contains a colon, and brackets keep it apart from the port: host "::1"
    // with port 8443 becomes "[::1]:8443".
    const bool ipv6 = endpoint->host.find(':') != std::string::npos;
    return (ipv6 ? "[" + endpoint->host + "]" : endpoint->host) + ":" +
           std::to_string(endpoint->port);
}

// Kind "mastodon", host "example.org" on port 443 and account "ann" give
// "mastodon/example.org:443/ann". Items are looked up by this exact text, so a change of format
// would leave stored ones unfound.
std::string KeyringKey(std::string_view kind, std::string_view apiHost, std::string_view account) {
    std::string key(kind);
    key.append("/").append(HostWithPort(apiHost)).append("/").append(account);
    return key;
}

void ReadKeyringSecret(const std::string& key, QObject* context, KeyringDone done,
                       std::chrono::milliseconds bound) {
    auto answer = std::make_shared<OnceAnswer>(std::move(done));
    // The timer must take its copy first, because the next line moves `answer` away.
    StartBound(answer, context, bound);
    StartRead(key, context, std::move(answer));
}

void StoreKeyringSecret(const std::string& key, const std::string& secret, QObject* context,
                        KeyringDone done, std::chrono::milliseconds bound) {
    auto answer = std::make_shared<OnceAnswer>(std::move(done));
    // One bound covers both the write and the read that checks it. When it passes, the caller gets
    // kUnavailable even if the write itself went through.
    StartBound(answer, context, bound);
    auto* job = new QKeychain::WritePasswordJob(QString::fromLatin1(kKeyringServiceName));
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(KeyText(key));
    job->setTextData(QString::fromStdString(secret));
    QObject::connect(
        job, &QKeychain::Job::finished, context,
        [answer, key, secret, context](QKeychain::Job* finished) {
            if (finished->error() != QKeychain::NoError) {
                answer->Give({KeyringOutcome::kUnavailable, {}});
                return;
            }
            // Stored: it counts only once the keyring gives the same secret back.
            auto check = std::make_shared<OnceAnswer>([answer, secret](KeyringAnswer read) {
                // A missing item, a failed read and a different secret all count as not stored.
                const bool same = read.outcome == KeyringOutcome::kFound && read.secret == secret;
                answer->Give({same ? KeyringOutcome::kFound : KeyringOutcome::kUnavailable, {}});
            });
            // The check has no timer of its own; the outer one still runs and answers the caller
            // if this read hangs.
            StartRead(key, context, std::move(check));
        });
    job->start();
}

void DeleteKeyringSecret(const std::string& key, QObject* context, KeyringDone done,
                         std::chrono::milliseconds bound) {
    auto answer = std::make_shared<OnceAnswer>(std::move(done));
    StartBound(answer, context, bound);
    auto* job = new QKeychain::DeletePasswordJob(QString::fromLatin1(kKeyringServiceName));
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(KeyText(key));
    QObject::connect(job, &QKeychain::Job::finished, context, [answer](QKeychain::Job* finished) {
        const KeyringOutcome outcome = OutcomeOf(finished->error());
        answer->Give({outcome == KeyringOutcome::kMissing ? KeyringOutcome::kFound : outcome, {}});
    });
    job->start();
}

}  // namespace platform
