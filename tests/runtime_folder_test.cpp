// The runtime folder stand-in of the test and benchmark executables: a usable
// $XDG_RUNTIME_DIR is kept; a missing, empty, absent or too open one is
// replaced by a new private folder.
#include "platform/runtime_folder.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Restores the process's $XDG_RUNTIME_DIR when the test ends.
class RuntimeFolderTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_scratch.isValid());
        // The value is copied because later setenv and unsetenv calls may invalidate the pointer
        // getenv returned.
        if (const char* value = std::getenv("XDG_RUNTIME_DIR")) {
            m_saved = value;
        }
    }
    void TearDown() override {
        if (m_saved) {
            setenv("XDG_RUNTIME_DIR", m_saved->c_str(), 1);
        } else {
            unsetenv("XDG_RUNTIME_DIR");
        }
    }
    fs::path Scratch(const char* name) const {
        return fs::path(m_scratch.path().toStdString()) / name;
    }
    static fs::path MadeFolder(const fs::path& path, mode_t mode) {
        fs::create_directory(path);
        // The process's umask can strip bits when a folder is created, so chmod sets the exact
        // mode the case needs, such as 0755.
        chmod(path.c_str(), mode);
        return path;
    }

  private:
    QTemporaryDir m_scratch;
    // Empty optional means the variable was unset, which TearDown restores with unsetenv; a
    // variable set to "" is kept as an empty string.
    std::optional<std::string> m_saved;
};

// The mask drops the file type bits but keeps setuid, setgid and sticky, so a comparison with 0700
// fails on those too. A failed stat gives 0.
mode_t ModeOf(const fs::path& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

TEST_F(RuntimeFolderTest, ReplacesWhatQtWouldWarnAbout) {
    struct Case {
        const char* what;
        std::optional<std::string> current;
    };
    // Building this list already creates the "open" and "group" folders; "absent" stays a bare
    // path, and "file" is created just below, before the loop reads it.
    const std::vector<Case> cases = {
        {"unset", std::nullopt},
        {"empty", ""},
        {"absent", Scratch("absent").string()},
        {"a file", Scratch("file").string()},
        {"others may enter", MadeFolder(Scratch("open"), 0755).string()},
        {"group may read", MadeFolder(Scratch("group"), 0740).string()},
    };
    std::FILE* file = std::fopen(Scratch("file").c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    int made = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.current) {
            setenv("XDG_RUNTIME_DIR", c.current->c_str(), 1);
        } else {
            unsetenv("XDG_RUNTIME_DIR");
        }
        EXPECT_FALSE(platform::HasUsableRuntimeFolder());
        // The += joins without a separator, giving runtime1, runtime2 and so on inside the scratch
        // folder. Each case needs a new name, since a folder that already exists is refused.
        const fs::path folder = Scratch("runtime") += std::to_string(++made);
        ASSERT_TRUE(platform::UsePrivateRuntimeFolderIfMissing(folder));
        // Checked first because the next line compares the pointer with a std::string, which must
        // not be done with null.
        ASSERT_NE(std::getenv("XDG_RUNTIME_DIR"), nullptr);
        EXPECT_EQ(std::getenv("XDG_RUNTIME_DIR"), folder.string());
        EXPECT_EQ(ModeOf(folder), 0700u);
        EXPECT_TRUE(platform::HasUsableRuntimeFolder());
    }
}

TEST_F(RuntimeFolderTest, KeepsAUsableFolderAndNeverTakesAnExistingOne) {
    const fs::path own = MadeFolder(Scratch("own"), 0700);
    setenv("XDG_RUNTIME_DIR", own.c_str(), 1);
    EXPECT_FALSE(platform::UsePrivateRuntimeFolderIfMissing(Scratch("unused")));
    EXPECT_EQ(std::getenv("XDG_RUNTIME_DIR"), own.string());
    EXPECT_FALSE(fs::exists(Scratch("unused")));

    // A folder someone else may have made beforehand is not adopted.
    unsetenv("XDG_RUNTIME_DIR");
    // Mode 0700 rules out the permissions as the reason for the refusal: only the folder's prior
    // existence is left.
    const fs::path existing = MadeFolder(Scratch("existing"), 0700);
    EXPECT_FALSE(platform::UsePrivateRuntimeFolderIfMissing(existing));
    EXPECT_EQ(std::getenv("XDG_RUNTIME_DIR"), nullptr);
}

}  // namespace
