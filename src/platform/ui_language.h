// The language of the user interface: the program's own (Japanese) texts,
// or their English translation from the catalogue built into the program.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace platform {

enum class UiLanguage { kJapanese, kEnglish };

// "ja" or "en" (as given to --lang); nullopt for anything else.
std::optional<UiLanguage> ParseUiLanguage(const QString& name);

// English when the first of the desktop's UI languages (as
// QLocale::uiLanguages() lists them: "en", "en-US", "en_GB", ...) is
// English, the program's own texts otherwise (also for "C" and "POSIX" and
// an empty list). `chosen` (the --lang option) overrides the desktop.
UiLanguage ChooseUiLanguage(const QStringList& desktopLanguages,
                            std::optional<UiLanguage> chosen = std::nullopt);

// The choice for this desktop: QLocale::system().uiLanguages() and `chosen`.
UiLanguage DesktopUiLanguage(std::optional<UiLanguage> chosen = std::nullopt);

// Makes every text shown from now on appear in `language`: installs the
// English catalogue in the application object, or removes it. Widgets made
// before the call keep their texts. Call on the UI thread after the
// application object exists. Returns false when the English catalogue
// cannot be loaded (the program's own texts are shown then).
bool SetUiLanguage(UiLanguage language);

}  // namespace platform
