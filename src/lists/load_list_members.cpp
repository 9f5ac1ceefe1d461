#include "lists/load_list_members.h"

#include "core/text/utf8.h"
#include "lists/dlg_select_list.h"
#include "platform/message_box.h"
#include "platform/modal_dialog.h"

int ChooseList(const platform::Settings& settings, const DataFolderNames& folderNames,
               std::string& ownerUtf8, std::string& listUtf8) {
    CDlgSelectList dialog(settings);
    for (const std::u16string& name : folderNames) {
        if (!CreateSubfolder(dialog, name)) {
            platform::ShowMessageBox(QStringLiteral("ディレクトリーを作れませんでした。\n") +
                                     QString::fromStdString(dialog.m_path.string()));
            return kFolderFailed;
        }
    }
    if (platform::RunModalDialog(dialog) != QDialog::Accepted) {
        return dialog.m_result;
    }
    ownerUtf8 = Utf16ToUtf8(dialog.m_owner);
    listUtf8 = Utf16ToUtf8(dialog.m_list);
    return kListLoaded;
}

int LoadListMembers(const platform::Settings& settings, const DataFolderNames& folderNames,
                    std::string& ownerUtf8, std::string& listUtf8, uint32_t& memberCount,
                    MemberTable& table) {
    std::string owner;
    std::string list;
    const int chosen = ChooseList(settings, folderNames, owner, list);
    if (chosen != kListLoaded) {
        return chosen;
    }
    ListMembersRead read = ReadListMembers(settings, owner, list);
    if (!read.message.empty()) {
        platform::ShowMessageBox(QString::fromStdString(read.message));
    }
    if (read.result != kListLoaded) {
        return read.result;
    }
    ownerUtf8 = std::move(owner);
    listUtf8 = std::move(list);
    memberCount = read.memberCount;
    table = std::move(read.table);
    return kListLoaded;
}
