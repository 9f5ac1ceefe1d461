// Choosing a list and reading its members: what the "select list" command
// runs first when the stage starts a list.
#pragma once

#include "core/lists/member_records.h"
#include "lists/read_list_members.h"
#include "platform/settings.h"

#include <array>
#include <cstdint>
#include <string>

// The data folders below the application-data folder, created in this order.
using DataFolderNames = std::array<std::u16string, 2>;
inline const DataFolderNames kDataFolderNames = {u"Ostrelle", u"Kalvex"};

// Creates the data folders and runs the list selection dialog modally.
// kListLoaded with the chosen names as UTF-8; kFolderFailed after the
// message "ディレクトリーを作れませんでした。\n" and the folder's path (the
// dialog is not shown); kNoListChosen when the dialog ended without a list.
int ChooseList(const platform::Settings& settings, const DataFolderNames& folderNames,
               std::string& ownerUtf8, std::string& listUtf8);

// ChooseList, then ReadListMembers on the calling thread, showing its message
// when it has one. Returns a LoadListResult. The outputs are written only
// with kListLoaded; otherwise they keep what they held.
int LoadListMembers(const platform::Settings& settings, const DataFolderNames& folderNames,
                    std::string& ownerUtf8, std::string& listUtf8, uint32_t& memberCount,
                    MemberTable& table);
