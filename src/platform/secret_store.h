// The desktop's keyring (a Secret Service such as GNOME Keyring, reached
// through QtKeychain) as a store of single secrets. Items stand under the
// service name "Kalvex" and a key that names the service kind, the API host
// with its port and the account; the key and the label hold nothing secret.
//
// Every call is asynchronous: it starts a QtKeychain job and returns at once;
// `done` runs later on the calling thread's event loop, exactly once, unless
// `context` is destroyed first. A job that has not answered after `bound`
// is answered as kUnavailable (its late answer is dropped), so a caller that
// waits for the answer before going on waits for a bounded time.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

class QObject;

namespace platform {

inline constexpr char kKeyringServiceName[] = "Kalvex";
inline constexpr std::chrono::milliseconds kKeyringAnswerBound{30000};

enum class KeyringOutcome {
    kFound,        // read: the secret is set; write: stored and read back equal
    kMissing,      // no such item, or a locked keyring whose unlock was cancelled
    kUnavailable,  // no Secret Service on the bus, refused, or no answer in time
};

struct KeyringAnswer {
    KeyringOutcome outcome = KeyringOutcome::kUnavailable;
    std::string secret;  // read: the secret when kFound
};

using KeyringDone = std::function<void(KeyringAnswer)>;

// "<host>:<port>" as `apiHost` names them (the scheme's default port written
// out, an IPv6 host in brackets; the text as given when it is no address).
std::string HostWithPort(std::string_view apiHost);

// "<kind>/<host>:<port>/<account>", the host and port as HostWithPort gives them.
std::string KeyringKey(std::string_view kind, std::string_view apiHost, std::string_view account);

void ReadKeyringSecret(const std::string& key, QObject* context, KeyringDone done,
                       std::chrono::milliseconds bound = kKeyringAnswerBound);

// Writes the secret, then reads it back: kFound only when the keyring
// returned the same secret.
void StoreKeyringSecret(const std::string& key, const std::string& secret, QObject* context,
                        KeyringDone done, std::chrono::milliseconds bound = kKeyringAnswerBound);

// Removes the item: kFound when it was removed or was not there (kMissing is
// never given), kUnavailable when the keyring could not be asked.
void DeleteKeyringSecret(const std::string& key, QObject* context, KeyringDone done,
                         std::chrono::milliseconds bound = kKeyringAnswerBound);

}  // namespace platform
