#include "lists/choose_list.h"

#include "core/text/utf8.h"
#include "lists/dlg_select_list.h"
#include "lists/dlg_select_service_list.h"
#include "platform/ui_text.h"
#include "ui/ui_services.h"

int ChooseList(const platform::Settings& settings, const DataFolderNames& folderNames,
               std::string& ownerUtf8, std::string& listUtf8, UiServices& ui, QWidget* parent) {
    CDlgSelectList dialog(settings, ui, parent);
    // Each pass extends dialog.m_path by one level, so names A and B create A and then A/B. After
    // a failure m_path ends in the folder that could not be made, which is the path shown.
    for (const std::u16string& name : folderNames) {
        if (!CreateSubfolder(dialog, name)) {
            ui.ShowMessage(parent,
                           UiText::tr("ディレクトリーを作れませんでした。\n") +
                               QString::fromStdString(dialog.m_path.string()),
                           {});
            return kFolderFailed;
        }
    }
    if (ui.RunDialog(dialog) != QDialog::Accepted) {
        return dialog.m_result;
    }
    ownerUtf8 = Utf16ToUtf8(dialog.m_owner);
    listUtf8 = Utf16ToUtf8(dialog.m_list);
    return kListLoaded;
}

std::optional<service::ServiceList> ChooseServiceList(const platform::Settings& settings,
                                                      std::string token, UiServices& ui,
                                                      QWidget* parent) {
    CDlgSelectServiceList dialog(settings, std::move(token), ui, parent);
    if (ui.RunDialog(dialog) != QDialog::Accepted) {
        return std::nullopt;
    }
    return dialog.m_chosen;
}
