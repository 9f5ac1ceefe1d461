// The list file: reading every line-ending variant, skipping non-entries,
// appending and reading back, and splitting an entry into its parts.
#include "core/lists/list_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Entries = std::vector<std::u16string>;

// UTF-16LE bytes of `text` (no byte-order mark).
std::string Le(std::u16string_view text) {
    std::string bytes;
    for (char16_t unit : text) {
        // Works on UTF-16 units, not on characters, so a character outside the basic plane gives
        // four bytes. For example 山 (U+5C71) becomes 71 5C.
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return bytes;
}

struct ParseCase {
    const char* what;
    std::string bytes;
    Entries expected;
};

TEST(ListFile, ParsesEveryLineEndingAndSkipsWhatIsNoEntry) {
    // A line counts as an entry if it starts with "@" and has a slash somewhere, so "@/" passes
    // although both its halves are empty. Blank lines between mixed endings vanish. In the first
    // odd-length case the stray byte belongs to the last line, so "@b/y" is dropped whole rather
    // than kept in part.
    const std::vector<ParseCase> cases = {
        {"CR LF", Le(u"@a/x\r\n@b/y\r\n@c/z\r\n"), {u"@a/x", u"@b/y", u"@c/z"}},
        {"LF alone", Le(u"@a/x\n@b/y\n"), {u"@a/x", u"@b/y"}},
        {"CR alone", Le(u"@a/x\r@b/y\r"), {u"@a/x", u"@b/y"}},
        {"mixed, last line unended", Le(u"@a/x\r\n\n\r@b/y\r@c/z"), {u"@a/x", u"@b/y", u"@c/z"}},
        {"no @ or no slash", Le(u"a/x\r\n@ax\r\n@/\r\n@a/x\r\n"), {u"@/", u"@a/x"}},
        {"slash only as first char", Le(u"/ab\r\n@/x\r\n"), {u"@/x"}},
        {"byte-order mark first is skipped", Le(u"\uFEFF@a/x\r\n@b/y\r\n"), {u"@a/x", u"@b/y"}},
        {"the mark elsewhere is a character", Le(u"@a/x\r\n\uFEFF@b/y\r\n"), {u"@a/x"}},
        {"a mark alone", Le(u"\uFEFF"), {}},
        {"odd length drops the cut line", Le(u"@a/x\r\n@b/y") + "@", {u"@a/x"}},
        {"odd length after a line end", Le(u"@a/x\r\n") + "@", {u"@a/x"}},
        {"non-ASCII and spaces", Le(u"@山田/日本 の リスト\r\n"), {u"@山田/日本 の リスト"}},
        {"empty file", "", {}},
    };
    for (const ParseCase& c : cases) {
        EXPECT_EQ(lists::ParseListFile(c.bytes), c.expected) << c.what;
    }
}

// Only the folder is created here. m_file is just a path until a test writes to it, so each test
// decides whether it starts as nothing, a file or a folder.
class ListFileOnDisk : public testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/kalvex-listfile-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_folder = pattern;
        m_file = m_folder / lists::kListFileName;
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }

    std::string FileBytes() const {
        // Binary mode and stream iterators give the bytes unchanged, including zeros and line
        // ends, which a formatted read would stop at or skip.
        std::ifstream in(m_file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    std::filesystem::path m_folder;
    std::filesystem::path m_file;
};

TEST_F(ListFileOnDisk, MissingOrUnreadableFileHasNoEntries) {
    EXPECT_TRUE(lists::ReadListFile(m_file).empty());
    std::filesystem::create_directory(m_file);  // opens, but every read fails
    EXPECT_TRUE(lists::ReadListFile(m_file).empty());
}

TEST_F(ListFileOnDisk, AppendedEntriesReadBackUnchangedAfterAnyExistingEnding) {
    // Files written by hand or other editors may end their last line in any
    // way, or not at all; an appended entry must still come back whole.
    const std::vector<std::string> existing = {
        "",
        Le(u"@a/x\r\n"),
        Le(u"@a/x\n"),
        Le(u"@a/x\r"),
        Le(u"@a/x"),
        Le(u"@a/x\r\n") + "@",  // cut inside a unit
        Le(u"\uFEFF@a/x\r\n"),  // an editor's byte-order mark
    };
    for (const std::string& start : existing) {
        {
            // The inner block closes the stream, and so flushes it, before AppendListEntry opens
            // the same file.
            std::ofstream out(m_file, std::ios::binary | std::ios::trunc);
            out << start;
        }
        // Two appends in a row check two things: the first has to cope with whatever ending was
        // there, and the second follows an ending that the function wrote itself.
        ASSERT_TRUE(lists::AppendListEntry(m_file, u"@山田 太郎/リスト one"));
        ASSERT_TRUE(lists::AppendListEntry(m_file, u"@b/\U0001F600"));
        Entries expected;
        // Every start but the empty one holds exactly "@a/x". In the cut case 12 good bytes are
        // followed by a single stray one, and the append must not let it shift the units that
        // follow by a byte.
        if (!start.empty()) {
            expected.push_back(u"@a/x");
        }
        expected.push_back(u"@山田 太郎/リスト one");
        expected.push_back(u"@b/\U0001F600");
        EXPECT_EQ(lists::ReadListFile(m_file), expected) << "after " << start.size() << " bytes";
    }
}

TEST_F(ListFileOnDisk, AppendWritesUtf16LeWithCrLfAndNoByteOrderMarkOwnerOnly) {
    // The mask belongs to the whole process, so the old value is kept and put back at the end.
    // With 022 an ordinary new file of mode 0666 would come out as 0644, readable by others, so
    // 0600 below can't be the mask's doing.
    const mode_t previousMask = ::umask(022);  // the usual mask would leave 0644
    ASSERT_TRUE(lists::AppendListEntry(m_file, u"@a/é"));
    // The length is passed because the literal contains zero bytes, at which the string would
    // otherwise end. Six units of two bytes make 12: "@", "a", "/", é as E9 00, CR and LF.
    EXPECT_EQ(FileBytes(), std::string("@\0a\0/\0\xE9\0\r\0\n\0", 12));
    EXPECT_EQ(std::filesystem::status(m_file).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    // A file an older run left readable by others is made private on the next append.
    std::filesystem::permissions(
        m_file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                    std::filesystem::perms::group_read | std::filesystem::perms::others_read);
    ASSERT_TRUE(lists::AppendListEntry(m_file, u"@b/c"));
    EXPECT_EQ(std::filesystem::status(m_file).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    ::umask(previousMask);
}

TEST_F(ListFileOnDisk, EntryWithALineBreakIsNotWritten) {
    ASSERT_TRUE(lists::AppendListEntry(m_file, u"@a/x"));
    EXPECT_FALSE(lists::AppendListEntry(m_file, u"@a/evil\r\n@victim/injected"));
    // A lone LF is refused as well, since the parser accepts it as a line end and would read the
    // entry back in two pieces.
    EXPECT_FALSE(lists::AppendListEntry(m_file, u"@a/b\nc"));
    EXPECT_EQ(lists::ReadListFile(m_file), Entries{u"@a/x"});
}

TEST_F(ListFileOnDisk, AppendFailsWhenTheFileCannotBeOpened) {
    // Appending creates the file but not its parent folder, so the caller has to make that first.
    EXPECT_FALSE(lists::AppendListEntry(m_folder / "missing" / "Lists.TL", u"@a/x"));
    std::filesystem::create_directory(m_file);  // a folder where the file should be
    EXPECT_FALSE(lists::AppendListEntry(m_file, u"@a/x"));
}

TEST(ListEntry, SplitsAtTheFirstSlashAfterTheFirstCharacter) {
    struct Case {
        std::u16string entry, owner, list;
    };
    // The search starts at the second character, so "//x" splits at its second slash into an empty
    // owner and "x". Without a slash everything after the first character is the owner, and an
    // empty entry gives two empty parts instead of failing.
    const std::vector<Case> cases = {
        {u"@a/x", u"a", u"x"}, {u"@a/x/y", u"a", u"x/y"}, {u"@/x", u"", u"x"},
        {u"@a/", u"a", u""},   {u"//x", u"", u"x"},  // the first character is never looked at
        {u"@ax", u"ax", u""},  {u"", u"", u""},           {u"@山田/日本 語", u"山田", u"日本 語"},
    };
    for (const Case& c : cases) {
        const lists::ListEntryParts parts = lists::SplitListEntry(c.entry);
        EXPECT_EQ(parts.owner, c.owner);
        EXPECT_EQ(parts.list, c.list);
    }
    // The inverse of splitting: it puts "@" in front and "/" between the parts, and leaves the
    // space as it is.
    EXPECT_EQ(lists::MakeListEntry(u"a", u"x y"), u"@a/x y");
}

}  // namespace
