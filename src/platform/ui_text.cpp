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
    QT_TRANSLATE_NOOP("Kalvex", "サーバーの応答に \"client_secret\" がありませんでした。"),
    QT_TRANSLATE_NOOP("Kalvex", "サーバーの応答に \"access_token\" がありませんでした。"),
    QT_TRANSLATE_NOOP("Kalvex", "Server error"),
    // Card texts of Mastodon statuses (core/service/card_text.h).
    QT_TRANSLATE_NOOP("Kalvex", "[画像]"),
    QT_TRANSLATE_NOOP("Kalvex", "[画像 %1]"),
    QT_TRANSLATE_NOOP("Kalvex", "[動画]"),
    QT_TRANSLATE_NOOP("Kalvex", "[動画 %1]"),
    QT_TRANSLATE_NOOP("Kalvex", "[GIF]"),
    QT_TRANSLATE_NOOP("Kalvex", "[GIF %1]"),
    QT_TRANSLATE_NOOP("Kalvex", "[音声]"),
    QT_TRANSLATE_NOOP("Kalvex", "[音声 %1]"),
    QT_TRANSLATE_NOOP("Kalvex", "[添付]"),
    QT_TRANSLATE_NOOP("Kalvex", "[添付 %1]"),
    QT_TRANSLATE_NOOP("Kalvex", "[注意]"),
    QT_TRANSLATE_NOOP("Kalvex", "[フィルター: %1]"),
    QT_TRANSLATE_NOOP("Kalvex", "[投票]"),
    QT_TRANSLATE_NOOP("Kalvex", "%1 締め切り"),
    QT_TRANSLATE_NOOP("Kalvex", "締め切り済み"),
    // TLS failures (core/net/tls_failure_texts.h), for the message pane.
    QT_TRANSLATE_NOOP("Kalvex", "TLS: 証明書を検証できませんでした"),
    QT_TRANSLATE_NOOP("Kalvex", "TLS: ハンドシェイクに失敗しました"),
    QT_TRANSLATE_NOOP("Kalvex", "TLS: ハンドシェイクがタイムアウトしました"),
    QT_TRANSLATE_NOOP("Kalvex", "TLS: 設定を用意できませんでした"),
    QT_TRANSLATE_NOOP("Kalvex", "TLS: 認証局のファイルを読めませんでした"),
    QT_TRANSLATE_NOOP("Kalvex", "TLS: セッションを作れませんでした"),
    QT_TRANSLATE_NOOP("Kalvex", "TLS: このホスト名は扱えません"),
    QT_TRANSLATE_NOOP("Kalvex", "TLS: 受信に失敗しました"),
    QT_TRANSLATE_NOOP("Kalvex", "TLS: 送信に失敗しました"),
    QT_TRANSLATE_NOOP("Kalvex", "接続が閉じられました"),
    QT_TRANSLATE_NOOP("Kalvex", "接続が切れました"),
    QT_TRANSLATE_NOOP("Kalvex", "ソケットを待てませんでした"),
};

QString Translate(std::string_view utf8) {
    const std::string source(utf8);  // translate() wants a terminated text
    return QCoreApplication::translate("Kalvex", source.c_str());
}

}  // namespace

QString UiText::FromCore(std::string_view utf8) {
    const QString whole = Translate(utf8);
    if (whole != QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()))) {
        return whole;
    }
    // "<text> (<detail>)": the text and the detail each as the catalogue has
    // them. A text the catalogue does not hold comes back as it is, so an
    // unknown text is shown unchanged either way.
    const size_t open = utf8.find(" (");
    if (open == std::string_view::npos || !utf8.ends_with(')')) {
        return whole;
    }
    const std::string_view detail = utf8.substr(open + 2, utf8.size() - open - 3);
    return Translate(utf8.substr(0, open)) + QStringLiteral(" (") + Translate(detail) +
           QLatin1Char(')');
}

std::span<const char* const> UiText::CoreTexts() {
    return kCoreTexts;
}
