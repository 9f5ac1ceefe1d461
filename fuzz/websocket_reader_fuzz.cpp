// The WebSocket reader and the stream envelope on arbitrary bytes. The first
// two bytes choose where the rest is cut; fed whole or in those three
// pieces, the reader must give the same events, the same replies (compared
// unmasked), the same close and the same fault. Every reply is a sequence of
// whole masked client frames, and no event is larger than the bound.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/stream/stream_envelope.h"
#include "core/stream/websocket_frame.h"
#include "core/stream/websocket_reader.h"

namespace {

void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

struct Outcome {
    std::vector<stream::StreamMessage> messages;
    std::vector<std::string> replies;  // opcode byte, then the unmasked payload
    bool closed = false;
    bool fault = false;
    bool operator==(const Outcome&) const = default;
};

void TakeReply(std::string_view reply, Outcome& outcome) {
    while (!reply.empty()) {
        const auto header = stream::ReadFrameHeader(reply);
        Check(header && header->masked && header->fin && header->reserved == 0);
        Check(header->length <= stream::kMaxControlPayload);
        Check(reply.size() >= header->size + header->length);
        std::string payload(reply.substr(header->size, header->length));
        stream::ApplyMask(payload.data(), payload.size(), header->maskKey);
        outcome.replies.push_back(static_cast<char>(header->opcode) + payload);
        reply.remove_prefix(header->size + header->length);
    }
}

Outcome FeedPieces(const std::vector<std::string_view>& pieces) {
    stream::WebSocketReader reader;
    Outcome outcome;
    for (const std::string_view piece : pieces) {
        stream::FeedResult result = reader.Feed(piece);
        for (stream::StreamMessage& message : result.messages) {
            Check(message.event.size() + message.payload.size() <= stream::kMaxEventBytes);
            outcome.messages.push_back(std::move(message));
        }
        TakeReply(result.reply, outcome);
        Check(!(result.closed && result.fault));
        outcome.closed = outcome.closed || result.closed;
        outcome.fault = outcome.fault || result.fault.has_value();
    }
    Check(!(outcome.closed && outcome.fault));
    return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view all(reinterpret_cast<const char*>(data), size);
    if (size >= 2) {
        const std::string_view bytes = all.substr(2);
        const size_t first = static_cast<uint8_t>(all[0]) % (bytes.size() + 1);
        const size_t second = first + static_cast<uint8_t>(all[1]) % (bytes.size() - first + 1);
        const Outcome whole = FeedPieces({bytes});
        const Outcome cut = FeedPieces(
            {bytes.substr(0, first), bytes.substr(first, second - first), bytes.substr(second)});
        Check(whole == cut);
    }
    // The envelope and its string unescaping on the raw bytes.
    const std::string text = stream::UnescapeJsonString(all);
    Check(text.size() <= size + size / 2 + 3);
    if (const auto message = stream::ReadStreamEnvelope(all)) {
        Check(message->event.size() + message->payload.size() <= size + size / 2 + 3);
    }
    return 0;
}
