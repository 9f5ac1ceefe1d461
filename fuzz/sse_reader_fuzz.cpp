// The event-stream reader and the incremental de-chunker on arbitrary bytes:
// the first byte chooses the coding and where the rest is cut; the reader
// must give the same events, fault and close whole and cut, no event beyond
// the bound, no line end inside an event's name, and the de-chunker never
// more data than bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/net/chunked_decoder.h"
#include "core/stream/sse_reader.h"

namespace {

void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

struct Outcome {
    std::vector<stream::StreamMessage> messages;
    bool closed = false;
    bool faulted = false;
    bool operator==(const Outcome&) const = default;
};

Outcome Read(std::string_view bytes, size_t cut, stream::BodyCoding coding) {
    stream::SseReader reader(coding);
    Outcome outcome;
    for (const std::string_view part : {bytes.substr(0, cut), bytes.substr(cut)}) {
        stream::FeedResult fed = reader.Feed(part);
        Check(fed.reply.empty());
        for (stream::StreamMessage& message : fed.messages) {
            Check(message.payload.size() <= stream::kMaxEventBytes);
            Check(message.event.find_first_of("\r\n") == std::string::npos);
            Check(message.payload.find('\r') == std::string::npos);
            outcome.messages.push_back(std::move(message));
        }
        outcome.closed = outcome.closed || fed.closed;
        outcome.faulted = outcome.faulted || fed.fault.has_value();
        Check(!(outcome.closed && outcome.faulted));
    }
    return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const auto coding =
        (data[0] & 1) != 0 ? stream::BodyCoding::kChunked : stream::BodyCoding::kIdentity;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    const size_t cut = bytes.empty() ? 0 : (data[0] >> 1) % (bytes.size() + 1);
    Check(Read(bytes, cut, coding) == Read(bytes, 0, coding));

    net::ChunkedDecoder whole;
    std::string wholeData;
    const net::DecoderState wholeState = whole.Feed(bytes, &wholeData);
    Check(wholeData.size() <= bytes.size());
    net::ChunkedDecoder pieces;
    std::string pieceData;
    pieces.Feed(bytes.substr(0, cut), &pieceData);
    Check(pieces.Feed(bytes.substr(cut), &pieceData) == wholeState);
    Check(pieceData == wholeData);
    return 0;
}
