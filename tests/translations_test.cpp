// The English catalogue is complete: lupdate, run over src/ into a copy of
// translations/kalvex_en.ts, finds no text without a finished English
// translation and no translation whose text is gone from the sources.
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

namespace {

struct Entry {
    QString source;
    QString type;  // "" finished, "unfinished", "vanished", "obsolete"
    QString translation;
};

// A translation's text; one with plural forms (<numerusform>) gives them
// joined, or an empty text when any form is empty.
QString ReadTranslation(QXmlStreamReader& xml) {
    QString text;
    bool formMissing = false;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::Characters) {
            text += xml.text();
        } else if (token == QXmlStreamReader::StartElement && xml.name() == u"numerusform") {
            const QString form = xml.readElementText();
            formMissing = formMissing || form.isEmpty();
            text += form;
        } else if (token == QXmlStreamReader::EndElement && xml.name() == u"translation") {
            break;
        }
    }
    return formMissing ? QString() : text.trimmed();
}

std::vector<Entry> ReadCatalogue(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    QXmlStreamReader xml(&file);
    std::vector<Entry> entries;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) {
            continue;
        }
        if (xml.name() == u"message") {
            entries.emplace_back();
        } else if (xml.name() == u"source" && !entries.empty()) {
            entries.back().source = xml.readElementText();
        } else if (xml.name() == u"translation" && !entries.empty()) {
            entries.back().type = xml.attributes().value(QLatin1String("type")).toString();
            entries.back().translation = ReadTranslation(xml);
        }
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return entries;
}

TEST(Translations, EveryTextInTheSourcesHasAFinishedEnglishTranslation) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString copy = folder.filePath(QStringLiteral("kalvex_en.ts"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(KALVEX_SOURCE_DIR "/translations/kalvex_en.ts"), copy));
    QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
    const std::vector<Entry> before = ReadCatalogue(copy);

    // The same options as scripts/update-translations, except that texts gone
    // from the sources are kept (marked vanished) so that they show here.
    QProcess lupdate;
    lupdate.setWorkingDirectory(QStringLiteral(KALVEX_SOURCE_DIR));
    lupdate.start(
        QStringLiteral(KALVEX_LUPDATE),
        {QStringLiteral("-locations"), QStringLiteral("none"), QStringLiteral("-source-language"),
         QStringLiteral("ja"), QStringLiteral("-target-language"), QStringLiteral("en"),
         QStringLiteral("src"), QStringLiteral("-ts"), copy});
    ASSERT_TRUE(lupdate.waitForFinished(120000)) << "lupdate did not finish";
    ASSERT_EQ(lupdate.exitCode(), 0) << lupdate.readAllStandardError().toStdString();

    const std::vector<Entry> after = ReadCatalogue(copy);
    EXPECT_GT(after.size(), 40u);
    EXPECT_EQ(after.size(), before.size())
        << "lupdate added texts: run scripts/update-translations";
    std::string faults;
    for (const Entry& entry : after) {
        if (entry.type == u"unfinished" || entry.translation.isEmpty()) {
            faults += "no English translation: " + entry.source.toStdString() + "\n";
        } else if (!entry.type.isEmpty()) {
            faults += entry.type.toStdString() +
                      " (no longer in src/): " + entry.source.toStdString() + "\n";
        }
    }
    EXPECT_EQ(faults, "") << "edit translations/kalvex_en.ts after scripts/update-translations";
}

}  // namespace
