#include "platform/settings.h"

#include <QSettings>

#include <cstdlib>

namespace platform {
namespace {

void TakeFromEnvironment(const char* variable, std::string& value) {
    const char* text = std::getenv(variable);
    if (text != nullptr && text[0] != '\0') {
        value = text;
    }
}

void TakeOverride(const std::optional<std::string>& given, std::string& value) {
    if (given) {
        value = *given;
    }
}

void TakeService(std::string_view text, service::ServiceKind& value) {
    if (const std::optional<service::ServiceKind> kind = ParseServiceName(text)) {
        value = *kind;
    }
}

}  // namespace

std::optional<service::ServiceKind> ParseServiceName(std::string_view text) {
    const QString name = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    if (name.compare(QStringLiteral("v1"), Qt::CaseInsensitive) == 0) {
        return service::ServiceKind::kVersion1;
    }
    if (name.compare(QStringLiteral("mastodon"), Qt::CaseInsensitive) == 0) {
        return service::ServiceKind::kMastodon;
    }
    return std::nullopt;
}

std::string_view ServiceName(service::ServiceKind kind) {
    return kind == service::ServiceKind::kMastodon ? "mastodon" : "v1";
}

bool NeedsConsumerKey(const Settings& settings) {
    return settings.service == service::ServiceKind::kVersion1;
}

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
    const std::filesystem::path file = SettingsFile(folders);
    std::error_code ignored;
    if (std::filesystem::is_regular_file(file, ignored)) {
        QSettings ini(QString::fromStdString(file.string()), QSettings::IniFormat);
        settings.consumerKey = ini.value("ConsumerKey").toString().toStdString();
        settings.consumerSecret = ini.value("ConsumerSecret").toString().toStdString();
        const QString host = ini.value("ApiHost").toString();
        if (!host.isEmpty()) {
            settings.apiHost = host.toStdString();
        }
        settings.caFile = ini.value("CaFile").toString().toStdString();
        settings.follow = ini.value("Follow", false).toBool();
        settings.keepStatuses = ini.value("KeepStatuses", true).toBool();
        TakeService(ini.value("Service").toString().toStdString(), settings.service);
        settings.secretStore =
            ParseSecretStoreChoice(ini.value("SecretStore").toString().toStdString());
    }
    if (const char* store = std::getenv("KALVEX_SECRET_STORE");
        store != nullptr && store[0] != '\0') {
        settings.secretStore = ParseSecretStoreChoice(store);
    }
    TakeFromEnvironment("KALVEX_CONSUMER_KEY", settings.consumerKey);
    TakeFromEnvironment("KALVEX_CONSUMER_SECRET", settings.consumerSecret);
    TakeFromEnvironment("KALVEX_API_HOST", settings.apiHost);
    TakeFromEnvironment("KALVEX_CA_FILE", settings.caFile);
    if (const char* service = std::getenv("KALVEX_SERVICE"); service != nullptr) {
        TakeService(service, settings.service);
    }
    TakeOverride(overrides.consumerKey, settings.consumerKey);
    TakeOverride(overrides.consumerSecret, settings.consumerSecret);
    TakeOverride(overrides.apiHost, settings.apiHost);
    if (overrides.follow) {
        settings.follow = *overrides.follow;
    }
    if (overrides.service) {
        settings.service = *overrides.service;
    }
    return settings;
}

net::ExchangeLimits ExchangeLimitsFor(const Settings& settings) {
    net::ExchangeLimits limits;
    limits.caFile = settings.caFile;
    limits.connectTimeoutMs = settings.connectTimeoutMs;
    return limits;
}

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
    std::filesystem::permissions(
        file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
        std::filesystem::perm_options::replace, error);
    return !error;
}

}  // namespace platform
