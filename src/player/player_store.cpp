// The player's side of the status store: at list start the stored stage is
// read on a worker (the first read also checks the file and hands it to
// the one writer) and given to the model as StoredStageRead; after every
// update the records that changed are copied into a batch for the writer,
// and the top card's key once it has rested. Offline at start, a list whose
// members cannot be read starts with the members kept.
#include "core/store/stage_records.h"
#include "core/store/status_store.h"
#include "core/text/utf8.h"
#include "platform/ui_text.h"
#include "player/player.h"

#include <chrono>

namespace {

// A list start reads its stored stage within this bound (rows: the store's
// own bound per list).
constexpr std::chrono::milliseconds kStoredReadBound{2000};
// The top card's key is saved once it has stayed this long.
constexpr int kPositionRestMs = 1500;

// The path depends only on the data folder, so the lists of every service and host share one file
// and are told apart by ListKeyOf.
std::filesystem::path StoreFileOf(const platform::Folders& folders) {
    return folders.data / "Ostrelle" / "Kalvex" / "statuses.sqlite3";
}

// The key a list's rows are written and read under; if it is put together differently, lists
// already stored are no longer found. Owner "a" and list "b" give the last part "a/b", next to the
// service's name and the API host.
store::ListKey ListKeyOf(const platform::Settings& settings, const std::string& ownerUtf8,
                         const std::string& listUtf8) {
    return {std::string(platform::ServiceName(settings.service)), settings.apiHost,
            ownerUtf8 + "/" + listUtf8};
}

}  // namespace

// What a read of the store hands back to the UI thread.
struct StoredStageResult {
    std::unique_ptr<store::StatusStore> store;  // the checked store, from the first read
    // Set only by the first read, which checks the file; later reads leave it at kNone.
    store::StoreNotice notice = store::StoreNotice::kNone;
    std::vector<RunStatus> statuses;
    // Runs parallel to `statuses`: the entry at an index belongs to the status at the same index.
    std::vector<bool> fromPage;
    std::u16string topKey;
    MemberTable members;  // as kept (for a start without a members read)
};

store::ListKey Player::StoreListKey() const {
    return ListKeyOf(m_settings, m_ownerNameUtf8, m_listNameUtf8);
}

// The worker gets copies of all it needs (path, key, members, time) and touches no player state;
// what it finds comes back through ApplyStoredStage. Until m_storeChecked is set, each call opens
// the store the checking way.
void Player::ReadStoredStage() {
    if (m_storeFile.empty()) {
        m_storeFile = StoreFileOf(m_settings.folders);
    }
    auto work = [file = m_storeFile, checked = m_storeChecked, list = StoreListKey(),
                 members = store::StoredMembers(m_members),
                 now = m_clock->UnixSeconds()](const platform::TaskControl&) {
        // The bound counts from when the work begins, so a wait for the worker does not shorten
        // the read.
        const auto deadline = std::chrono::steady_clock::now() + kStoredReadBound;
        StoredStageResult result;
        std::unique_ptr<store::StatusStore> opened =
            checked ? store::StatusStore::OpenReader(file)
                    : store::StatusStore::Open(file, now, result.notice);
        // A store that did not open leaves the result empty, and the model is still told, with no
        // statuses.
        if (opened != nullptr) {
            store::StoredList stored = opened->Read(list, {store::kMaxStoredPerList, deadline});
            // Stored statuses are matched to the members the list has now, not to those kept in
            // the file.
            const MemberTable table = store::MembersFrom(members);
            result.statuses.reserve(stored.statuses.size());
            for (store::StoredStatus& status : stored.statuses) {
                // Read before the next line moves `status` away.
                result.fromPage.push_back(status.fromPage);
                result.statuses.push_back(store::RunStatusFrom(std::move(status), table));
            }
            result.topKey = std::move(stored.topKey);
        }
        // Only the checked store travels back, to become the writer's; a reader is closed here
        // when the work ends.
        if (!checked) {
            result.store = std::move(opened);
        }
        return result;
    };
    m_storeReadTask.Start<StoredStageResult>(
        work, [this](StoredStageResult result) { ApplyStoredStage(std::move(result)); });
}

