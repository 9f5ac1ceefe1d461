// The list stream of the Mastodon service: the streaming host the instance
// names (or the one the input keeps from an earlier connection), then one
// connection in the input's form, falling back to the next form a server
// may need.
#include "core/service/mastodon/mastodon_service.h"
#include "core/service/mastodon/streaming_host.h"
#include "core/stream/websocket_form.h"

namespace mastodon {

// The head's acceptance is told at once: the server streams what comes
// after it, so a catch-up asked for from then on leaves no gap.
stream::SessionResult MastodonService::RunStream(const service::StreamRunInput& input,
                                                 const service::StreamRunEvents& events,
                                                 const net::ExchangeLimits& limits) const {
    stream::SessionResult result;
    // A host found for the list's run before is used as it is: the
    // instance is asked once, not before every reconnect.
    StreamingHost host;
    host.address = input.streamingAddress;
    if (host.address.empty()) {
        host = FindStreamingHost(m_apiHost, m_credentials.token, limits);
    }
    if (host.stopped) {
        result.end = stream::SessionEnd::kStopped;
        return result;
    }
    if (host.address.empty()) {
        result.end =
            host.retryLater ? stream::SessionEnd::kDropped : stream::SessionEnd::kRefusedForGood;
        result.reason = host.reason;
        return result;
    }
    if (!StreamMayCarryToken(m_apiHost, host.address)) {
        result.end = stream::SessionEnd::kInsecure;
        result.reason = "stream address without TLS";
        return result;
    }
    const auto connect = [&](stream::StreamForm kind) {
        stream::StreamTarget target{host.address, input.listId, m_credentials.token};
        target.tokenAsProtocol = kind == stream::StreamForm::kWebSocketTokenAsProtocol;
        stream::StreamFormParts form = kind == stream::StreamForm::kServerSentEvents
                                           ? stream::ServerSentEventsForm(target)
                                           : stream::WebSocketForm(target);
        form.checkHead = [check = std::move(form.checkHead),
                          opened = events.opened](const stream::AnswerHead& head) {
            stream::HeadCheck verdict = check(head);
            if (verdict.verdict == stream::HeadVerdict::kAccepted && opened) {
                opened();
            }
            return verdict;
        };
        const stream::StreamSessionInput session{host.address, limits, input.silenceMs};
        return stream::RunStreamSession(
            session, std::move(form), [&](const stream::StreamMessage& message) {
                // One connection carries one list; an event for another
                // stream or list (a server that multiplexes) is not this
                // stage's.
                if (!StreamNamesList(message.stream, input.listId)) {
                    return;
                }
                if (std::optional<StreamItem> item =
                        ReadStreamItem(message, input.memberIds, m_texts)) {
                    events.change(std::move(*item));
                }
            });
    };
    result = connect(input.form);
    // Mastodon streams server-sent events; servers that stream only over a
    // WebSocket (GoToSocial, Akkoma) refuse that path. A refused event
    // stream is tried once more as a WebSocket, and a WebSocket whose
    // Authorization header is refused (401, 403: servers that read the
    // token only as the subprotocol, as browsers must send it) once more
    // with the token as its subprotocol. The caller keeps the form that
    // opened for the instance's later connections.
    const auto refused = [&result] {
        return !result.opened && (result.end == stream::SessionEnd::kRefused ||
                                  result.end == stream::SessionEnd::kRefusedForGood);
    };
    if (input.fallBack && result.form == stream::StreamForm::kServerSentEvents && refused()) {
        result = connect(stream::StreamForm::kWebSocket);
    }
    if (input.fallBack && result.form == stream::StreamForm::kWebSocket && refused() &&
        (result.refusedStatus == 401 || result.refusedStatus == 403)) {
        result = connect(stream::StreamForm::kWebSocketTokenAsProtocol);
    }
    return result;
}

}  // namespace mastodon
