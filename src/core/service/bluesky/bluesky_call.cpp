/*
 * Sends one AppView query through the Mastodon call and adds the error name and message when the
 * server refused it. ResolveListUri builds on Query to turn a list's creator into the AT URI that
 * the list requests need. Its failures travel in the same XrpcResult, so callers handle a failed
 * resolution like any other failed query.
 */
#include "core/service/bluesky/bluesky_call.h"

#include "core/service/bluesky/bluesky_answers.h"
#include "core/service/bluesky/bluesky_requests.h"
#include "core/service/bluesky/list_address.h"
#include "core/service/mastodon/mastodon_requests.h"

namespace bluesky {

std::string XrpcResult::RefusalText() const {
    std::string text = !message.empty() ? message
                       : !error.empty() ? error
                                        : std::string(call.reply.StatusLine());
    // Status 0 means there is no HTTP status to show, so the suffix is left out.
    if (call.status != 0) {
        text += " (HTTP " + std::to_string(call.status) + ")";
    }
    return text;
}

XrpcResult Query(std::string_view apiHost, std::string_view target,
                 const net::ExchangeLimits& limits) {
    XrpcResult result;
    result.call = mastodon::Call(apiHost, mastodon::GetRequest(apiHost, target, {}), limits);
    if (result.call.Refused()) {
        ErrorAnswer answer = ReadErrorAnswer(result.call.reply.Body());
        result.error = std::move(answer.error);
        result.message = std::move(answer.message);
    }
    return result;
}

std::optional<std::string> ResolveListUri(std::string_view apiHost, std::string_view actor,
                                          std::string_view rkey, const net::ExchangeLimits& limits,
                                          XrpcResult& failed) {
    // A DID needs no lookup, so this path sends no request and leaves `failed` untouched.
    if (IsDid(actor)) {
        return ListUri(actor, rkey);
    }
    XrpcResult answer = Query(apiHost, ResolveHandleTarget(actor), limits);
    if (!answer.call.Ok()) {
        failed = std::move(answer);
        return std::nullopt;
    }
    const std::optional<std::string> did = ReadResolvedDid(answer.call.reply.Body());
    if (!did) {
        failed = std::move(answer);
        // The exchange itself succeeded here, so without this text the caller would have no
        // message to show.
        failed.message = "通信エラー";
        return std::nullopt;
    }
    return ListUri(*did, rkey);
}

}  // namespace bluesky
