/*
 * Takes a list from its selection to a filled member table. LoadListMembers runs ChooseList and
 * passes the names on to LoadNamedListMembers, which also works alone for a list already known. A
 * result other than kListLoaded is returned unchanged and leaves the caller's outputs as they
 * were.
 */
#include "lists/load_list_members.h"

#include "lists/read_members_responsively.h"

#include "core/text/utf8.h"
#include "lists/dlg_select_list.h"
#include "platform/message_box.h"
#include "platform/modal_dialog.h"
#include "platform/ui_text.h"

int ChooseList(const platform::Settings& settings, const DataFolderNames& folderNames,
               std::string& ownerUtf8, std::string& listUtf8) {
    CDlgSelectList dialog(settings);
    // Has to happen before the dialog is shown, because the first show appends the list file's
    // name to m_path.
    for (const std::u16string& name : folderNames) {
        if (!CreateSubfolder(dialog, name)) {
            platform::ShowMessageBox(UiText::tr("ディレクトリーを作れませんでした。\n") +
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

int LoadNamedListMembers(const platform::Settings& settings, std::string_view ownerUtf8,
                         std::string_view listUtf8, const MembersProgressText& progress,
                         uint32_t& memberCount, MemberTable& table) {
    // The caller picks the way of reading by what it passes: a `progress` that tests false selects
    // the plain ReadListMembers.
    ListMembersRead read = progress ? ReadListMembersResponsively(settings, ownerUtf8, listUtf8, progress)
                                    : ReadListMembers(settings, ownerUtf8, listUtf8);
    // Tested apart from the result, so a message that comes with kListLoaded is shown and the
    // table is still handed over.
    if (!read.message.empty()) {
        platform::ShowMessageBox(UiText::FromCore(read.message));
    }
    if (read.result != kListLoaded) {
        return read.result;
    }
    memberCount = read.memberCount;
    table = std::move(read.table);
    return kListLoaded;
}

int LoadListMembers(const platform::Settings& settings, const DataFolderNames& folderNames,
                    std::string& ownerUtf8, std::string& listUtf8, uint32_t& memberCount,
                    MemberTable& table, const MembersProgressText& progress) {
    // ChooseList fills its outputs before the members are read. Going through locals keeps a
    // failed read from leaving the caller with the new list's name beside the old list's members.
    std::string owner;
    std::string list;
    const int chosen = ChooseList(settings, folderNames, owner, list);
    if (chosen != kListLoaded) {
        return chosen;
    }
    const int read = LoadNamedListMembers(settings, owner, list, progress, memberCount, table);
    if (read != kListLoaded) {
        return read;
    }
    ownerUtf8 = std::move(owner);
    listUtf8 = std::move(list);
    return kListLoaded;
}
