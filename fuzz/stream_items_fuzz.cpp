// One stream event on arbitrary bytes, through what the program does with
// it: the WebSocket envelope (odd first byte) or the event stream's data
// (even first byte, the rest as the payload of an "update", "status.update"
// or "delete"), then ReadStreamItem. A status comes only from a whole JSON
// payload; and whatever the event, the good update sent after it on the
// same stream is read and played.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/json_check.h"
#include "core/service/mastodon/stream_items.h"
#include "core/stream/sse_reader.h"
#include "core/stream/stream_envelope.h"
#include "core/stream/websocket_frame.h"
#include "core/stream/websocket_reader.h"

namespace {

void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

constexpr std::string_view kGoodStatus =
    R"({"id":"99","content":"<p>good</p>","account":{"id":"7","acct":"m","display_name":"M"}})";

const std::vector<std::u16string>& MemberIds() {
    static const std::vector<std::u16string> ids = {u"7"};
    return ids;
}

std::optional<service::StreamItem> Item(const stream::StreamMessage& message) {
    static const service::CardTexts texts = service::CardTexts::Source();
    std::optional<service::StreamItem> item = mastodon::ReadStreamItem(message, MemberIds(), texts);
    if (item && item->kind != service::StreamItem::Kind::kRemove) {
        Check(IsWholeJsonText(message.payload));
        Check(!item->status.id.empty());
    }
    return item;
}

// The last message read is the good update, and it plays.
void CheckGoodLast(const std::vector<stream::StreamMessage>& messages) {
    Check(!messages.empty());
    const stream::StreamMessage& last = messages.back();
    Check(last.event == "update" && last.payload == kGoodStatus);
    const std::optional<service::StreamItem> item = Item(last);
    Check(item && item->status.id == u"99" && item->status.text == u"good");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    // Whitespace around a JSON text never changes whether it is whole.
    Check(IsWholeJsonText(rest) == IsWholeJsonText(" \n" + std::string(rest) + "\t\r"));
    if ((data[0] & 1) != 0) {
        if (const std::optional<stream::StreamMessage> message = stream::ReadStreamEnvelope(rest)) {
            Check(IsWholeJsonText(rest));
            Item(*message);
        }
        std::string good = R"({"stream":["list","1"],"event":"update","payload":")";
        for (const char c : kGoodStatus) {
            good += c == '"' ? std::string("\\\"") : std::string(1, c);
        }
        good += "\"}";
        stream::WebSocketReader reader;
        const stream::FeedResult fed =
            reader.Feed(stream::ServerFrame(stream::WebSocketOpcode::kText, rest) +
                        stream::ServerFrame(stream::WebSocketOpcode::kText, good));
        Check(!fed.fault || rest.size() > stream::kMaxEventBytes);
        if (!fed.fault) {
            CheckGoodLast(fed.messages);
        }
        return 0;
    }
    const char* names[] = {"update", "status.update", "delete"};
    const std::string name = names[(data[0] >> 1) % 3];
    Item({name, std::string(rest), {}});
    // On the event stream the payload goes out as data lines (a line end in
    // it starts the next line), then a blank line; the good event follows.
    std::string body = "event: " + name + "\n";
    size_t from = 0;
    while (from <= rest.size()) {
        const size_t end = std::min(rest.find_first_of("\r\n", from), rest.size());
        body += "data: " + std::string(rest.substr(from, end - from)) + "\n";
        from = end + 1;
    }
    body += "\nevent: update\ndata: " + std::string(kGoodStatus) + "\n\n";
    stream::SseReader reader;
    const stream::FeedResult fed = reader.Feed(body);
    Check(!fed.fault);
    CheckGoodLast(fed.messages);
    return 0;
}