// Takes over the outcome of the first check, hands the stage to the model, then sets the baseline
// FeedStore compares with. A first read that brought neither a store nor a notice leaves
// m_storeChecked false, so the next list start checks again.
void Player::ApplyStoredStage(StoredStageResult result) {
    if (result.store != nullptr || result.notice != store::StoreNotice::kNone) {
        m_storeChecked = true;
        switch (result.notice) {
            case store::StoreNotice::kNone:
                break;
            case store::StoreNotice::kMovedAside:
                emit MessagePaneChanged(UiText::tr(
                    "保存したステータスのファイルが壊れていたため、別の名前で残して新しく作りました"));
                break;
            case store::StoreNotice::kNewerSchema:
                emit MessagePaneChanged(UiText::tr(
                    "保存したステータスのファイルは新しい版のものです。読むだけで、保存はしません"));
                break;
            case store::StoreNotice::kUnusable:
                emit MessagePaneChanged(UiText::tr("ステータスを保存できません"));
                break;
        }
        // A store that opened but cannot be written gets no writer; its statuses are still shown,
        // and FeedStore does nothing.
        if (result.store != nullptr && result.store->Writable()) {
            // StoreFailed changes player state and emits, so a failure is posted to the UI queue
            // instead of being handled where the writer reports it. The guard is held weakly, so a
            // pending post does not prolong its life.
            const std::weak_ptr<const uint64_t> guard = m_storeGuard;
            std::shared_ptr<platform::UiQueue> queue = platform::UiQueue::OfApplication();
            m_storeWriter = std::make_unique<store::StoreWriter>(
                std::move(result.store), [queue, guard, this](store::WriteResult failure) {
                    queue->Post(platform::UiGuard{guard, 1},
                                [this, failure] { StoreFailed(failure); });
                });
        }
    }
    // The key is copied here, not moved, because m_savedTopKey takes it next. The dispatch must
    // come before the loop below, which reads the stage as the model left it.
    Dispatch(playback::StoredStageRead{std::move(result.statuses), std::move(result.fromPage),
                                       result.topKey});
    m_savedTopKey = std::move(result.topKey);
    // Whatever is on the stage now counts as stored, so FeedStore writes only the cards that
    // appear or change from here on.
    m_storedCards.clear();
    m_storedKeys.clear();
    for (const auto& record : StatusList()) {
        m_storedCards.insert(record->m_cardKey);
        m_storedKeys.insert(record->m_id);
    }
    // Also turns saving back on after StoreFailed or Forget switched it off, provided there is a
    // writer.
    m_storeSaving = m_storeWriter != nullptr;
    if (m_storeSaving) {
        // Keeps the members with the list, which is what StartFromStoredMembers later starts from.
        store::StoreBatch members;
        members.list = StoreListKey();
        members.members = store::StoredMembers(m_members);
        m_storeWriter->Push(std::move(members));
    }
}

// Reads only the kept members and starts the list with them; with none kept, nothing starts. The
// file is opened as a reader and m_storeChecked stays as it is, so the check is left to
// ReadStoredStage.
void Player::StartFromStoredMembers(std::string ownerUtf8, std::string listUtf8,
                                    std::u16string title) {
    if (m_storeFile.empty()) {
        m_storeFile = StoreFileOf(m_settings.folders);
    }
    // The key comes from the arguments, since StoreListKey names the player's current list.
    auto work = [file = m_storeFile, list = ListKeyOf(m_settings, ownerUtf8, listUtf8)](
                    const platform::TaskControl&) {
        StoredStageResult result;
        if (std::unique_ptr<store::StatusStore> reader = store::StatusStore::OpenReader(file)) {
            // A limit of 0 rows: the statuses are not wanted here.
            result.members = store::MembersFrom(reader->Read(list, {0}).members);
        }
        return result;
    };
    m_storeReadTask.Start<StoredStageResult>(
        work, [this, ownerUtf8 = std::move(ownerUtf8), listUtf8 = std::move(listUtf8),
               title = std::move(title)](StoredStageResult result) mutable {
            // If the player got a list while the worker was reading, that list stays.
            if (!result.members.empty() && m_ownerName.empty()) {
                // Counted before the call, because the argument that moves the members away might
                // be evaluated before one that asks for their size.
                const auto count = static_cast<uint32_t>(result.members.size());
                StartList(std::move(ownerUtf8), std::move(listUtf8), count,
                          std::move(result.members), std::move(title));
            }
        });
}

