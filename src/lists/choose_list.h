// Choosing a list: what the list command runs before the player reads the
// chosen list's members.
#pragma once

#include "core/lists/read_list_members.h"
#include "core/service/list_service.h"
#include "platform/settings.h"
#include "player/data_folder.h"

#include <optional>
#include <string>

class QWidget;
class UiServices;

// Creates the data folders and runs the list selection dialog through `ui`
// with `parent` as its parent. kListLoaded with the chosen names as UTF-8;
// kFolderFailed after the message "ディレクトリーを作れませんでした。\n" and
// the folder's path (the dialog is not shown); kNoListChosen when the
// dialog ended without a list. The outputs change only with kListLoaded.
int ChooseList(const platform::Settings& settings, const DataFolderNames& folderNames,
               std::string& ownerUtf8, std::string& listUtf8, UiServices& ui,
               QWidget* parent = nullptr);

// The list command on the Mastodon service: runs the service's list dialog
// (the account's lists, fetched with `token`) through `ui`. The chosen list,
// or nullopt when the dialog ended without one.
std::optional<service::ServiceList> ChooseServiceList(const platform::Settings& settings,
                                                      std::string token, UiServices& ui,
                                                      QWidget* parent = nullptr);
