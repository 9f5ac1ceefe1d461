// The reasons a TLS failure gives the user (the message pane shows them).
// They are the program's own Japanese texts, like every text it shows; the
// interface translates them (src/platform/ui_text.cpp lists each one, and a
// test checks that every text here has its English form there). A reason may
// end in a detail in parentheses, "<text> (<detail>)": OpenSSL's own words,
// passed on as they are, or one of the detail texts below.
#pragma once

#include <array>

namespace net::tls_text {

inline constexpr char kCertificateVerifyFailed[] = "TLS: 証明書を検証できませんでした";
inline constexpr char kHandshakeFailed[] = "TLS: ハンドシェイクに失敗しました";
inline constexpr char kHandshakeTimedOut[] = "TLS: ハンドシェイクがタイムアウトしました";
inline constexpr char kNoContext[] = "TLS: 設定を用意できませんでした";
inline constexpr char kCaFileUnreadable[] = "TLS: 認証局のファイルを読めませんでした";
inline constexpr char kNoSession[] = "TLS: セッションを作れませんでした";
inline constexpr char kBadHostName[] = "TLS: このホスト名は扱えません";
inline constexpr char kReadFailed[] = "TLS: 受信に失敗しました";
inline constexpr char kWriteFailed[] = "TLS: 送信に失敗しました";
// Details, where OpenSSL names no reason.
inline constexpr char kConnectionClosed[] = "接続が閉じられました";
inline constexpr char kConnectionBroken[] = "接続が切れました";
inline constexpr char kSocketWaitFailed[] = "ソケットを待てませんでした";

inline constexpr std::array kAll = {
    kCertificateVerifyFailed,
    kHandshakeFailed,
    kHandshakeTimedOut,
    kNoContext,
    kCaFileUnreadable,
    kNoSession,
    kBadHostName,
    kReadFailed,
    kWriteFailed,
    kConnectionClosed,
    kConnectionBroken,
    kSocketWaitFailed,
};

}  // namespace net::tls_text
