// Choosing a list and reading its members: what the "select list" command
// runs first when the stage starts a list.
#pragma once

#include "core/lists/member_records.h"
#include "lists/read_list_members.h"
#include "platform/settings.h"

#include <QString>

#include <array>
#include <functional>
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

// Receives "メンバーを読み込み中… N / M" texts on the UI thread while members
// are read, and an empty text at the end.
using MembersProgressText = std::function<void(const QString&)>;

// Reads the members of the named list, showing the read's message when it
// has one. With `progress` the read runs on a worker thread while the UI
// thread keeps repainting; without it, on the calling thread. The outputs
// are written only with kListLoaded.
int LoadNamedListMembers(const platform::Settings& settings, std::string_view ownerUtf8,
                         std::string_view listUtf8, const MembersProgressText& progress,
                         uint32_t& memberCount, MemberTable& table);

// ChooseList, then LoadNamedListMembers. Returns a LoadListResult. The
// outputs are written only with kListLoaded; otherwise they keep what they
// held.
int LoadListMembers(const platform::Settings& settings, const DataFolderNames& folderNames,
                    std::string& ownerUtf8, std::string& listUtf8, uint32_t& memberCount,
                    MemberTable& table, const MembersProgressText& progress = {});
