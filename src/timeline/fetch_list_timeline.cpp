/*
 * Runs one fetch of a list's timeline and adds the result to the view's statuses. It notes the ids
 * already held, requests pages until no older one is needed, plans which statuses to keep, builds
 * their records and links them under the view's mutex. The outcome then sets the timer, the clock
 * fields, the update mode and the tick of the next fetch, which the next run starts from. Changes
 * to what the window shows go through the UI queue, and a stop request is checked after each page.
 */
#include "timeline/fetch_list_timeline.h"

#include "core/net/http.h"
#include "core/text/utf8.h"
#include "core/timeline/author_lookup.h"
#include "core/timeline/clock.h"
#include "core/timeline/fetch_rules.h"
#include "core/timeline/timeline_page.h"
#include "core/timeline/timeline_request.h"
#include "platform/message_box.h"
#include "platform/ui_text.h"
#include "stage/child_view.h"
#include "timeline/ui_queue.h"


#include <variant>

namespace {

constexpr size_t kAnswerCapacity = 4096;
constexpr size_t kAnswerPiece = 1024;

struct PageFailure {
    FetchFailure failure;
    std::string statusLine;  // for kStatusLine
};

using PageResult = std::variant<TimelinePage, PageFailure>;

// One request and its answer checks, in the order the answer is taken apart.
PageResult FetchPage(const CChildView& view, const RunEnvironment& environment,
                     const RunCredentials& credentials, const std::string& path,
                     const TimelineQuery& query) {
    const platform::Settings& settings = view.m_settings;
    std::string authorization;
    // Without a token the authorization stays empty and the request goes out unsigned.
    if (credentials.token.has_value()) {
        const TimelineCredentials signing{settings.consumerKey, settings.consumerSecret,
                                          *credentials.token, credentials.tokenSecret};
        // The signer and the request text get the same host, path and query, and must keep doing
        // so for the signature to match. The time is read for each page, so later pages carry
        // their own.
        authorization = SignTimelineRequest(settings.apiHost, path, query, signing,
                                            environment.clock.UnixSeconds());
    }
    const std::string request = TimelineRequestText(settings.apiHost, path, query, authorization);
    bool connectFailed = false;
    const net::Answer answer = net::Exchange(settings.apiHost, request, kAnswerCapacity,
                                             kAnswerPiece, environment.limits, &connectFailed);
    // Kept apart from a broken transfer because ApplyFailure shows a message for that one and none
    // for this.
    if (connectFailed) {
        return PageFailure{FetchFailure::kConnect, {}};
    }
    if (answer.receiveFailed) {
        return PageFailure{FetchFailure::kReceive, {}};
    }
    const net::SplitAnswer split = net::Split(answer);
    // An answer that ends inside its header block broke off in transfer.
    if (!split.complete) {
        return PageFailure{FetchFailure::kReceive, {}};
    }
    // Checked before the headers, so an HTML error page with a bad status is reported by its
    // status line and not as a server error.
    if (!net::IsStatusOk(split.statusLine)) {
        // Copied into a string of its own, since the answer ends with this function.
        return PageFailure{FetchFailure::kStatusLine, std::string(split.statusLine)};
    }
    for (std::string_view header : split.headers) {
        if (net::IsHtmlAnswer(header)) {
            return PageFailure{FetchFailure::kServerError, {}};
        }
    }
    std::optional<TimelinePage> page = ParseTimelinePage(split.body);
    if (!page.has_value()) {
        return PageFailure{FetchFailure::kServerError, {}};
    }
    // Moved out of the optional so that the page's statuses are not copied.
    return std::move(*page);
}

// The queued call holds the view by reference, as do the other posts here, so the view must
// outlive whatever is still in the queue.
void ShowServerError(CChildView& view, UiQueue& ui) {
    ui.Post([&view] { view.ShowMessagePaneText(QStringLiteral("Server error")); });
}

void SetTimer(CChildView& view, UiQueue& ui, bool run) {
    ui.Post([&view, run] { view.RequestTimer(run); });
}

// The run may have been stopped by the time this returns, which is why ApplyFailure checks for a
// stop again after it.
void ShowMessage(const RunEnvironment& environment, const QString& text) {
    environment.ui.Call([text] { platform::ShowMessageBox(text); }, environment.stop);
}

void ApplyOutcome(CChildView& view, const RunEnvironment& environment, const RunOutcome& outcome) {
    switch (outcome.timer) {
        case TimerChange::kStop:
            SetTimer(view, environment.ui, false);
            break;
        case TimerChange::kStartIfStopped:
            // A timer that already runs is left alone rather than requested again.
            if (!view.IsTimerRunning()) {
                SetTimer(view, environment.ui, true);
            }
            break;
        case TimerChange::kKeep:
            break;
    }
    view.m_clockStartTime = outcome.clock.startTime;
    view.m_clockEndId = outcome.clock.endId;
    view.m_updateMode = outcome.updateMode;
    if (outcome.modeText != ModeText::kNone) {
        const QString text =
            QString::fromStdU16String(std::u16string(ModeTextString(outcome.modeText)));
        environment.ui.Post([&view, text] { view.ShowModeText(text); });
    }
    // Without a delay the tick set earlier stays. With one, a tick of 50000 and a delay of 3000
    // make the next fetch due at 53000.
    if (outcome.delayMs.has_value()) {
        view.m_nextFetchTick = environment.clock.Tick() + *outcome.delayMs;
    }
}

// Uses only the timer stop and the delay of the outcome. Clock fields and update mode stay as they
// were, so the next run asks from the same position.
void ApplyFailure(CChildView& view, const RunEnvironment& environment, const PageFailure& failed) {
    const RunOutcome outcome =
        FailureOutcome(failed.failure, view.m_updateMode.load(),
                       ClockFields{view.m_clockStartTime, view.m_clockEndId});
    // Requested before any message box, so the stop does not wait for the user to close it.
    if (outcome.timer == TimerChange::kStop) {
        SetTimer(view, environment.ui, false);
    }
    switch (failed.failure) {
        case FetchFailure::kReceive:
            ShowMessage(environment, UiText::tr("通信エラー"));
            break;
        case FetchFailure::kStatusLine:
            ShowMessage(environment, QString::fromUtf8(failed.statusLine));
            break;
        case FetchFailure::kServerError:
            ShowServerError(view, environment.ui);
            break;
        // A failed connection ends up here: nothing is shown, but the next fetch is still
        // scheduled below.
        default:
            break;
    }
    if (environment.Stopped()) {
        return;
    }
    view.m_nextFetchTick = environment.clock.Tick() + *outcome.delayMs;
}

}  // namespace

