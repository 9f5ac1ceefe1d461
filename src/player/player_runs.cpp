#include "player/player_runs.h"

#include "core/service/make_list_service.h"
#include "core/service/streaming_host.h"
#include "core/stream/websocket_form.h"
#include "platform/ui_text.h"

#include <memory>

namespace {

std::u16string Shown(const char* sourceText) {
    return UiText::FromCore(sourceText).toStdU16String();
}

// The card texts as the interface language shows them.
mastodon::CardTexts ShownCardTexts() {
    mastodon::CardTexts texts;
    texts.image = Shown(mastodon::kImagePlaceholder);
    texts.video = Shown(mastodon::kVideoPlaceholder);
    texts.audio = Shown(mastodon::kAudioPlaceholder);
    texts.attachment = Shown(mastodon::kAttachmentPlaceholder);
    texts.contentWarning = Shown(mastodon::kContentWarningMark);
    return texts;
}

// The list stream in the input's form from the host the instance names.
// The head's acceptance is told at once: the server streams what comes
// after it, so a catch-up asked for from then on leaves no gap.
stream::SessionResult RunMastodonStream(const std::string& apiHost, const std::string& accessToken,
                                        const mastodon::CardTexts& texts,
                                        const StreamRunInput& input, const StreamRunEvents& events,
                                        const net::ExchangeLimits& limits) {
    stream::SessionResult result;
    const mastodon::StreamingHost host = mastodon::FindStreamingHost(apiHost, accessToken, limits);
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
    const auto connect = [&](stream::StreamForm kind) {
        stream::StreamTarget target{host.address, input.listId, accessToken};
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
                if (std::optional<mastodon::StreamItem> item =
                        mastodon::ReadStreamItem(message, input.memberIds, texts)) {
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
    // with the token as its subprotocol. The player keeps the form that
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

}  // namespace

PlayerRuns ServiceRuns(const platform::Settings& settings, const std::string& accessToken) {
    // Shared by every run of the list: the service's calls are const and
    // may run on several workers at once.
    const std::shared_ptr<const service::ListService> service =
        service::MakeListService(settings.service, settings.apiHost, ShownCardTexts());
    PlayerRuns runs;
    runs.timeline = [service](const TimelineRunInput& input, const Clock& clock,
                              const net::ExchangeLimits& limits) {
        return service->FetchTimeline(input, clock, limits);
    };
    runs.icon = [service](const IconRunInput& input, const net::ExchangeLimits& limits) {
        return service->FetchIcon(input, limits);
    };
    runs.members = [service, credentials = service::Credentials{{}, {}, accessToken, {}}](
                       std::string_view, std::string_view ownerUtf8, std::string_view listId,
                       const MembersProgress& progress, const net::ExchangeLimits& limits) {
        return service->ReadMembers(credentials, ownerUtf8, listId, progress, limits);
    };
    runs.iconAddress = [service](const ExListMember& member) {
        return service->IconAddress(member);
    };
    runs.iconFiles = [service](const std::vector<std::u16string>& addresses) {
        return service->IconCacheFiles(addresses);
    };
    runs.compareKeys = [service](std::u16string_view a, std::u16string_view b) {
        return service->CompareKeys(a, b);
    };
    if (settings.service == service::ServiceKind::kMastodon) {
        runs.stream = [apiHost = settings.apiHost, accessToken, texts = ShownCardTexts()](
                          const StreamRunInput& input, const StreamRunEvents& events,
                          const net::ExchangeLimits& limits) {
            return RunMastodonStream(apiHost, accessToken, texts, input, events, limits);
        };
    }
    return runs;
}
