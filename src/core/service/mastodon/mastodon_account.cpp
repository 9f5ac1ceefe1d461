// The signed-in account of a Mastodon instance: who the token belongs to.
#include "core/service/mastodon/mastodon_answers.h"
#include "core/service/mastodon/mastodon_call.h"
#include "core/service/mastodon/mastodon_requests.h"
#include "core/service/mastodon/mastodon_service.h"

namespace mastodon {

// Makes one authorized GET and sorts its result. The failure reason is copied before the first
// return, so every outcome carries it.
service::AccountReply MastodonService::VerifyAccount(const service::Credentials& credentials,
                                                     const net::ExchangeLimits& limits) const {
    using Outcome = service::AccountReply::Outcome;
    service::AccountReply reply;
    const CallResult call = Call(
        m_apiHost, GetRequest(m_apiHost, "/api/v1/accounts/verify_credentials", credentials.token),
        limits);
    reply.failureReason = call.reply.failureReason;
    // Tested before the status: once the flag is set, even a complete answer is dropped and
    // reported as stopped.
    if (limits.stop != nullptr && limits.stop->load()) {
        reply.outcome = Outcome::kStopped;
        return reply;
    }
    // A 401 has its own outcome, so it must be taken out before the general failure branch below.
    if (call.status == 401) {
        reply.outcome = Outcome::kTokenRejected;
        reply.message = call.RefusalText();
        return reply;
    }
    // The outcome keeps its initial value here. RefusalText needs a whole answer; otherwise the
    // bare status line has to do.
    if (!call.Ok()) {
        reply.message = call.Refused() ? call.RefusalText() : std::string(call.reply.StatusLine());
        return reply;
    }
    std::optional<mastodon::Account> account = ReadAccount(call.reply.Body());
    if (!account) {
        return reply;  // an answer that names no account: kFailed with no text of its own
    }
    reply.outcome = Outcome::kOk;
    reply.displayName = std::move(account->name);
    reply.acct = std::move(account->acct);
    return reply;
}

}  // namespace mastodon
