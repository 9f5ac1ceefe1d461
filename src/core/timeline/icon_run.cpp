#include "core/timeline/icon_run.h"

#include "core/net/api_call.h"
#include "core/timeline/icon_files.h"
#include "core/timeline/icon_names.h"

namespace {

std::string IconRequest(std::string_view method, const IconAddress& address) {
    std::string text(method);
    text += ' ';
    text += IconRequestTarget(address.path);
    text += " HTTP/1.1\r\nHost: ";
    text += address.host;
    text += "\r\nConnection: close\r\n\r\n";
    return text;
}

// The value differs when its first n characters are not the stored text
// (n its length): an empty stored text never differs.
bool DiffersFromStamp(std::string_view value, std::string_view stored) {
    return value.substr(0, stored.size()) != stored;
}

// The reply's failure as the run's result; nullopt when the answer is usable.
// An icon answer is not checked for HTML: whatever a 200 brings is the icon.
std::optional<IconRunResult> CheckReply(const net::ApiReply& reply,
                                        const net::ExchangeLimits& limits) {
    IconRunResult result;
    if (limits.stop != nullptr && limits.stop->load()) {
        result.kind = IconRunResult::Kind::kStopped;
        return result;
    }
    switch (reply.kind) {
        case net::ReplyKind::kOk:
        case net::ReplyKind::kHtml:
            return std::nullopt;
        case net::ReplyKind::kBadStatus:
            result.kind = IconRunResult::Kind::kFailed;
            if (reply.split.complete) {
                result.statusLine = std::string(reply.StatusLine());
            }
            return result;
        case net::ReplyKind::kConnectFailed:
        case net::ReplyKind::kReceiveFailed:
        case net::ReplyKind::kIncomplete:
            result.kind = IconRunResult::Kind::kFailed;
            result.failureReason = reply.failureReason;
            return result;
    }
    return std::nullopt;
}

}  // namespace

IconRunResult RunIconFetch(const IconRunInput& input, const net::ExchangeLimits& limits) {
    IconRunResult result;
    if (!input.iconFile.has_value() || !input.stampFile.has_value()) {
        return result;
    }
    const std::optional<IconAddress> address = ParseIconAddress(input.iconUrl);
    if (!address.has_value()) {
        return result;
    }
    if (input.iconLoaded) {
        const std::string stored = ReadStamp(*input.stampFile);
        const net::ApiReply check =
            net::CallApi(address->host, IconRequest("HEAD", *address), limits);
        if (std::optional<IconRunResult> failed = CheckReply(check, limits)) {
            return *failed;
        }
        for (std::string_view header : check.split.headers) {
            const std::optional<std::string_view> value = net::LastModifiedValue(header);
            if (value.has_value() && DiffersFromStamp(*value, stored)) {
                result.dropIcon = true;  // changed on the server: drop and download
                break;
            }
        }
        if (!result.dropIcon) {
            return result;
        }
    }

    // A check closed its connection; the download opens a new one.
    const net::ApiReply download =
        net::CallApi(address->host, IconRequest("GET", *address), limits);
    if (std::optional<IconRunResult> failed = CheckReply(download, limits)) {
        failed->dropIcon = result.dropIcon;
        return *failed;
    }
    std::optional<std::string_view> stamp;
    for (std::string_view header : download.split.headers) {
        if (const std::optional<std::string_view> value = net::LastModifiedValue(header)) {
            stamp = value;
        }
    }
    result.filesWritten = WriteIconFiles(*input.iconFile, download.Body(), *input.stampFile, stamp);
    result.downloaded = true;
    result.bytes = std::string(download.Body());
    return result;
}
