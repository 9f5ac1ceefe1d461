// The avatar run of the Mastodon service. Avatars are cached by address:
// Mastodon gives every uploaded file a new name, so an address that the
// stamp file already holds is the icon on disk, and a changed one is fetched
// again. The avatar may lie on another host (a media host, over TLS); no
// token is sent with it. Avatar hosts are many and some are gone or silent:
// each fetch has tight bounds of its own, so one such host holds the other
// members' avatars only briefly, and an answer of more than
// kMaxAvatarBytes is refused as soon as its length or its bytes pass it.
#include "core/service/mastodon/mastodon_service.h"
#include "core/text/utf8.h"
#include "core/timeline/icon_files.h"

#include "core/net/api_call.h"
#include "core/net/endpoint.h"
#include "core/net/user_agent.h"

#include <algorithm>
#include <fstream>

namespace mastodon {
namespace {

constexpr size_t kMaxStampBytes = 4096;

constexpr int kAvatarConnectMs = 3000;    // the lookup, the connect, the TLS handshake: each
constexpr int kAvatarDeadlineMs = 10000;  // the whole answer, from the request sent
constexpr size_t kMaxAvatarBytes = size_t{4} << 20;

// The settings' limits, tightened for one avatar.
net::ExchangeLimits AvatarLimits(const net::ExchangeLimits& limits) {
    net::ExchangeLimits avatar = limits;
    avatar.connectTimeoutMs = std::min(avatar.connectTimeoutMs, kAvatarConnectMs);
    avatar.answerDeadlineMs = std::min(avatar.answerDeadlineMs, kAvatarDeadlineMs);
    avatar.receiveTimeoutMs = std::min(avatar.receiveTimeoutMs, kAvatarDeadlineMs);
    avatar.maxAnswerBytes = std::min(avatar.maxAnswerBytes, kMaxAvatarBytes);
    return avatar;
}

// An answer saying the avatar is gone for good: the default icon shows, and
// asking again in this run would bring the same.
bool AvatarGone(std::string_view statusLine) {
    return statusLine.starts_with("HTTP/1.1 404 ") || statusLine.starts_with("HTTP/1.1 410 ") ||
           statusLine.starts_with("HTTP/1.0 404 ") || statusLine.starts_with("HTTP/1.0 410 ");
}

// The address stored beside an icon; empty when it cannot be read.
std::string ReadAddressStamp(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::string bytes(kMaxStampBytes + 1, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<size_t>(in.gcount()));
    return bytes.size() > kMaxStampBytes ? std::string() : bytes;
}

struct AvatarTarget {
    std::string server;  // "scheme://authority"
    std::string host;    // Host header value
    std::string target;  // "/path[?query]" with unsafe bytes escaped
};

std::optional<AvatarTarget> ParseAvatarAddress(std::string_view address) {
    const size_t schemeEnd = address.find("://");
    if (schemeEnd == std::string_view::npos) {
        return std::nullopt;
    }
    const size_t pathStart = address.find('/', schemeEnd + 3);
    if (pathStart == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view server = address.substr(0, pathStart);
    const std::optional<net::Endpoint> endpoint = net::ParseEndpoint(server);
    if (!endpoint) {
        return std::nullopt;
    }
    AvatarTarget parsed{std::string(server), endpoint->Authority(), {}};
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (const char c : address.substr(pathStart)) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '#') {
            break;
        }
        if (byte <= 0x20 || byte >= 0x7F) {
            parsed.target += '%';
            parsed.target += kHex[byte >> 4];
            parsed.target += kHex[byte & 15];
        } else {
            parsed.target += c;
        }
    }
    return parsed;
}

}  // namespace

IconRunResult MastodonService::FetchIcon(const IconRunInput& input,
                                         const net::ExchangeLimits& limits) const {
    IconRunResult result;
    const std::string address = Utf16ToUtf8(input.iconUrl);
    const std::optional<AvatarTarget> avatar = ParseAvatarAddress(address);
    if (!avatar || !input.iconFile || !input.stampFile) {
        return result;  // nothing to fetch
    }
    if (input.iconLoaded && ReadAddressStamp(*input.stampFile) == address) {
        return result;  // the icon on disk is this address's
    }
    const std::string request = "GET " + avatar->target + " HTTP/1.1\r\nHost: " + avatar->host +
                                "\r\nConnection: close\r\n" + std::string(net::UserAgentLine()) +
                                "\r\n";
    net::ApiReply reply = net::CallApi(avatar->server, request, AvatarLimits(limits));
    if (limits.stop != nullptr && limits.stop->load()) {
        result.kind = IconRunResult::Kind::kStopped;
        return result;
    }
    // Whatever a 200 brings is the avatar, whatever its Content-Type says:
    // the decoder goes by the bytes, and bytes no reader takes show the
    // default icon without a retry.
    // An avatar that is gone, or too large to be one, is not asked for again
    // in this run: the default icon shows.
    const bool tooLarge = reply.kind == net::ReplyKind::kReceiveFailed &&
                          reply.answer.failureReason == net::kAnswerTooLarge;
    if (tooLarge || (reply.kind == net::ReplyKind::kBadStatus && AvatarGone(reply.StatusLine()))) {
        result.dropIcon = input.iconLoaded;
        return result;
    }
    if (!reply.Ok() && reply.kind != net::ReplyKind::kHtml) {
        result.kind = IconRunResult::Kind::kFailed;
        result.failureReason = reply.failureReason;
        if (reply.kind == net::ReplyKind::kBadStatus && reply.split.complete) {
            result.statusLine = std::string(reply.StatusLine());
        }
        return result;
    }
    result.dropIcon = input.iconLoaded;
    result.downloaded = true;
    result.bytes = std::string(reply.Body());
    result.filesWritten =
        WriteIconFiles(*input.iconFile, result.bytes, *input.stampFile, std::string_view(address));
    return result;
}

}  // namespace mastodon
