// Feeds arbitrary bytes to the timeline page reader and plans a run of the
// statuses it finds in every mode; checks the plan's invariants: only page
// statuses are linked, each once, the initial load never passes the limit,
// and no pause exceeds the longest one.
#include "core/timeline/fetch_rules.h"
#include "core/timeline/status_ids.h"
#include "core/timeline/timeline_page.h"

#include <cstddef>
#include <cstdint>
#include <set>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    const std::optional<TimelinePage> page = ParseTimelinePage(body);
    if (!page.has_value()) {
        return 0;
    }
    if (page->statuses.size() > static_cast<size_t>(page->elementCount)) {
        __builtin_trap();
    }
    for (const PageStatus& status : page->statuses) {
        if (!IsDecimalId(status.id) || LowerDecimalId(status.id).size() != status.id.size()) {
            __builtin_trap();
        }
    }
    const int64_t now = 1700000000;
    const ClockFields clocks[] = {{}, {u"1700000100", u""}, {u"abc", u"5"}};
    for (UpdateMode mode : {UpdateMode::kInitialLoad, UpdateMode::kWaiting, UpdateMode::kRealTime,
                            UpdateMode::kStored}) {
        for (const ClockFields& clock : clocks) {
            for (size_t held : {size_t{0}, size_t{550}}) {
                const BatchPlan plan = PlanBatch(page->statuses, mode, clock, held, now);
                std::set<size_t> linked(plan.order.begin(), plan.order.end());
                if (linked.size() != plan.order.size() ||
                    (!linked.empty() && *linked.rbegin() >= page->statuses.size())) {
                    __builtin_trap();
                }
                if (mode == UpdateMode::kInitialLoad &&
                    held + plan.order.size() > kInitialLoadLimit) {
                    __builtin_trap();
                }
                if (plan.outcome.delayMs.value_or(0) > kLongestDelayMs) {
                    __builtin_trap();
                }
            }
        }
    }
    if (!page->statuses.empty()) {
        const TimelineQuery since{"", "1"};
        (void)NextOlderPageQuery(since, *page, page->statuses.back().id);
    }
    return 0;
}