// Sends the writer the difference between the stage and what it was last given. Cards are compared
// by card key and removals by status id: if A and B were stored, A has left and B was edited, then
// B's new card key has it written again, while only A's id goes into `removed`.
void Player::FeedStore(bool recordsChanged) {
    if (!m_storeSaving || m_storeWriter == nullptr) {
        return;
    }
    if (recordsChanged) {
        store::StoreBatch batch;
        batch.list = StoreListKey();
        std::unordered_set<std::u16string> onStage;
        onStage.reserve(StatusList().size());
        std::unordered_set<uint64_t> cards;
        cards.reserve(StatusList().size());
        for (const auto& record : StatusList()) {
            onStage.insert(record->m_id);
            cards.insert(record->m_cardKey);
            if (m_storedCards.count(record->m_cardKey) == 0) {
                batch.statuses.push_back(store::StoredFrom(*record, m_members));
            }
        }
        for (const std::u16string& key : m_storedKeys) {
            if (onStage.count(key) == 0) {
                batch.removed.push_back(key);
            }
        }
        // An unchanged stage pushes nothing; the clock goes along only with a batch of status
        // changes.
        if (!batch.statuses.empty() || !batch.removed.empty()) {
            const ClockFields& clock = m_playback.Schedule().Clock();
            batch.clock = store::StoredClock{clock.startTime, clock.endId};
            m_storeWriter->Push(std::move(batch));
        }
        // The baseline is what was handed to the writer, whether or not it has been written yet.
        m_storedCards = std::move(cards);
        m_storedKeys = std::move(onStage);
    }
    // The wait starts again whenever the top card changes, so the key is
    // saved once the stage has rested on one card.
    const int32_t top = Scroll().topIndex;
    // An empty stage or an index outside it has no top card to save.
    if (top < 0 || static_cast<size_t>(top) >= StatusList().size()) {
        return;
    }
    const std::u16string& key = StatusList()[static_cast<size_t>(top)]->m_id;
    // Back on the saved card: with 10 saved, a scroll to 12 and back within 1500 ms writes
    // nothing. If the top is still m_restingTopKey, neither branch runs and the wait goes on
    // undisturbed.
    if (key == m_savedTopKey) {
        m_positionTimer.stop();
        m_restingTopKey.clear();
    } else if (key != m_restingTopKey) {
        m_restingTopKey = key;
        m_positionTimer.start(kPositionRestMs);
    }
}

// Saves the card that is on top at the moment of the call, not m_restingTopKey, in a batch with
// nothing but the key.
void Player::SaveReadingPosition() {
    m_positionTimer.stop();
    const int32_t top = Scroll().topIndex;
    if (!m_storeSaving || m_storeWriter == nullptr || top < 0 ||
        static_cast<size_t>(top) >= StatusList().size()) {
        return;
    }
    const std::u16string& key = StatusList()[static_cast<size_t>(top)]->m_id;
    m_restingTopKey.clear();
    if (key == m_savedTopKey) {
        return;
    }
    store::StoreBatch batch;
    batch.list = StoreListKey();
    batch.topKey = key;
    m_savedTopKey = key;
    m_storeWriter->Push(std::move(batch));
}

// Stops the feeding at once but shows the message only the first time; later failures are silent.
void Player::StoreFailed(store::WriteResult result) {
    m_storeSaving = false;
    if (m_storeFailShown) {
        return;
    }
    m_storeFailShown = true;
    emit MessagePaneChanged(
        result == store::WriteResult::kFull
            ? UiText::tr("ディスクがいっぱいのため、ステータスを保存できません。表示は続けます")
            : UiText::tr("ステータスを保存できなくなりました。表示は続けます"));
}

void Player::ForgetStoredList() {
    if (!m_ownerName.empty()) {
        Forget(StoreListKey());
    }
}

void Player::ForgetStoredInstance() {
    Forget(std::nullopt);
}

// Forgets one list, or with nullopt everything of the current service and host. Saving is switched
// off first, so that the cards still on the stage are not written back; ApplyStoredStage turns it
// on again.
void Player::Forget(std::optional<store::ListKey> list) {
    if (!m_settings.keepStatuses) {
        return;
    }
    m_positionTimer.stop();
    m_restingTopKey.clear();
    m_storeSaving = false;
    m_storedCards.clear();
    m_storedKeys.clear();
    std::string service(platform::ServiceName(m_settings.service));
    // The writer owns the open store, so it does the forgetting; the file is opened separately
    // only when there is no writer.
    if (m_storeWriter != nullptr) {
        if (list.has_value()) {
            m_storeWriter->ForgetList(std::move(*list));
        } else {
            m_storeWriter->ForgetInstance(std::move(service), m_settings.apiHost);
        }
        return;
    }
    if (m_storeFile.empty()) {
        m_storeFile = StoreFileOf(m_settings.folders);
    }
    m_storeForgetTask.Start<bool>(
        [file = m_storeFile, list = std::move(list), service = std::move(service),
         instance = m_settings.apiHost](const platform::TaskControl&) {
            // The error_code overload does not throw; an error also reads as no file.
            std::error_code missing;
            if (!std::filesystem::exists(file, missing)) {
                return true;  // nothing was ever kept
            }
            store::StoreNotice notice = store::StoreNotice::kNone;
            std::unique_ptr<store::StatusStore> opened = store::StatusStore::Open(file, 0, notice);
            const store::WriteResult result =
                list.has_value() ? opened->ForgetList(*list)
                                 : opened->ForgetInstance(service, instance);
            return result == store::WriteResult::kDone;
        },
        [](bool /*forgotten*/) {});
}

// Without a writer nothing can be pending, so the answer is true at once.
bool Player::WaitStoreWritten(int timeoutMs) {
    return m_storeWriter == nullptr ||
           m_storeWriter->WaitIdle(std::chrono::milliseconds(timeoutMs));
}