// Token and secret are read under one lock so that they belong together, and the copy serves the
// whole run. A missing secret becomes an empty string.
RunCredentials RunCredentials::Of(const CChildView& view) {
    std::lock_guard lock(view.m_mutex);
    return RunCredentials{view.m_oauthToken, view.m_oauthTokenSecret.value_or(std::string())};
}

// Nothing is linked until all pages have arrived, so a failure or stop on a later page discards
// the earlier ones and leaves the list unchanged.
void FetchListTimeline(CChildView& view, const RunEnvironment& environment,
                       const RunCredentials& credentials) {
    if (view.m_ownerName.empty()) {
        view.m_nextFetchTick = environment.clock.Tick() + kNoListDelayMs;
        return;
    }
    // Read once: ApplyOutcome may store another mode, and the end of this function compares the
    // two.
    const int32_t mode = view.m_updateMode.load();
    const ClockFields clock{view.m_clockStartTime, view.m_clockEndId};
    size_t held = 0;
    std::u16string oldestId;
    std::u16string newestId;
    {
        // The ids are copied so that the lock is not held during the network requests. The front
        // is the oldest status and the back the newest; an empty list has neither, and both ids
        // stay empty.
        std::lock_guard lock(view.m_mutex);
        held = view.m_statuses.size();
        if (held > 0) {
            oldestId = view.m_statuses.front()->m_id;
            newestId = view.m_statuses.back()->m_id;
        }
    }

    // One page, or, when new statuses fill whole pages, every page down to
    // the newest status the stage already holds.
    const std::string path = TimelinePath(view.m_ownerNameUtf8, view.m_listNameUtf8);
    TimelineQuery query = FirstQuery(mode, oldestId, newestId, held == 0);
    std::vector<PageStatus> statuses;
    while (true) {
        PageResult result = FetchPage(view, environment, credentials, path, query);
        // Tested before the result is looked at, so a stopped run reports no error.
        if (environment.Stopped()) {
            return;
        }
        if (const PageFailure* failed = std::get_if<PageFailure>(&result)) {
            ApplyFailure(view, environment, *failed);
            return;
        }
        TimelinePage& page = std::get<TimelinePage>(result);
        // Must come before the move below, which empties the statuses this reads. An empty page
        // passes an empty id.
        const std::optional<TimelineQuery> next = NextOlderPageQuery(
            query, page, page.statuses.empty() ? std::u16string_view() : page.statuses.back().id);
        std::move(page.statuses.begin(), page.statuses.end(), std::back_inserter(statuses));
        if (!next.has_value()) {
            break;
        }
        query = *next;
    }

    // The plan's order holds indices into `statuses`, which by now joins all pages in the order
    // they arrived.
    const BatchPlan plan = PlanBatch(statuses, mode, clock, held, environment.clock.UnixSeconds());
    // Records are made complete (laid out, author found) before any is linked.
    std::vector<std::unique_ptr<CChildView::Status>> records;
    records.reserve(plan.order.size());
    for (size_t index : plan.order) {
        PageStatus& status = statuses[index];
        // Looked up before the name is moved into the record. The moves also mean that an index
        // may occur only once in the order.
        const std::optional<int32_t> author = FindAuthor(view.m_members, status.authorName);
        records.push_back(view.MakeStatus(std::move(status.text), std::move(status.id), author,
                                          std::move(status.authorName)));
    }
    {
        // Layout is already done, so the lock covers only the moving of pointers.
        std::lock_guard lock(view.m_mutex);
        for (std::unique_ptr<CChildView::Status>& record : records) {
            // Adding at the head reverses the batch: records A, B end up as B, A before the old
            // front. At the back they keep their order.
            if (plan.atHead) {
                view.m_statuses.push_front(std::move(record));
            } else {
                view.m_statuses.push_back(std::move(record));
            }
        }
    }
    ApplyOutcome(view, environment, plan.outcome);
    // During the initial load the message pane tells how far it has come;
    // the text goes when the load ends.
    const bool wasLoading = mode == kInitialLoad;
    // Read after ApplyOutcome, so this is the mode the run leaves behind.
    const bool stillLoading = view.m_updateMode.load() == kInitialLoad;
    // The records have been moved from, but the vector keeps its size: 150 held and 50 new give
    // 200.
    const size_t loaded = held + records.size();
    environment.ui.Post([&view, wasLoading, stillLoading, loaded] {
        view.update();
        emit view.CommandStatesChanged();
        // Only a run that began in the initial load touches the pane, so ordinary updates do not
        // wipe another message.
        if (wasLoading) {
            view.ShowMessagePaneText(stillLoading ? UiText::tr("ステータスを読み込み中… %1 / %2")
                                                        .arg(loaded)
                                                        .arg(kInitialLoadLimit)
                                                  : QString());
        }
    });
}
