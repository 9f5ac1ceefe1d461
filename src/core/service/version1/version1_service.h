// The version-1 API behind the service interface, for the playback: the
// members read, the timeline and icon runs, the icons' addresses and cache
// files are the core's own version-1 functions (ReadListMembers,
// RunTimelineFetch, RunIconFetch, RewriteToBiggerIcon, NameIconFiles).
//
// Signing in (the OAuth 1.0a PIN flow) and finding lists (by a user's name,
// lists::FetchUserLists) keep their own dialogs on this service: it offers
// neither a code sign-in nor the account's lists (its lists are the saved
// ones, Lists.TL), and has no stream.
#pragma once

#include "core/service/list_service.h"

#include <string>

namespace service {

class Version1Service final : public ListService {
  public:
    // `apiHost`: "[https://]host[:port]" as the settings hold it.
    // `credentials`: the consumer key and secret (clientId, clientSecret)
    // and the access token with its secret that timeline requests are
    // signed with; no token: they go out unsigned.
    Version1Service(std::string apiHost, Credentials credentials = {})
        : m_apiHost(std::move(apiHost)), m_credentials(std::move(credentials)) {}

    // Ids are decimal numbers of any length: CompareDecimalIds.
    int CompareKeys(std::u16string_view a, std::u16string_view b) const override;
    // A server failure pauses the list until the user updates or resumes.
    FailurePolicy Failures() const override { return FailurePolicy::kPauseUntilUserActs; }
    // The icon host's status line shows in a box, once per member.
    IconFailureNotice IconFailures() const override { return IconFailureNotice::kBoxOnce; }
    // One icon run at a time: the icons lie on the service's own icon host,
    // and a notice's box holds the runs after it.
    uint32_t IconRunsAtOnce() const override { return 1; }
    // Twitter's lists and Tweets.
    ServiceWords Words() const override { return ServiceWords::kTwitter; }
    // Reads the members of `ownerUtf8`'s list `listId` (its name); the
    // requests are not signed.
    ListMembersRead ReadMembers(const Credentials& credentials, std::string_view ownerUtf8,
                                std::string_view listId, const MembersProgress& progress,
                                const net::ExchangeLimits& limits) const override;
    TimelineRunResult FetchTimeline(const TimelineQuery& query, const Clock& clock,
                                    const net::ExchangeLimits& limits) const override;
    // The profile image's address rewritten to the "bigger" size.
    std::optional<std::u16string> IconAddress(const ExListMember& member) const override;
    IconRunResult FetchIcon(const IconRunInput& input,
                            const net::ExchangeLimits& limits) const override;
    // Each icon under its address's last segment (NameIconFiles).
    std::vector<std::optional<IconFiles>> IconCacheFiles(
        const std::vector<std::u16string>& addresses) const override;

  private:
    std::string m_apiHost;
    Credentials m_credentials;
};

}  // namespace service
