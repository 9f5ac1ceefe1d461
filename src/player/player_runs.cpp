#include "player/player_runs.h"

#include "core/service/make_list_service.h"
#include "platform/ui_text.h"
#include "player/card_time.h"

#include <QDateTime>

#include <memory>

namespace {

std::u16string Shown(const char* sourceText) {
    return UiText::FromCore(sourceText).toStdU16String();
}

service::MediaWords ShownWords(const char* one, const char* many) {
    return {Shown(one), Shown(many)};
}

// The card texts as the interface language shows them; a time as the
// card's name line writes it (CardTimeText).
service::CardTexts ShownCardTexts() {
    service::CardTexts texts;
    texts.image = ShownWords(service::kImagePlaceholder, service::kImagesPlaceholder);
    texts.video = ShownWords(service::kVideoPlaceholder, service::kVideosPlaceholder);
    texts.gifv = ShownWords(service::kGifvPlaceholder, service::kGifvsPlaceholder);
    texts.audio = ShownWords(service::kAudioPlaceholder, service::kAudiosPlaceholder);
    texts.attachment = ShownWords(service::kAttachmentPlaceholder, service::kAttachmentsPlaceholder);
    texts.contentWarning = Shown(service::kContentWarningMark);
    texts.filterWarning = Shown(service::kFilterWarning);
    texts.poll = Shown(service::kPollMark);
    texts.pollEnds = Shown(service::kPollEnds);
    texts.pollClosed = Shown(service::kPollClosed);
    texts.timeText = [](int64_t seconds) {
        return CardTimeText(seconds, QDateTime::currentSecsSinceEpoch(), true).toStdU16String();
    };
    return texts;
}

}  // namespace

PlayerRuns ServiceRuns(const platform::Settings& settings, const std::string& accessToken,
                       const std::string& tokenSecret) {
    // Shared by every run of the list: the service's calls are const and
    // may run on several workers at once.
    const service::Credentials credentials{settings.consumerKey, settings.consumerSecret,
                                           accessToken, tokenSecret};
    const std::shared_ptr<const service::ListService> service = service::MakeListService(
        settings.service, settings.apiHost, ShownCardTexts(), credentials);
    PlayerRuns runs;
    runs.timeline = [service](const service::TimelineQuery& query, const Clock& clock,
                              const net::ExchangeLimits& limits) {
        return service->FetchTimeline(query, clock, limits);
    };
    runs.icon = [service](const IconRunInput& input, const net::ExchangeLimits& limits) {
        return service->FetchIcon(input, limits);
    };
    runs.members = [service, credentials](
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
    runs.failurePolicy = service->Failures();
    runs.iconFailures = service->IconFailures();
    runs.iconRunsAtOnce = service->IconRunsAtOnce();
    if (service->Stream() != nullptr) {
        runs.stream = [service](const service::StreamRunInput& input, const service::StreamRunEvents& events,
                                const net::ExchangeLimits& limits) {
            return service->Stream()->RunStream(input, events, limits);
        };
    }
    return runs;
}
