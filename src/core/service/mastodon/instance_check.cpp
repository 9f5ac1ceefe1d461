/*
 * Turns a typed server name into an address and finds out whether a Mastodon instance answers
 * there. InstanceAddressOf works on the text alone, while CheckInstance sends requests: first to
 * the v2 instance endpoint, then to v1 if the first reply leaves the question open.
 */
#include "core/service/mastodon/instance_check.h"

#include "core/net/endpoint.h"
#include "core/service/mastodon/mastodon_answers.h"
#include "core/service/mastodon/mastodon_call.h"
#include "core/service/mastodon/mastodon_requests.h"
#include "core/text/ascii.h"

#include <algorithm>

namespace mastodon {
namespace {

std::string_view TrimBlanks(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) {
        return {};
    }
    const size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

bool HasScheme(std::string_view text, std::string_view scheme) {
    return text.size() >= scheme.size() &&
           EqualsIgnoringAsciiCase(text.substr(0, scheme.size()), scheme);
}

// Why a connection failed, as the exchange says.
std::string ReasonOf(const CallResult& call) {
    return call.reply.failureReason.empty() ? call.reply.answer.failureReason
                                            : call.reply.failureReason;
}

}  // namespace

std::optional<std::string> InstanceAddressOf(std::string_view typed) {
    const std::string_view text = TrimBlanks(typed);
    if (text.empty()) {
        return std::nullopt;
    }
    std::string address;
    if (text.find("://") == std::string_view::npos) {
        address = "https://" + std::string(text);
    } else if (HasScheme(text, "https://") || HasScheme(text, "http://")) {
        address = std::string(text);
    } else {
        return std::nullopt;
    }
    std::optional<net::Endpoint> endpoint = net::ParseEndpoint(address);
    if (!endpoint) {
        return std::nullopt;
    }
    // Host names ignore case, so lower case gives one spelling for "Example.Social" and
    // "example.social".
    std::transform(
        endpoint->host.begin(), endpoint->host.end(), endpoint->host.begin(),
        [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return std::string(endpoint->Scheme()) + "://" + endpoint->Authority();
}

InstanceCheck CheckInstance(std::string_view apiHost, const net::ExchangeLimits& limits) {
    using Outcome = InstanceCheck::Outcome;
    InstanceCheck check;
    for (const int version : {2, 1}) {
        const std::string_view target = version == 2 ? "/api/v2/instance" : "/api/v1/instance";
        const CallResult call = Call(apiHost, GetRequest(apiHost, target, {}), limits);
        // Tested before the reply is judged, so that a stopped exchange is not reported as a
        // failed connection.
        if (limits.stop != nullptr && limits.stop->load()) {
            return {Outcome::kStopped, {}};
        }
        // Read before the kind, so a TLS failure is told as such whatever kind the reply has.
        if (call.reply.answer.tlsFailed) {
            return {Outcome::kTlsFailed, ReasonOf(call)};
        }
        switch (call.reply.kind) {
            case net::ReplyKind::kConnectFailed:
                return {Outcome::kCannotConnect, ReasonOf(call)};
            case net::ReplyKind::kReceiveFailed:
            case net::ReplyKind::kIncomplete:
                return {Outcome::kNoAnswer, ReasonOf(call)};
            case net::ReplyKind::kBadStatus:
                // A 5xx or 429 tells of the server's state, not of what it is, so the check ends
                // here. A 404 goes on to v1.
                if (call.status >= 500 || call.status == 429) {
                    return {Outcome::kServerError, call.RefusalText()};
                }
                check = {Outcome::kNotInstance, call.RefusalText()};
                // Continues the loop, not the switch; after v1 the loop ends and `check` holds the
                // last verdict.
                continue;  // an older server without v2, or another web server
            case net::ReplyKind::kHtml:
                check = {Outcome::kNotInstance, {}};
                continue;
            case net::ReplyKind::kOk:
                break;
        }
        // A good status is not enough: the body must also be an instance answer of the version
        // asked for.
        if (IsInstanceAnswer(call.reply.Body(), version)) {
            return {Outcome::kInstance, {}};
        }
        check = {Outcome::kNotInstance, {}};
    }
    return check;
}

}  // namespace mastodon
