#include "platform/ui_text.h"

#include <string>

namespace {

// Texts that reach the user as plain strings made without Qt (message box
// texts of worker runs and of the members read).
constexpr const char* kCoreTexts[] = {
    QT_TRANSLATE_NOOP("Kalvex", "通信エラー"),
    QT_TRANSLATE_NOOP("Kalvex", "サーバーの応答に \"member_count\" がありませんでした。"),
    QT_TRANSLATE_NOOP("Kalvex", "サーバーの応答に \"users\" がありませんでした。"),
    QT_TRANSLATE_NOOP("Kalvex", "サーバーの応答に \"next_cursor_str\" がありませんでした。"),
    QT_TRANSLATE_NOOP("Kalvex", "サーバーの応答の \"next_cursor_str\" が正しくありません。"),
    QT_TRANSLATE_NOOP("Kalvex", "Busy?"),
    QT_TRANSLATE_NOOP("Kalvex", "サーバーの応答に \"client_id\" がありませんでした。"),
    QT_TRANSLATE_NOOP("Kalvex", "サーバーの応答に \"access_token\" がありませんでした。"),
    QT_TRANSLATE_NOOP("Kalvex", "Server error"),
    // Card texts of Mastodon statuses (core/service/card_text.h).
    QT_TRANSLATE_NOOP("Kalvex", "[画像]"),
    QT_TRANSLATE_NOOP("Kalvex", "[動画]"),
    QT_TRANSLATE_NOOP("Kalvex", "[音声]"),
    QT_TRANSLATE_NOOP("Kalvex", "[添付]"),
    QT_TRANSLATE_NOOP("Kalvex", "[注意]"),
};

}  // namespace

QString UiText::FromCore(std::string_view utf8) {
    const std::string source(utf8);  // translate() wants a terminated text
    return QCoreApplication::translate("Kalvex", source.c_str());
}

std::span<const char* const> UiText::CoreTexts() {
    return kCoreTexts;
}
