// The Mastodon client API behind the service interface: OAuth 2 with an
// out-of-band code and PKCE, the account's lists, list members paged by
// "Link", the list timeline paged by max_id (backwards) and min_id
// (forwards, never since_id), avatars cached by address.
#pragma once

#include "core/service/mastodon/card_text.h"
#include "core/service/list_service.h"

#include <memory>
#include <string>

namespace mastodon {

// Bounds of one run: pages of one members read, of one timeline run.
inline constexpr uint32_t kMaxTimelinePages = 20;  // 555 statuses take 14 pages of 40

class MastodonService final : public service::ListService,
                              public service::CodeSignIn,
                              public service::AccountLists,
                              public service::SignedInAccount,
                              public service::ListStream {
  public:
    // `apiHost`: "https://host[:port]" or "http://host:port"; `texts`: the
    // card's placeholder texts as shown; `credentials`: the bearer token its
    // timeline runs and streams carry (none for sign-in and the lists).
    MastodonService(std::string apiHost, CardTexts texts, service::Credentials credentials = {});

    const service::CodeSignIn* SignInWithCode() const override { return this; }
    const service::AccountLists* Lists() const override { return this; }
    const service::SignedInAccount* AccountOfToken() const override { return this; }
    // Ids are opaque: service::CompareStatusKeys.
    int CompareKeys(std::u16string_view a, std::u16string_view b) const override;
    service::SignInStart BeginSignIn(const service::Credentials& stored,
                                     const net::ExchangeLimits& limits) const override;
    service::SignInFinish FinishSignIn(const service::SignInPending& pending, std::string_view code,
                                       const net::ExchangeLimits& limits) const override;
    service::ServiceListsReply FetchLists(const service::Credentials& credentials,
                                          const net::ExchangeLimits& limits) const override;
    // GET /api/v1/accounts/verify_credentials (mastodon_account.cpp).
    service::AccountReply VerifyAccount(const service::Credentials& credentials,
                                        const net::ExchangeLimits& limits) const override;
    ListMembersRead ReadMembers(const service::Credentials& credentials, std::string_view ownerUtf8,
                                std::string_view listId, const MembersProgress& progress,
                                const net::ExchangeLimits& limits) const override;
    TimelineRunResult FetchTimeline(const service::TimelineQuery& query, const Clock& clock,
                                    const net::ExchangeLimits& limits) const override;
    // The avatar's address as the account gives it.
    std::optional<std::u16string> IconAddress(const ExListMember& member) const override;
    IconRunResult FetchIcon(const IconRunInput& input,
                            const net::ExchangeLimits& limits) const override;
    // Avatars are cached under IconCacheName(address), so a changed address
    // is a new file; no address, no file.
    std::vector<std::optional<IconFiles>> IconCacheFiles(
        const std::vector<std::u16string>& addresses) const override;
    // The list stream from the streaming host the instance names: server-sent
    // events, else a WebSocket (mastodon_stream_run.cpp).
    const service::ListStream* Stream() const override { return this; }
    stream::SessionResult RunStream(const service::StreamRunInput& input,
                                    const service::StreamRunEvents& events,
                                    const net::ExchangeLimits& limits) const override;

    const std::string& ApiHost() const { return m_apiHost; }

  private:
    std::string m_apiHost;
    CardTexts m_texts;
    service::Credentials m_credentials;
};

// The file name an avatar is cached under: 32 hex digits of the SHA-256 of
// its address, so a changed address is a new file.
std::string IconCacheName(std::u16string_view address);

}  // namespace mastodon
