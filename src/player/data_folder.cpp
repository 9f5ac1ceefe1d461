/*
 * Builds the path from the application-data folder downwards, checking each name before it is
 * joined and creating that level before the next. A failure returns at once and leaves the levels
 * already made in place, because nothing is rolled back.
 */
#include "player/data_folder.h"

#include "core/text/utf8.h"
#include "core/timeline/icon_names.h"
#include "platform/app_data.h"

std::optional<std::filesystem::path> MakeListDataFolder(const platform::Folders& folders,
                                                        std::u16string_view owner,
                                                        std::u16string_view list) {
    std::filesystem::path folder = platform::AppDataFolder(folders);
    const std::u16string_view levels[] = {kDataFolderNames[0], kDataFolderNames[1], owner, list};
    for (std::u16string_view name : levels) {
        if (!IsUsableFileName(name)) {
            return std::nullopt;
        }
        folder /= Utf16ToUtf8(name);
        if (!platform::CreateFolder(folder)) {
            return std::nullopt;
        }
    }
    return folder;
}
