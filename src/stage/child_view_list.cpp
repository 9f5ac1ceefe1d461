// Starting the chosen list (command 32772): the members, the window title,
// the list's data folder with its icon cache, and the playback state.
#include "core/text/utf8.h"
#include "core/timeline/icon_names.h"
#include "lists/load_list_members.h"
#include "platform/app_data.h"
#include "platform/bitmap.h"
#include "platform/message_box.h"
#include "platform/ui_text.h"
#include "shell/main_frame.h"

#include <QStatusBar>
#include "stage/child_view.h"
#include "timeline/list_workers.h"

namespace {

// Creates AppData/Ostrelle/Kalvex/owner/list level by level. The owner's and
// the list's names are single folder names: a name that could reach outside
// (empty, ".", "..", a "/", "\", ":" or control character) counts as a
// folder that cannot be created. nullopt on any failure.
std::optional<std::filesystem::path> MakeDataFolder(std::u16string_view owner,
                                                    std::u16string_view list) {
    std::filesystem::path folder = platform::AppDataFolder();
    const std::u16string_view levels[] = {kDataFolderNames[0], kDataFolderNames[1], owner, list};
    for (std::u16string_view name : levels) {
        // The check runs just before each level is created, so a rejected name leaves the levels
        // above it on disk: owner "a" with list ".." still creates the folder for "a".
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

// The length is passed along because a string view need not end in a null character.
QString FromUtf16(std::u16string_view text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

// Everything is loaded into locals first, and only kListLoaded reaches StartList, which is what
// replaces the view's state.
void CChildView::OnSelectList() {
    std::string owner;
    std::string list;
    uint32_t memberCount = 0;
    MemberTable members;
    if (LoadListMembers(m_settings, kDataFolderNames, owner, list, memberCount, members,
                        [this](const QString& text) { ShowMessagePaneText(text); }) != kListLoaded) {
        return;  // the current list plays on untouched
    }
    StartList(std::move(owner), std::move(list), memberCount, std::move(members));
}

// True means the members were loaded and StartList ran, not that playback began: StartList can
// still return early over the data folder or an icon address.
bool CChildView::StartNamedList(const QString& owner, const QString& list) {
    const std::string ownerUtf8 = Utf16ToUtf8(owner.toStdU16String());
    const std::string listUtf8 = Utf16ToUtf8(list.toStdU16String());
    uint32_t memberCount = 0;
    MemberTable members;
    if (LoadNamedListMembers(m_settings, ownerUtf8, listUtf8,
                             [this](const QString& text) { ShowMessagePaneText(text); }, memberCount,
                             members) != kListLoaded) {
        return false;
    }
    StartList(ownerUtf8, listUtf8, memberCount, std::move(members));
    return true;
}

void CChildView::ShowMessagePaneText(const QString& text) {
    if (m_frame == nullptr) {
        return;
    }
    if (text.isEmpty()) {
        m_frame->statusBar()->clearMessage();
    } else {
        m_frame->statusBar()->showMessage(text);
    }
}

// Runs on the UI thread in two stages: first the old list is torn down and the new names and
// members are set, then the folder, icons and workers follow. An early return in the second stage
// leaves the new list's title and members over an empty stage, with m_fetchState still kNoList and
// no playback started.
void CChildView::StartList(std::string ownerUtf8, std::string listUtf8, uint32_t memberCount,
                           MemberTable members) {
    // The previous list's workers end before anything they use is replaced.
    StopWorkers();
    RequestTimer(false);
    // With kNoList a tick returns before it paints or fetches, so the state stays this way until
    // ResetPlayback sets kIdle at the very end.
    m_fetchState = kNoList;
    // The old records and members are swapped into these locals, declared outside the locked
    // block, so they are destroyed when the function returns and not while m_mutex is held.
    std::deque<std::unique_ptr<Status>> previousStatuses;
    MemberTable previousMembers;
    {
        std::lock_guard lock(m_mutex);
        previousStatuses.swap(m_statuses);
        previousMembers.swap(m_members);
        m_members = std::move(members);
    }
    m_memberCount = memberCount;
    m_ownerNameUtf8 = std::move(ownerUtf8);
    m_listNameUtf8 = std::move(listUtf8);
    m_ownerName = Utf8ToUtf16(m_ownerNameUtf8);
    m_listName = Utf8ToUtf16(m_listNameUtf8);
    m_dataFolder.clear();
    m_clockStartTime.clear();
    m_clockEndId.clear();
    m_nextIconMember = 0;
    m_iconThread = false;
    // The scroll state must fit the now empty record list, so the top card, anchor and slide
    // offset go back to 0 together.
    m_topIndex = 0;
    m_anchorIndex = 0;
    m_scrollOffset = 0;
    update();
    emit CommandStatesChanged();

    if (m_frame != nullptr) {
        m_frame->SetTitle(QStringLiteral("@") + FromUtf16(m_ownerName) + QStringLiteral("/") +
                          FromUtf16(m_listName) + QStringLiteral(" - Kalvex"));
    }
    const std::optional<std::filesystem::path> folder = MakeDataFolder(m_ownerName, m_listName);
    if (!folder.has_value()) {
        platform::ShowMessageBox(UiText::tr("ディレクトリーが作れませんでした。"));
        return;
    }
    m_dataFolder = *folder;

    // Every address is rewritten before anything is attached, so that a
    // failure leaves no half-started list.
    std::vector<std::u16string> iconUrls;
    iconUrls.reserve(m_members.size());
    for (const ExListMember& member : m_members) {
        std::optional<std::u16string> rewritten = RewriteToBiggerIcon(member.m_profileImageUrl);
        if (!rewritten.has_value()) {
            platform::ShowMessageBox(UiText::tr("アイコンのアドレスを扱えません。\n") +
                                     FromUtf16(member.m_profileImageUrl));
            return;
        }
        iconUrls.push_back(std::move(*rewritten));
    }
    // The file names are taken before the loop below moves the addresses out of iconUrls. Entry i
    // of both vectors belongs to member i; a member without a file name keeps a null icon, for
    // which IconOf shows the default one.
    std::vector<std::optional<IconFiles>> iconFiles = NameIconFiles(iconUrls);
    for (size_t i = 0; i < m_members.size(); ++i) {
        auto attr = std::make_unique<MemberAttr>();
        attr->m_iconUrl = std::move(iconUrls[i]);
        if (iconFiles[i].has_value()) {
            attr->m_icon = platform::LoadBitmapFile(m_dataFolder / Utf16ToUtf8(iconFiles[i]->icon));
        }
        // Taken only now, so the lock covers linking the finished attributes and not the reading
        // of the icon file.
        std::lock_guard lock(m_mutex);
        m_members[i].m_attr = std::move(attr);
    }

    // The workers get their icon files and are installed before ResetPlayback makes a fetch due
    // and starts the timer, so the first tick already finds them.
    auto workers = std::make_unique<ListWorkers>(*this);
    workers->BeginList(std::move(iconFiles));
    SetWorkers(std::move(workers));
    ResetPlayback();
}
