// What the player's workers run, and how a member's icon is addressed and
// cached: the parts that differ between services. The player chooses them
// at list start from the settings (ServiceRuns) and calls them without
// knowing which service runs. Tests put stand-ins in their place to count
// runs without a server, or to change the limits a run gets (a name lookup
// that never answers).
#pragma once

#include "core/lists/member_records.h"
#include "core/lists/read_list_members.h"
#include "core/service/list_service.h"
#include "core/service/list_stream.h"
#include "core/stream/stream_session.h"
#include "core/timeline/icon_names.h"
#include "core/timeline/icon_run.h"
#include "core/timeline/status_ids.h"
#include "core/timeline/timeline_run.h"
#include "platform/settings.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The stream run's body: one connection from connect to end (how it ended,
// as the session says; no streaming address is a refusal for good).
using StreamRun = std::function<stream::SessionResult(const service::StreamRunInput&, const service::StreamRunEvents&,
                                                      const net::ExchangeLimits&)>;

struct PlayerRuns {
    // One timeline run of the list (the service's FetchTimeline, with its
    // credentials); the default brings nothing.
    std::function<TimelineRunResult(const service::TimelineQuery&, const Clock&,
                                    const net::ExchangeLimits&)>
        timeline = [](const service::TimelineQuery&, const Clock&, const net::ExchangeLimits&) {
            TimelineRunResult none;
            none.failure = FetchFailure::kNoList;
            return none;
        };
    std::function<IconRunResult(const IconRunInput&, const net::ExchangeLimits&)> icon =
        RunIconFetch;
    // `listUtf8` is the list's name on the version-1 service, its id on
    // Mastodon (whose members read ignores the owner).
    std::function<ListMembersRead(std::string_view apiHost, std::string_view ownerUtf8,
                                  std::string_view listUtf8, const MembersProgress& progress,
                                  const net::ExchangeLimits& limits)>
        members = ReadListMembers;
    // The address a member's icon is fetched from; nullopt when the
    // member's address cannot be used (the list then does not start).
    std::function<std::optional<std::u16string>(const ExListMember&)> iconAddress =
        [](const ExListMember& member) { return RewriteToBiggerIcon(member.m_profileImageUrl); };
    // The cache files of the icons at these addresses (one entry each,
    // nullopt: the member's icon is not cached).
    std::function<std::vector<std::optional<IconFiles>>(const std::vector<std::u16string>&)>
        iconFiles = NameIconFiles;
    // The time order of two status keys (the service's CompareKeys): where
    // a streamed status goes on the stage.
    std::function<int(std::u16string_view, std::u16string_view)> compareKeys = CompareDecimalIds;
    // What failed requests lead to (the service's Failures()).
    FailurePolicy failurePolicy = FailurePolicy::kPauseUntilUserActs;
    // What a failed icon run shows (the service's IconFailures()).
    IconFailureNotice iconFailures = IconFailureNotice::kBoxOnce;
    // How many icon runs may be out at once (the service's IconRunsAtOnce()).
    uint32_t iconRunsAtOnce = 1;
    // The list stream's run; empty: the service offers no stream.
    StreamRun stream = nullptr;
};

// The runs of the service that `settings` name (service::MakeListService),
// for the API host, its requests signed or authorised with the settings'
// consumer key and secret and the access token with its secret (none:
// unsigned). Card placeholders are shown translated.
PlayerRuns ServiceRuns(const platform::Settings& settings, const std::string& accessToken,
                       const std::string& tokenSecret = {});
