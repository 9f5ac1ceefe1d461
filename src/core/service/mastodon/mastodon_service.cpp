/*
 * Signs a user in, reads the account's lists and their members, and names the cache files of
 * avatars. Each network step builds a request text, passes it to Call, and turns the classified
 * answer into the outcome type of the service interface. Sign-in takes two steps: BeginSignIn
 * settles the client and makes the PKCE secrets, and FinishSignIn needs the pending data from it
 * to trade the typed code for a token. The methods are const and keep nothing between calls, so
 * the caller holds the pending data and credentials.
 */
#include "core/service/mastodon/mastodon_service.h"

#include "core/service/mastodon/link_header.h"
#include "core/service/mastodon/mastodon_answers.h"
#include "core/service/mastodon/mastodon_call.h"
#include "core/service/mastodon/mastodon_requests.h"
#include "core/service/mastodon/pkce.h"
#include "core/service/status_keys.h"
#include "core/text/ascii.h"
#include "core/text/utf8.h"

#include <openssl/sha.h>

#include <set>

namespace mastodon {
namespace {

using service::Credentials;
using service::ServiceList;
using service::ServiceListsReply;
using service::SignInFinish;
using service::SignInStart;

// The stop flag is optional. Sign-in and FetchLists ask this right after a Call and before judging
// the answer, so a stop is reported as such and not as a network failure.
bool Stopped(const net::ExchangeLimits& limits) {
    return limits.stop != nullptr && limits.stop->load();
}

// The failure text of a sign-in call that did not answer 200.
std::string CallFailureText(const CallResult& call) {
    // The server's own description is preferred, with the status added, as in "Invalid scope (HTTP
    // 422)"; without one RefusalText stands in.
    if (call.Refused()) {
        return call.description.empty()
                   ? call.RefusalText()
                   : call.description + " (HTTP " + std::to_string(call.status) + ")";
    }
    if (call.reply.kind == net::ReplyKind::kHtml) {
        return "Server error";
    }
    return "通信エラー";
}

}  // namespace

MastodonService::MastodonService(std::string apiHost, CardTexts texts,
                                 service::Credentials credentials)
    : m_apiHost(std::move(apiHost)),
      m_texts(std::move(texts)),
      m_credentials(std::move(credentials)) {}

int MastodonService::CompareKeys(std::u16string_view a, std::u16string_view b) const {
    return service::CompareStatusKeys(a, b);
}

SignInStart MastodonService::BeginSignIn(const Credentials& stored,
                                         const net::ExchangeLimits& limits) const {
    SignInStart start;
    // The token stays empty until FinishSignIn fills it.
    start.pending.client = {stored.clientId, stored.clientSecret, {}, {}};
    // A client is usable only with both halves; if either is missing, the check is skipped and a
    // new one is registered.
    bool needClient = stored.clientId.empty() || stored.clientSecret.empty();
    if (!needClient) {
        const CallResult check = Call(
            m_apiHost, ClientCheckRequest(m_apiHost, stored.clientId, stored.clientSecret), limits);
        if (Stopped(limits)) {
            start.outcome = SignInStart::Outcome::kStopped;
            return start;
        }
        // Only a clear "unknown client" registers again; any other failure
        // keeps the stored client for a later try.
        needClient = check.Refused() && (check.status == 401 || check.error == "invalid_client");
        // Reached with a refusal that does not blame the client, such as a 503, or with no usable
        // answer. Sign-in ends here, and no second client is registered.
        if (!check.Ok() && !needClient) {
            start.message = CallFailureText(check);
            start.failureReason = check.reply.failureReason;
            return start;
        }
    }
    if (needClient) {
        const CallResult registered = Call(m_apiHost, RegisterAppRequest(m_apiHost), limits);
        if (Stopped(limits)) {
            start.outcome = SignInStart::Outcome::kStopped;
            return start;
        }
        // Empty both when the call failed and when a good answer lacks a field; the branches below
        // tell the two apart to choose the message.
        const std::optional<RegisteredClient> client =
            registered.Ok() ? ReadRegisteredClient(registered.reply.Body()) : std::nullopt;
        if (!client) {
            if (!registered.Ok()) {
                start.message = CallFailureText(registered);
            } else if (MissingRegistrationField(registered.reply.Body()) == "client_id") {
                start.message = "サーバーの応答に \"client_id\" がありませんでした。";
            } else {
                start.message = "サーバーの応答に \"client_secret\" がありませんでした。";
            }
            start.failureReason = registered.reply.failureReason;
            return start;
        }
        // Replaces the stored client, so the authorize address and the later code exchange both
        // use the new one. The flag tells the caller that pending.client was registered in this
        // call.
        start.pending.client = {client->clientId, client->clientSecret, {}, {}};
        start.clientRegistered = true;
    }
    const std::optional<std::string> verifier = RandomUrlText(32);
    const std::optional<std::string> state = RandomUrlText(16);
    // Without both random values no address is built, even if a client was just registered.
    if (!verifier || !state) {
        start.message = "通信エラー";
        return start;
    }
    // The verifier itself stays in the pending data and only its S256 challenge goes into the
    // address; FinishSignIn sends the verifier with the code.
    start.pending.codeVerifier = *verifier;
    start.pending.state = *state;
    start.authorizeAddress = AuthorizeAddress(m_apiHost, start.pending.client.clientId, *state,
                                              CodeChallengeS256(*verifier));
    start.outcome = SignInStart::Outcome::kOpenBrowser;
    return start;
}

SignInFinish MastodonService::FinishSignIn(const service::SignInPending& pending,
                                           std::string_view code,
                                           const net::ExchangeLimits& limits) const {
    SignInFinish finish;
    // The code is typed or pasted by hand. A blank left at its end would be encoded as "%20" and
    // sent as part of the code.
    const std::string_view typed = TrimSpacesAndTabs(code);
    const CallResult answer =
        Call(m_apiHost,
             CodeTokenRequest(m_apiHost, pending.client.clientId, pending.client.clientSecret,
                              typed, pending.codeVerifier),
             limits);
    if (Stopped(limits)) {
        finish.outcome = SignInFinish::Outcome::kStopped;
        return finish;
    }
    if (answer.Ok()) {
        if (std::optional<std::string> token = ReadAccessToken(answer.reply.Body())) {
            finish.outcome = SignInFinish::Outcome::kSignedIn;
            // The signed-in credentials are the client that asked for the code plus the new token,
            // so a later sign-in can check that client again.
            finish.credentials = pending.client;
            finish.credentials.token = std::move(*token);
            return finish;
        }
        finish.message = "サーバーの応答に \"access_token\" がありませんでした。";
        return finish;
    }
    finish.message = CallFailureText(answer);
    finish.failureReason = answer.reply.failureReason;
    // invalid_client is tested first because it may also come with status 400, which would
    // otherwise count as a bad code. A 400 with any other error, or none, is a rejected code; a
    // 503 leaves the outcome at its initial value.
    if (answer.Refused() && answer.error == "invalid_client") {
        finish.outcome = SignInFinish::Outcome::kClientRejected;
    } else if (answer.Refused() && (answer.error == "invalid_grant" || answer.status == 400)) {
        finish.outcome = SignInFinish::Outcome::kCodeRejected;
    }
    return finish;
}

ServiceListsReply MastodonService::FetchLists(const Credentials& credentials,
                                              const net::ExchangeLimits& limits) const {
    ServiceListsReply reply;
    const CallResult answer =
        Call(m_apiHost, GetRequest(m_apiHost, ListsTarget(), credentials.token), limits);
    reply.failureReason = answer.reply.failureReason;
    if (Stopped(limits)) {
        reply.outcome = lists::UserListsOutcome::kStopped;
        return reply;
    }
    // Every kind but kOk returns from here, so the body is parsed only for a good answer.
    switch (answer.reply.kind) {
        case net::ReplyKind::kConnectFailed:
            reply.outcome = lists::UserListsOutcome::kNoConnection;
            return reply;
        case net::ReplyKind::kReceiveFailed:
        case net::ReplyKind::kIncomplete:
            reply.outcome = lists::UserListsOutcome::kTransferError;
            return reply;
        case net::ReplyKind::kHtml:
            reply.outcome = lists::UserListsOutcome::kBusy;
            return reply;
        case net::ReplyKind::kBadStatus:
            reply.outcome = lists::UserListsOutcome::kBadStatus;
            reply.statusLine = std::string(answer.reply.StatusLine());
            reply.serverError = answer.RefusalText();
            // Only 401 marks the token as rejected; a 403 or 500 is still a bad status but does
            // not blame the token.
            reply.tokenRejected = answer.status == 401;
            return reply;
        case net::ReplyKind::kOk:
            break;
    }
    // A good status with a body that cannot be read as lists is reported as busy, like an HTML
    // page.
    const std::optional<std::vector<ListEntry>> read = ReadLists(answer.reply.Body());
    if (!read) {
        reply.outcome = lists::UserListsOutcome::kBusy;
        return reply;
    }
    reply.outcome = lists::UserListsOutcome::kOk;
    for (const ListEntry& entry : *read) {
        reply.lists.push_back({entry.id, entry.title});
    }
    return reply;
}

// Follows the "next" links page by page and gathers all accounts in one table. The result is all
// or nothing: a failure on a later page returns a fresh result without the members read so far.
ListMembersRead MastodonService::ReadMembers(const Credentials& credentials,
                                             std::string_view /*ownerUtf8*/,
                                             std::string_view listId,
                                             const MembersProgress& progress,
                                             const net::ExchangeLimits& limits) const {
    ListMembersRead read;
    std::string target = ListAccountsTarget(listId);
    // Holds each target requested, the first included, so a link back to an earlier page ends the
    // loop instead of repeating it.
    std::set<std::string> followed{target};
    for (uint32_t pages = 1;; ++pages) {
        const CallResult answer =
            Call(m_apiHost, GetRequest(m_apiHost, target, credentials.token), limits);
        if (!answer.Ok()) {
            ListMembersRead failed;
            failed.failureReason = answer.reply.failureReason;
            switch (answer.reply.kind) {
                case net::ReplyKind::kConnectFailed:
                case net::ReplyKind::kReceiveFailed:
                    failed.result = kConnectFailed;
                    break;
                case net::ReplyKind::kHtml:
                    failed.result = kHtmlAnswer;
                    break;
                // Takes the remaining kinds, such as a bad status or an incomplete answer; only a
                // refusal has a server text to show.
                default:
                    failed.result = kAnswerFailed;
                    failed.message = answer.Refused() ? answer.RefusalText() : "通信エラー";
                    failed.tokenRejected = answer.status == 401;
                    break;
            }
            return failed;
        }
        const std::optional<std::vector<Account>> accounts = ReadAccounts(answer.reply.Body());
        if (!accounts) {
            ListMembersRead failed;
            failed.result = kAnswerFailed;
            failed.message = "通信エラー";
            return failed;
        }
        for (const Account& account : *accounts) {
            ExListMember member;
            member.m_name = account.name;
            member.m_description = account.noteText;
            member.m_screenName = account.acct;
            member.m_profileImageUrl = account.avatarStatic;
            member.m_accountId = account.id;
            read.table.push_back(std::move(member));
        }
        // Counts the members over all pages so far, not those of this page.
        read.memberCount = static_cast<uint32_t>(read.table.size());
        if (progress) {
            // The count of a Mastodon list is known only at its end.
            progress(read.memberCount, read.memberCount);
        }
        // An empty page ends the read even if it links onward. Reaching the page bound is no
        // failure: the members read so far are returned as a loaded list.
        if (accounts->empty() || pages >= kMaxMembersPages) {
            break;
        }
        // The next page comes from the "Link" header and is not computed from account ids. The
        // link is reduced to a target because the request goes to m_apiHost again, with the token.
        const std::optional<std::string> next = FindLink(answer.reply.split.headers, "next");
        const std::optional<std::string> nextTarget =
            next ? SameServerTarget(m_apiHost, *next) : std::nullopt;
        // insert reports false in second when the target is already in the set.
        if (!nextTarget || !followed.insert(*nextTarget).second) {
            break;  // the last page, a link elsewhere, or a circle
        }
        target = *nextTarget;
    }
    read.result = kListLoaded;
    return read;
}

std::optional<std::u16string> MastodonService::IconAddress(const ExListMember& member) const {
    return member.m_profileImageUrl;
}

std::vector<std::optional<IconFiles>> MastodonService::IconCacheFiles(
    const std::vector<std::u16string>& addresses) const {
    std::vector<std::optional<IconFiles>> files;
    files.reserve(addresses.size());
    for (const std::u16string& address : addresses) {
        if (address.empty()) {
            // An empty entry holds the place, so files[i] belongs to addresses[i].
            files.emplace_back();
            continue;
        }
        const std::string name = IconCacheName(address);
        // Widening character by character is enough because the name has only ASCII hex digits.
        const std::u16string icon(name.begin(), name.end());
        files.push_back(IconFiles{icon + u".img", icon + u".txt"});
    }
    return files;
}

std::string IconCacheName(std::u16string_view address) {
    // Hashing the UTF-8 bytes keeps the name independent of the machine's UTF-16 byte order.
    const std::string bytes = Utf16ToUtf8(address);
    uint8_t digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string name;
    // The first 16 of the 32 digest bytes are used, two digits each: 0xA7 adds "a7". Another
    // length or alphabet would change every name, and avatars already cached would no longer be
    // found.
    for (size_t i = 0; i < 16; ++i) {
        name += kHex[digest[i] >> 4];
        name += kHex[digest[i] & 15];
    }
    return name;
}

}  // namespace mastodon
