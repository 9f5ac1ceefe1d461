// Bluesky's public lists behind the service interface, read from an AppView
// without signing in: the list named by its creator (a DID, or a handle
// resolved to one) and its record key, members from app.bsky.graph.getList,
// statuses from app.bsky.feed.getListFeed paged back by its opaque cursor,
// newer ones from its first pages, avatars as the AppView gives them.
//
// No sign-in, no account lists, no stream: those capabilities are absent.
#pragma once

#include "core/service/card_texts.h"
#include "core/service/list_service.h"
#include "core/service/mastodon/mastodon_service.h"

#include <string>

namespace bluesky {

// Bounds of one run.
inline constexpr uint32_t kMaxMembersPages = 200;  // 20,000 members
inline constexpr uint32_t kMaxTimelinePages = 20;  // 555 statuses take 6 pages of 100

// A member's key in the member table: its DID, and for the clock member
// (its description begins with "Clock") the DID followed by this mark: the
// feed's authors carry no description, so a run tells the clock's posts by
// the key the members read gave.
inline constexpr char16_t kClockKeyMark[] = u" clock";

class BlueskyService final : public service::ListService {
  public:
    // `apiHost`: the AppView, "https://host[:port]" or "http://host:port".
    BlueskyService(std::string apiHost, service::CardTexts texts);

    // Public lists play with no sign-in.
    service::SignInKind SignIn() const override { return service::SignInKind::kNone; }

    // Keys are StatusKey's: byte order is the feed's order.
    int CompareKeys(std::u16string_view a, std::u16string_view b) const override;
    // `ownerUtf8`: the list's creator (DID or handle); `listId`: its record key.
    ListMembersRead ReadMembers(const service::Credentials& credentials, std::string_view ownerUtf8,
                                std::string_view listId, const MembersProgress& progress,
                                const net::ExchangeLimits& limits) const override;
    TimelineRunResult FetchTimeline(const service::TimelineQuery& query, const Clock& clock,
                                    const net::ExchangeLimits& limits) const override;
    // Avatars are fetched and cached as on Mastodon: by address, the bytes
    // deciding the format (the AppView's answers may name another one).
    std::optional<std::u16string> IconAddress(const ExListMember& member) const override;
    IconRunResult FetchIcon(const IconRunInput& input,
                            const net::ExchangeLimits& limits) const override;
    std::vector<std::optional<IconFiles>> IconCacheFiles(
        const std::vector<std::u16string>& addresses) const override;

  private:
    std::string m_apiHost;
    service::CardTexts m_texts;
    mastodon::MastodonService m_avatars;  // its avatar run only
};

}  // namespace bluesky
