/*
 * Merges settings in layers, each overriding the one before: defaults, the INI file, the KALVEX_
 * environment variables, then the caller's overrides. The Take helpers leave a value alone when
 * their source gives nothing usable, so the lower layer shows through. The host is checked against
 * the service only once both are final. In the other direction, a ServerChoice is applied to
 * settings in memory by WithServer and written to the INI file by SaveServerChoice. No state is
 * kept between calls; the file carries it.
 */
#include "platform/settings.h"

#include "core/service/bluesky/list_address.h"
#include "platform/private_file.h"

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>

#include <cstdlib>

namespace platform {
namespace {

// Whether the variable was set (and not empty).
bool TakeFromEnvironment(const char* variable, std::string& value) {
    const char* text = std::getenv(variable);
    // An empty variable counts as unset, so `value` keeps what the file or the default gave it.
    if (text != nullptr && text[0] != '\0') {
        value = text;
        return true;
    }
    return false;
}

// The largest configuration file read back for rewriting.
constexpr size_t kMaxSettingsFileBytes = 1 << 20;

void TakeOverride(const std::optional<std::string>& given, std::string& value) {
    // Unlike the environment, an override that is present but empty still replaces the value: a
    // given "" clears a key read from the file.
    if (given) {
        value = *given;
    }
}

void TakeService(std::string_view text, service::ServiceKind& value) {
    // An unknown word changes nothing: with Service=mastodon in the file and KALVEX_SERVICE=xyz,
    // the service stays Mastodon.
    if (const std::optional<service::ServiceKind> kind = ParseServiceName(text)) {
        value = *kind;
    }
}

}  // namespace

// Case does not matter but spaces do: "Mastodon" matches, " mastodon" gives nullopt. Accepts each
// name that ServiceName returns, so a saved service reads back as the same kind.
std::optional<service::ServiceKind> ParseServiceName(std::string_view text) {
    const QString name = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    if (name.compare(QStringLiteral("v1"), Qt::CaseInsensitive) == 0) {
        return service::ServiceKind::kVersion1;
    }
    if (name.compare(QStringLiteral("mastodon"), Qt::CaseInsensitive) == 0) {
        return service::ServiceKind::kMastodon;
    }
    if (name.compare(QStringLiteral("bluesky"), Qt::CaseInsensitive) == 0) {
        return service::ServiceKind::kBluesky;
    }
    return std::nullopt;
}

// Trims the text before comparing. An empty or unknown word gives nullopt, leaving the fallback to
// the caller; LoadSettings uses kFollow.
std::optional<RevealWarnings> ParseRevealWarnings(std::string_view text) {
    const QString name =
        QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).trimmed();
    if (name.compare(QStringLiteral("never"), Qt::CaseInsensitive) == 0) {
        return RevealWarnings::kNever;
    }
    if (name.compare(QStringLiteral("follow"), Qt::CaseInsensitive) == 0) {
        return RevealWarnings::kFollow;
    }
    if (name.compare(QStringLiteral("always"), Qt::CaseInsensitive) == 0) {
        return RevealWarnings::kAlways;
    }
    return std::nullopt;
}

std::string_view ServiceName(service::ServiceKind kind) {
    switch (kind) {
        case service::ServiceKind::kMastodon:
            return "mastodon";
        case service::ServiceKind::kBluesky:
            return "bluesky";
        // Leaves the switch for the shared return below, so a value outside the enumerators also
        // gives "v1".
        case service::ServiceKind::kVersion1:
            break;
    }
    return "v1";
}

bool NeedsConsumerKey(const Settings& settings) {
    return settings.service == service::ServiceKind::kVersion1;
}

// There is no "unknown" result: every word but "file", the empty one included, means the keyring.
// A caller that wants to keep an earlier choice must test for empty text first.
SecretStoreChoice ParseSecretStoreChoice(std::string_view text) {
    const QString word = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    return word.trimmed().compare(QStringLiteral("file"), Qt::CaseInsensitive) == 0
               ? SecretStoreChoice::kFile
               : SecretStoreChoice::kKeyring;
}

