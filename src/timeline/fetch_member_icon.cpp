/*
 * Brings one member's icon up to date in at most two HTTP exchanges. A member whose icon is
 * already loaded gets a HEAD request first, and the run ends there unless a Last-Modified value
 * differs from the stamp file. Otherwise a GET rewrites the stamp and icon files, and the bitmap
 * is loaded back from the icon file. Network and file work happen without the view's mutex, which
 * is held only to look at or swap the icon.
 */
#include "timeline/fetch_member_icon.h"

#include "core/net/http.h"
#include "core/text/utf8.h"
#include "stage/child_view.h"
#include "timeline/ui_queue.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace {

// Bounds what ReadStamp returns, and so how many characters DiffersFromStamp compares.
constexpr size_t kStampBytes = 30;

IconRunResult Failed(std::string statusLine = {}) {
    return {IconRunResult::Kind::kFailed, std::move(statusLine)};
}

// Takes an answer apart; nullopt when it is usable, else the run's result.
std::optional<IconRunResult> CheckAnswer(const net::Answer& answer, bool connectFailed,
                                         const net::SplitAnswer& split,
                                         const RunEnvironment& environment) {
    // Tested before the failures: an exchange cut short by the stop flag may look like a failed
    // transfer, and kFailed would make the caller mark the member as failed.
    if (environment.Stopped()) {
        return IconRunResult{IconRunResult::Kind::kStopped, {}};
    }
    if (connectFailed || answer.receiveFailed || !split.complete) {
        return Failed();
    }
    // Only this failure carries text, which the caller may show in a message box.
    if (!net::IsStatusOk(split.statusLine)) {
        return Failed(std::string(split.statusLine));
    }
    return std::nullopt;
}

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
    // A stored "abc" matches "abcd" but not "ab", since substr stops at the end of a shorter
    // value.
    return value.substr(0, stored.size()) != stored;
}

// An empty `icon` drops the current one. The repaint is posted after the lock is released, because
// Post runs its work at once when called on the UI thread.
void StoreIcon(CChildView& view, UiQueue& ui, CChildView::MemberAttr& attr, platform::Bitmap icon) {
    platform::Bitmap previous;
    {
        std::lock_guard lock(view.m_mutex);
        previous = std::exchange(attr.m_icon, std::move(icon));
    }
    // `previous` is released here, outside the lock; a paint that still
    // holds a copy keeps its pixels alive until it is done.
    ui.Post([&view] { view.update(); });
}

}  // namespace

std::string ReadStamp(const std::filesystem::path& file) {
    // O_NOFOLLOW makes the open fail on a symbolic link, which then reads as an empty stamp.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        return {};
    }
    std::string stored(kStampBytes, '\0');
    size_t taken = 0;
    // One read may return fewer bytes than asked for, so it repeats until the buffer is full, the
    // file ends or an error occurs.
    while (taken < kStampBytes) {
        const ssize_t n = ::read(fd, stored.data() + taken, kStampBytes - taken);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        taken += static_cast<size_t>(n);
    }
    ::close(fd);
    // Cuts off the unused zero bytes, which would otherwise take part in the comparison with the
    // header value.
    stored.resize(taken);
    return stored;
}

bool WriteCacheFile(const std::filesystem::path& file, std::string_view bytes) {
    const int fd =
        ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        return false;
    }
    bool written = true;
    // A write may take only part of the bytes; the view shrinks by what was taken until nothing is
    // left.
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            written = false;
            break;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    // close comes first in the condition so that the descriptor is released even after a failed
    // write.
    return ::close(fd) == 0 && written;
}

IconRunResult FetchMemberIcon(CChildView& view, uint32_t member,
                              const std::optional<IconFiles>& files,
                              const RunEnvironment& environment) {
    // The default result is kDone, so the caller marks such a member done instead of trying it
    // again.
    if (member >= view.m_members.size() || !files.has_value()) {
        return {};
    }
    auto* attr = dynamic_cast<CChildView::MemberAttr*>(view.m_members[member].m_attr.get());
    if (attr == nullptr) {
        return {};
    }
    const std::optional<IconAddress> address = ParseIconAddress(attr->m_iconUrl);
    if (!address.has_value()) {
        return {};
    }
    const std::filesystem::path iconFile = view.m_dataFolder / Utf16ToUtf8(files->icon);
    const std::filesystem::path stampFile = view.m_dataFolder / Utf16ToUtf8(files->stamp);
    bool loaded = false;
    {
        std::lock_guard lock(view.m_mutex);
        loaded = !attr->m_icon.isNull();
    }

    if (loaded) {
        const std::string stored = ReadStamp(stampFile);
        bool connectFailed = false;
        const net::Answer answer = net::Exchange(address->server, IconRequest("HEAD", *address),
                                                 environment.limits, &connectFailed);
        const net::SplitAnswer split = net::Split(answer);
        if (auto result = CheckAnswer(answer, connectFailed, split, environment)) {
            return *result;
        }
        for (std::string_view header : split.headers) {
            const std::optional<std::string_view> value = net::LastModifiedValue(header);
            if (value.has_value() && DiffersFromStamp(*value, stored)) {
                // The icon is dropped before the download, so if the GET fails, the next run finds
                // none loaded and skips the HEAD check.
                StoreIcon(view, environment.ui, *attr,
                          {});  // changed on the server: drop and download
                loaded = false;
                break;
            }
        }
        // Still set when no Last-Modified value differed, which includes an answer without that
        // header.
        if (loaded) {
            return {};
        }
    }

    // A check closed its connection; the download opens a new one.
    bool connectFailed = false;
    const net::Answer answer = net::Exchange(address->server, IconRequest("GET", *address),
                                             environment.limits, &connectFailed);
    const net::SplitAnswer split = net::Split(answer);
    if (auto result = CheckAnswer(answer, connectFailed, split, environment)) {
        return *result;
    }
    for (std::string_view header : split.headers) {
        if (const std::optional<std::string_view> value = net::LastModifiedValue(header)) {
            WriteCacheFile(stampFile, *value);
        }
    }
    WriteCacheFile(iconFile, split.body);
    StoreIcon(view, environment.ui, *attr, platform::LoadBitmapFile(iconFile));
    return {};
}
