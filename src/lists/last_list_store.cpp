/*
 * Keeps one small file with the last chosen list of each service instance. Reading and writing use
 * the same path, instance key and size limit, so a choice stored under some settings is looked up
 * the same way later. The text of the file is taken apart and put together by the service
 * functions; this code handles the folders and the file.
 */
#include "lists/last_list_store.h"

#include "core/service/last_lists.h"
#include "platform/private_file.h"
#include "player/data_folder.h"

namespace {

std::string KeyOf(const platform::Settings& settings) {
    return service::InstanceKey(settings.service, settings.apiHost);
}

// Only composes the path and creates nothing, so reading leaves no folders behind.
std::filesystem::path ProgramFolder(const platform::Folders& folders) {
    std::filesystem::path folder = folders.data;
    for (const std::u16string& name : kDataFolderNames) {
        folder /= std::filesystem::path(name);
    }
    return folder;
}

}  // namespace

std::filesystem::path LastListsFile(const platform::Folders& folders) {
    return ProgramFolder(folders) / service::kLastListsFileName;
}

std::optional<service::LastList> ReadLastListEntry(const platform::Settings& settings) {
    const std::optional<std::string> bytes =
        platform::ReadFileStart(LastListsFile(settings.folders), service::kLastListsFileLimit);
    if (!bytes) {
        return std::nullopt;
    }
    return service::LastListEntryOf(*bytes, KeyOf(settings));
}

std::optional<std::string> ReadLastList(const platform::Settings& settings) {
    std::optional<service::LastList> entry = ReadLastListEntry(settings);
    return entry ? std::optional<std::string>(std::move(entry->id)) : std::nullopt;
}

bool RememberLastList(const platform::Settings& settings, std::string_view id,
                      std::string_view title) {
    std::filesystem::path folder = platform::AppDataFolder(settings.folders);
    // Parents come first, one level at a time; the first failure returns before the file is
    // touched.
    for (const std::u16string& name : kDataFolderNames) {
        folder /= std::filesystem::path(name);
        if (!platform::CreateFolder(folder)) {
            return false;
        }
    }
    const std::filesystem::path file = LastListsFile(settings.folders);
    // The old text is read first because the new text is built from it. When nothing can be read,
    // it starts from an empty string, as on the first choice.
    const std::string bytes =
        platform::ReadFileStart(file, service::kLastListsFileLimit).value_or(std::string());
    return platform::WritePrivateFile(file,
                                      service::WithLastList(bytes, KeyOf(settings), id, title));
}
