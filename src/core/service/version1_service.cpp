/*
 * Serves one API through free core functions and gives fixed replies to the sign-in and list calls
 * it does not carry out. Neither sign-in step nor the list lookup sends a request or looks at its
 * arguments. Member reads add the host held by the object, whereas timeline and icon runs pass the
 * caller's input on as it is.
 */
#include "core/service/version1_service.h"

#include "core/timeline/status_ids.h"

namespace service {

namespace {

constexpr char kOwnDialogText[] = "version 1 signs in through its PIN dialog";

}  // namespace

int Version1Service::CompareKeys(std::u16string_view a, std::u16string_view b) const {
    return CompareDecimalIds(a, b);
}

// Fails at once with a fixed message, so no pending sign-in is filled in for FinishSignIn to
// continue.
SignInStart Version1Service::BeginSignIn(const Credentials& /*stored*/,
                                         const net::ExchangeLimits& /*limits*/) const {
    SignInStart start;
    start.outcome = SignInStart::Outcome::kFailed;
    start.message = kOwnDialogText;
    return start;
}

// Ignores the pending state and the code, and gives the same failure as BeginSignIn, whatever was
// entered.
SignInFinish Version1Service::FinishSignIn(const SignInPending& /*pending*/,
                                           std::string_view /*code*/,
                                           const net::ExchangeLimits& /*limits*/) const {
    SignInFinish finish;
    finish.outcome = SignInFinish::Outcome::kFailed;
    finish.message = kOwnDialogText;
    return finish;
}

// Reports success with nothing but the outcome set, so a caller that checks it does not take the
// missing lists for an error.
ServiceListsReply Version1Service::FetchLists(const Credentials& /*credentials*/,
                                              const net::ExchangeLimits& /*limits*/) const {
    ServiceListsReply reply;
    reply.outcome = lists::UserListsOutcome::kOk;
    return reply;
}

ListMembersRead Version1Service::ReadMembers(const Credentials& /*credentials*/,
                                             std::string_view ownerUtf8, std::string_view listId,
                                             const MembersProgress& progress,
                                             const net::ExchangeLimits& limits) const {
    return ReadListMembers(m_apiHost, ownerUtf8, listId, progress, limits);
}

// Nothing from the object is added here: the caller must have put the host and any signing data
// into the input.
TimelineRunResult Version1Service::FetchTimeline(const TimelineRunInput& input, const Clock& clock,
                                                 const net::ExchangeLimits& limits) const {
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