std::filesystem::path SettingsFile(const Folders& folders) {
    return folders.config / "Ostrelle" / "Kalvex.conf";
}

Settings LoadSettings(const Folders& folders, const SettingsOverrides& overrides) {
    Settings settings;
    settings.folders = folders;
    settings.keepStatuses = true;
    settings.serviceConfigured = false;
    // Tracks whether any layer named a host, since `apiHost` alone cannot tell a default from a
    // host that was given.
    bool hostGiven = false;
    const std::filesystem::path file = SettingsFile(folders);
    std::error_code ignored;
    // A missing file, or a path that is not a regular file, skips this layer without an error.
    if (std::filesystem::is_regular_file(file, ignored)) {
        QSettings ini(QString::fromStdString(file.string()), QSettings::IniFormat);
        settings.consumerKey = ini.value("ConsumerKey").toString().toStdString();
        settings.consumerSecret = ini.value("ConsumerSecret").toString().toStdString();
        const QString host = ini.value("ApiHost").toString();
        if (!host.isEmpty()) {
            settings.apiHost = host.toStdString();
            hostGiven = true;
        }
        settings.caFile = ini.value("CaFile").toString().toStdString();
        settings.follow = ini.value("Follow", false).toBool();
        settings.revealWarnings =
            ParseRevealWarnings(ini.value("RevealWarnings").toString().toStdString())
                .value_or(RevealWarnings::kFollow);
        settings.keepStatuses = ini.value("KeepStatuses", true).toBool();
        TakeService(ini.value("Service").toString().toStdString(), settings.service);
        // The presence of the Service key is enough here, whatever its value; the host and the
        // consumer key must be non-empty.
        settings.serviceConfigured =
            ini.contains("Service") || !host.isEmpty() || !settings.consumerKey.empty();
        settings.secretStore =
            ParseSecretStoreChoice(ini.value("SecretStore").toString().toStdString());
    }
    // The empty check matters: parsing "" would give kKeyring and undo SecretStore=file from the
    // configuration file.
    if (const char* store = std::getenv("KALVEX_SECRET_STORE");
        store != nullptr && store[0] != '\0') {
        settings.secretStore = ParseSecretStoreChoice(store);
    }
    // `given` collects whether a consumer key, host or service was named outside the file. The
    // consumer secret and the CA file do not count, as neither says which server to use.
    bool given = TakeFromEnvironment("KALVEX_CONSUMER_KEY", settings.consumerKey);
    TakeFromEnvironment("KALVEX_CONSUMER_SECRET", settings.consumerSecret);
    if (TakeFromEnvironment("KALVEX_API_HOST", settings.apiHost)) {
        given = true;
        hostGiven = true;
    }
    TakeFromEnvironment("KALVEX_CA_FILE", settings.caFile);
    if (const char* service = std::getenv("KALVEX_SERVICE"); service != nullptr) {
        TakeService(service, settings.service);
        given = given || service[0] != '\0';
    }
    given = given || overrides.consumerKey.has_value() || overrides.apiHost.has_value() ||
            overrides.service.has_value();
    settings.serviceConfigured = settings.serviceConfigured || given;
    TakeOverride(overrides.consumerKey, settings.consumerKey);
    TakeOverride(overrides.consumerSecret, settings.consumerSecret);
    TakeOverride(overrides.apiHost, settings.apiHost);
    if (overrides.follow) {
        settings.follow = *overrides.follow;
    }
    if (overrides.service) {
        settings.service = *overrides.service;
    }
    // The default host is the version-1 API's: a Mastodon service that names
    // no instance has no server yet, and the start dialog asks for one.
    hostGiven = hostGiven || overrides.apiHost.has_value();
    // Must come after the overrides, when the service is final. With only KALVEX_SERVICE=mastodon
    // set, `given` made serviceConfigured true above, and this turns it back to false.
    if (settings.service == service::ServiceKind::kMastodon && !hostGiven) {
        settings.serviceConfigured = false;
    }
    // Bluesky's public lists are read from the public AppView unless a host
    // is named.
    if (settings.service == service::ServiceKind::kBluesky && !hostGiven) {
        settings.apiHost = bluesky::kDefaultAppView;
    }
    return settings;
}

