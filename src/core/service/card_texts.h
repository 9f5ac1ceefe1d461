// The program's own texts that a card may show in place of a status's text
// (media placeholders, the content-warning mark), for every service. The
// player passes them through its translation and hands them to the service
// as CardTexts.
#pragma once

#include <string>

namespace service {

// UTF-8, the Japanese source texts.
inline constexpr const char* kImagePlaceholder = "[画像]";
inline constexpr const char* kVideoPlaceholder = "[動画]";
inline constexpr const char* kAudioPlaceholder = "[音声]";
inline constexpr const char* kAttachmentPlaceholder = "[添付]";
inline constexpr const char* kContentWarningMark = "[注意]";

// The texts a card uses, as shown (translated or not).
struct CardTexts {
    std::u16string image;
    std::u16string video;  // "video" and "gifv"
    std::u16string audio;
    std::u16string attachment;      // any other kind
    std::u16string contentWarning;  // put before the warning, a space between

    // The source texts above.
    static CardTexts Source();
};

}  // namespace service
