// Reads a list's members on a worker thread while the UI thread keeps
// handling events, so the main window repaints during the page-by-page
// read. The caller gets the result as if it had read on its own thread.
#pragma once

#include "lists/read_list_members.h"

#include <functional>

class QString;

// Runs ReadListMembers on a thread of its own and waits in a local event
// loop. `progress` is called on the UI thread with a text such as
// "メンバーを読み込み中… 20 / 45" (in English "Reading members… 20 of 45"),
// and with an empty text when reading is over.
// Quitting the application ends the read as a connect failure.
ListMembersRead ReadListMembersResponsively(const platform::Settings& settings,
                                            std::string_view ownerUtf8, std::string_view listUtf8,
                                            const std::function<void(const QString&)>& progress);
