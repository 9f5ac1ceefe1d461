// The credentials of a Mastodon instance: the client registered there (its id
// and secret) and the access token, kept per instance (the service and the API
// host with its port) in <data>/Ostrelle/Kalvex/Mastodon/<host>:<port>/:
//   client.tt  line 1 the client id,  line 2 the client secret
//   token.tt   line 1 the client id the token was issued to,  line 2 the token
// Each second line is sealed, or the keyring mark when the desktop's keyring
// holds the secret (under "Kalvex", key mastodon/<host>:<port>/client/<id> or
// .../token/<id>). Files of mode 0600; no secret is ever in clear text.
#pragma once

#include "oauth/credentials_store.h"
#include "platform/settings.h"

#include <QString>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

class QObject;
class QWidget;
class UiServices;

inline constexpr char kMastodonClientFileName[] = "client.tt";
inline constexpr char kMastodonTokenFileName[] = "token.tt";

// The instance's folder (not created here).
std::filesystem::path MastodonCredentialsFolder(const platform::Settings& settings);

// The keyring key of the client secret ("client") or the token ("token").
std::string MastodonKeyringKey(const platform::Settings& settings, std::string_view what,
                               std::string_view clientId);

// The credentials command on the Mastodon service, as LoadCredentialsThen is
// on version 1 (same results; the outcome's token is the bearer token and its
// secret is empty). A kept token is read and given at once (no network).
// Without one, the token dialog runs (from the event loop, parent
// `dialogParent`, `openingNote` in its status line) with the kept client; a
// client it registers is kept at once, the token once the dialog closed with
// it. A marked file the keyring does not answer for gives
// kCredentialsKeyringUnread, with nothing deleted and no dialog run. `done`
// does not run when `context` is destroyed first.
void LoadMastodonCredentialsThen(const platform::Settings& settings, UiServices& ui,
                                 QWidget* dialogParent, QObject* context,
                                 const QString& openingNote, CredentialsDone done);

// Forgets the kept token (its file, and its keyring item), keeping the client:
// the server refused the token. `then` runs once the keyring answered (at once
// without a keyring item), so a token kept afterwards is never deleted by it;
// not at all when `context` is destroyed first.
void DropMastodonToken(const platform::Settings& settings, QObject* context,
                       std::function<void()> then);
