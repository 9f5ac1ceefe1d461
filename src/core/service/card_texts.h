// The program's own texts that a card may show beside or in place of a
// status's text (media markers, the content-warning mark, a poll's words, a
// filter's warning), for every service. The player passes them through its
// translation and hands them to the service as CardTexts, with the function
// that writes a time as the interface shows it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace service {

// UTF-8, the Japanese source texts. A "%1" is replaced by a count, a
// title or a time.
inline constexpr const char* kImagePlaceholder = "[画像]";
inline constexpr const char* kImagesPlaceholder = "[画像 %1]";
inline constexpr const char* kVideoPlaceholder = "[動画]";
inline constexpr const char* kVideosPlaceholder = "[動画 %1]";
inline constexpr const char* kGifvPlaceholder = "[GIF]";
inline constexpr const char* kGifvsPlaceholder = "[GIF %1]";
inline constexpr const char* kAudioPlaceholder = "[音声]";
inline constexpr const char* kAudiosPlaceholder = "[音声 %1]";
inline constexpr const char* kAttachmentPlaceholder = "[添付]";
inline constexpr const char* kAttachmentsPlaceholder = "[添付 %1]";
inline constexpr const char* kContentWarningMark = "[注意]";
inline constexpr const char* kFilterWarning = "[フィルター: %1]";
inline constexpr const char* kPollMark = "[投票]";
inline constexpr const char* kPollEnds = "%1 締め切り";
inline constexpr const char* kPollClosed = "締め切り済み";

// A kind of media: one marker for one of them, another (with "%1") for more.
struct MediaWords {
    std::u16string one;
    std::u16string many;
};

// The texts a card uses, as shown (translated or not).
struct CardTexts {
    MediaWords image;
    MediaWords video;
    MediaWords gifv;
    MediaWords audio;
    MediaWords attachment;          // any other kind
    std::u16string contentWarning;  // put before the warning, a space between
    std::u16string filterWarning;   // a filter's title for "%1"
    std::u16string poll;            // before a poll's options
    std::u16string pollEnds;        // "%1": when it ends
    std::u16string pollClosed;
    // A time as the interface writes it (Unix seconds); empty: UTC,
    // "YYYY-MM-DD HH:MM". Called on the workers: it must be reentrant.
    std::function<std::u16string(int64_t)> timeText;

    // The source texts above.
    static CardTexts Source();
};

// `pattern` with its "%1" replaced by `value`.
std::u16string Filled(const std::u16string& pattern, const std::u16string& value);

}  // namespace service
