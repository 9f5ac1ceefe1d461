#include "platform/ui_language.h"

#include <QCoreApplication>
#include <QLocale>
#include <QRegularExpression>
#include <QTranslator>

namespace platform {
namespace {

// The compiled English catalogue, embedded as a resource at build time.
constexpr char kEnglishCatalogue[] = ":/i18n/kalvex_en.qm";
constexpr char kTranslatorName[] = "kalvexUiTranslator";

// The language part of a tag: "en" for "en-US", "en_GB" and "en".
QString LanguagePart(const QString& tag) {
    const qsizetype end = tag.indexOf(QRegularExpression(QStringLiteral("[-_.@]")));
    return (end < 0 ? tag : tag.left(end)).toLower();
}

}  // namespace

std::optional<UiLanguage> ParseUiLanguage(const QString& name) {
    if (name == QLatin1String("ja")) {
        return UiLanguage::kJapanese;
    }
    if (name == QLatin1String("en")) {
        return UiLanguage::kEnglish;
    }
    return std::nullopt;
}

UiLanguage ChooseUiLanguage(const QStringList& desktopLanguages, std::optional<UiLanguage> chosen) {
    if (chosen) {
        return *chosen;
    }
    if (!desktopLanguages.isEmpty() && LanguagePart(desktopLanguages.front()) == u"en") {
        return UiLanguage::kEnglish;
    }
    return UiLanguage::kJapanese;
}

UiLanguage DesktopUiLanguage(std::optional<UiLanguage> chosen) {
    return ChooseUiLanguage(QLocale::system().uiLanguages(), chosen);
}

bool SetUiLanguage(UiLanguage language) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) {
        return false;
    }
    // The translator is a child of the application object, found by name,
    // so that switching back and forth reuses one catalogue.
    auto* translator =
        app->findChild<QTranslator*>(QLatin1String(kTranslatorName), Qt::FindDirectChildrenOnly);
    if (language == UiLanguage::kJapanese) {
        if (translator != nullptr) {
            QCoreApplication::removeTranslator(translator);
        }
        return true;
    }
    if (translator == nullptr) {
        translator = new QTranslator(app);  // owned by the application object
        translator->setObjectName(QLatin1String(kTranslatorName));
    }
    if (translator->isEmpty() && !translator->load(QLatin1String(kEnglishCatalogue))) {
        return false;
    }
    QCoreApplication::removeTranslator(translator);  // installed once at most
    return QCoreApplication::installTranslator(translator);
}

}  // namespace platform
