// No user-visible text bypasses the translation: outside the Qt-free core,
// every literal with non-ASCII characters is the text of UiText::tr or of
// QT_TRANSLATE_NOOP("Kalvex", ...). The scanner is checked on small
// sources first, then run over the whole src/ tree.
#include "support/literal_scan.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

TEST(BareTexts, ScannerFindsOnlyUntranslatedNonAsciiLiterals) {
    const struct {
        const char* what;
        const char* source;
        std::vector<int> lines;  // lines of the texts reported
    } cases[] = {
        {"translated", R"c(f(UiText::tr("ファイル (&F)"));)c", {}},
        {"marked for a table",
         R"c(const char* t = QT_TRANSLATE_NOOP("Kalvex", "通信エラー");)c",
         {}},
        {"plain", R"c(f(QStringLiteral("ファイル"));)c", {1}},
        {"std::string", "std::string m = \"通信エラー\";", {1}},
        {"another context", R"c(QT_TRANSLATE_NOOP("Other", "通信エラー"))c", {1}},
        {"a class's own tr", R"c(tr("ファイル"))c", {1}},
        {"ASCII and escapes pass, a bare ellipsis not",
         R"c(f(QStringLiteral("Exit"), "Reading… no", "\u2014");)c",
         {1}},
        {"comments", "// \"ファイル\"\n/* \"ファイル\"\n \"ファイル\" */ int x;", {}},
        {"line after a block comment", "/* a\nb */\nf(\"ファイル\");", {3}},
        {"concatenated pieces", "UiText::tr(\"a\\n\"\n           \"ファイル\");", {}},
        {"escaped quotes", R"c(f("\"ファイル\""); g(UiText::tr("x"));)c", {1}},
        {"prefixed and raw", "f(u8\"ファ\");\ng(u\"ファ\");\nh(R\"(\"ファ\")\");", {1, 2, 3}},
        {"raw translated", "UiText::tr(R\"(ファ\"イル)\");", {}},
        {"quote in a char literal", "char q = '\"'; f(\"ファイル\");", {1}},
        {"digit separator", "int n = 1'000; f(\"ファイル\");", {1}},
        {"allowed by a comment", "QFont f(QStringLiteral(\"ＭＳ ゴシック\"));  // not UI text", {}},
        {"tr call closed before", R"c(f(UiText::tr("a"), "ファイル");)c", {1}},
    };
    for (const auto& item : cases) {
        std::vector<int> lines;
        for (const BareText& text : FindBareTexts(item.source)) {
            lines.push_back(text.line);
        }
        // Vector equality also checks order and count, so a text reported twice on one line fails
        // the case.
        EXPECT_EQ(lines, item.lines) << item.what;
    }
}

TEST(BareTexts, NoneOutsideTheCore) {
    const std::filesystem::path root = std::filesystem::path(KALVEX_SOURCE_DIR) / "src";
    // Iterating a directory that does not exist would throw; stopping here names the path instead.
    ASSERT_TRUE(std::filesystem::is_directory(root)) << root;
    int files = 0;
    std::ostringstream report;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        const std::filesystem::path& path = entry.path();
        // The generic form has forward slashes on Windows too, which the "core/" prefix test below
        // needs.
        const std::string relative = path.lexically_relative(root).generic_string();
        // The slash in "core/" keeps a sibling such as "core_x/a.cpp" in the scan. The walk still
        // descends into core and skips its files one by one.
        if (!entry.is_regular_file() || relative.starts_with("core/") ||
            (path.extension() != ".cpp" && path.extension() != ".h")) {
            continue;
        }
        std::ifstream in(path, std::ios::binary);
        const std::string source((std::istreambuf_iterator<char>(in)), {});
        ++files;
        for (const BareText& text : FindBareTexts(source)) {
            report << "src/" << relative << ':' << text.line << ": " << text.literal << '\n';
        }
    }
    // An empty walk would leave the report empty and pass, so at least 21 scanned files are
    // required.
    EXPECT_GT(files, 20);
    // Findings are gathered over the whole tree first, so one failing run lists them all as path,
    // line and literal.
    EXPECT_EQ(report.str(), "")
        << "texts that bypass UiText::tr / QT_TRANSLATE_NOOP(\"Kalvex\", ...)";
}

}  // namespace
