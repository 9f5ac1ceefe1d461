/*
 * Answers the list service's calls by handing each one to a free core function, adding what the
 * object was built with. The host and the credentials are set in the constructor and only read
 * here, since every method is const. Member reads and timeline runs take the host from the object,
 * while the icon methods work from their arguments alone.
 */
#include "core/service/version1/version1_service.h"

#include "core/timeline/status_ids.h"

namespace service {

int Version1Service::CompareKeys(std::u16string_view a, std::u16string_view b) const {
    return CompareDecimalIds(a, b);
}

// The credentials passed in are ignored, so a different account given here does not change the
// read.
ListMembersRead Version1Service::ReadMembers(const Credentials& /*credentials*/,
                                             std::string_view ownerUtf8, std::string_view listId,
                                             const MembersProgress& progress,
                                             const net::ExchangeLimits& limits) const {
    return ReadListMembers(m_apiHost, ownerUtf8, listId, progress, limits);
}

// The host and the signing data come from the object; the owner, the list, the update mode and the
// held range come from the query.
TimelineRunResult Version1Service::FetchTimeline(const TimelineQuery& query, const Clock& clock,
                                                 const net::ExchangeLimits& limits) const {
    TimelineRunInput input;
    input.apiHost = m_apiHost;
    input.consumerKey = m_credentials.clientId;
    input.consumerSecret = m_credentials.clientSecret;
    // An empty token is not assigned, so input.token keeps its initial value.
    if (!m_credentials.token.empty()) {
        input.token = m_credentials.token;
    }
    input.tokenSecret = m_credentials.tokenSecret;
    input.ownerUtf8 = query.ownerUtf8;
    input.listUtf8 = query.listUtf8;
    input.updateMode = query.updateMode;
    input.held = query.held;
    input.oldestId = query.oldestKey;
    input.newestId = query.newestKey;
    input.memberNames = query.memberNames;
    return RunTimelineFetch(input, clock, limits);
}

std::optional<std::u16string> Version1Service::IconAddress(const ExListMember& member) const {
    return RewriteToBiggerIcon(member.m_profileImageUrl);
}

IconRunResult Version1Service::FetchIcon(const IconRunInput& input,
                                         const net::ExchangeLimits& limits) const {
    return RunIconFetch(input, limits);
}

std::vector<std::optional<IconFiles>> Version1Service::IconCacheFiles(
    const std::vector<std::u16string>& addresses) const {
    return NameIconFiles(addresses);
}

}  // namespace service