net::ExchangeLimits ExchangeLimitsFor(const Settings& settings) {
    net::ExchangeLimits limits;
    limits.caFile = settings.caFile;
    limits.connectTimeoutMs = settings.connectTimeoutMs;
    return limits;
}

// Works on its own copy, so the caller's settings stay as they were; folders, follow and the rest
// carry over. Nothing is written to disk.
Settings WithServer(Settings settings, const ServerChoice& choice) {
    settings.service = choice.service;
    settings.apiHost = choice.apiHost;
    settings.consumerKey = choice.consumerKey;
    settings.consumerSecret = choice.consumerSecret;
    settings.serviceConfigured = true;
    return settings;
}

// The real file is replaced only by the last step, so a failure before that leaves the old
// settings in place.
bool SaveServerChoice(const Folders& folders, const ServerChoice& choice) {
    const std::filesystem::path file = SettingsFile(folders);
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    if (error) {
        return false;
    }
    // QSettings writes the INI text (every other key as it was); it writes
    // into a copy in a private (0700) folder beside the file, so a consumer
    // secret never leaves the configuration folder, and the text then
    // replaces the file in one atomic, private write.
    const QTemporaryDir work(QString::fromStdString(file.parent_path().string()) +
                             QStringLiteral("/.kalvex-settings-XXXXXX"));
    // The folder and the copy in it are removed when `work` goes out of scope, on the failure
    // returns too.
    if (!work.isValid()) {
        return false;
    }
    const QString copy = work.filePath(QStringLiteral("Kalvex.conf"));
    if (std::filesystem::exists(file, error)) {
        // Asks for one byte over the limit to detect a longer file: 1048576 bytes pass, 1048577
        // fail. Going on with a cut-off text would lose the keys at its end.
        const std::optional<std::string> old = ReadFileStart(file, kMaxSettingsFileBytes + 1);
        if (!old || old->size() > kMaxSettingsFileBytes ||
            !WritePrivateFile(copy.toStdString(), *old)) {
            return false;
        }
    }
    {
        QSettings ini(copy, QSettings::IniFormat);
        ini.setValue("Service", QString::fromUtf8(ServiceName(choice.service)));
        ini.setValue("ApiHost", QString::fromStdString(choice.apiHost));
        // For the other services, the consumer key and secret already in the file stay there
        // untouched.
        if (choice.service == service::ServiceKind::kVersion1) {
            ini.setValue("ConsumerKey", QString::fromStdString(choice.consumerKey));
            ini.setValue("ConsumerSecret", QString::fromStdString(choice.consumerSecret));
        }
        // Writes now, so that status() can report a failure and the copy is complete before it is
        // read back.
        ini.sync();
        if (ini.status() != QSettings::NoError) {
            return false;
        }
    }
    const std::optional<std::string> text =
        ReadFileStart(copy.toStdString(), kMaxSettingsFileBytes + 1);
    return text && text->size() <= kMaxSettingsFileBytes && WritePrivateFile(file, *text);
}

// Changes only the Follow key, directly in the settings file; the other keys keep their values.
bool SaveFollowSetting(const Folders& folders, bool follow) {
    const std::filesystem::path file = SettingsFile(folders);
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    if (error) {
        return false;
    }
    {
        QSettings ini(QString::fromStdString(file.string()), QSettings::IniFormat);
        ini.setValue("Follow", follow);
        ini.sync();
        if (ini.status() != QSettings::NoError) {
            return false;
        }
    }
    // The file can hold the consumer secret, so its mode is set to exactly 0600, whatever it was
    // created with. If this fails the result is false although Follow is already stored.
    std::filesystem::permissions(
        file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
        std::filesystem::perm_options::replace, error);
    return !error;
}

}  // namespace platform
