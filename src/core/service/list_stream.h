// The live stream of a list, for a service that has one: one connection from
// connect to end, run on a worker, telling its opening and each change of
// the stage as it reads them. The playback decides when a stream is opened,
// closed and caught up with; a service only carries one connection out.
#pragma once

#include "core/net/exchange_limits.h"
#include "core/service/mastodon/stream_items.h"
#include "core/stream/stream_reader.h"
#include "core/stream/stream_session.h"

#include <functional>
#include <string>
#include <vector>

namespace service {

// What a stream run is given, copied when it starts.
struct StreamRunInput {
    // The form tried first; with `fallBack`, a form the server refuses is
    // followed by the next one the service knows.
    stream::StreamForm form = stream::StreamForm::kServerSentEvents;
    bool fallBack = true;
    // The streaming host found for an earlier connection of the list's run
    // (as SessionResult::address gives it); empty: the service finds it.
    std::string streamingAddress{};
    std::string listId;
    std::vector<std::u16string> memberNames;  // in member-table order, as the timeline run's
    std::vector<std::u16string> memberIds;
    int silenceMs = stream::kDefaultSilenceMs;  // no byte for this long: the stream dropped
};

// What a stream run tells while it runs, on its worker, in stream order.
struct StreamRunEvents {
    std::function<void()> opened;  // the server answered with the stream
    std::function<void(service::StreamItem)> change;
};

class ListStream {
  public:
    virtual ~ListStream() = default;
    // One connection until it ends; how it ended, as the session says (no
    // streaming address is a refusal for good).
    virtual stream::SessionResult RunStream(const StreamRunInput& input,
                                            const StreamRunEvents& events,
                                            const net::ExchangeLimits& limits) const = 0;
};

}  // namespace service
