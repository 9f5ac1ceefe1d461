/*
 * Joins the bytes of a server's frames into messages, however they are cut. Feed switches between
 * two states, collecting a header and taking a payload, and m_inPayload tells which one holds.
 * StartFrame checks a header before any of its payload is stored, and FinishFrame acts once the
 * payload is whole. Control payloads have a buffer of their own, so a ping between two fragments
 * leaves the message being joined untouched.
 */
#include "core/stream/websocket_reader.h"

#include <algorithm>
#include <utility>

#include "core/stream/stream_envelope.h"

namespace stream {

namespace {

constexpr auto kText = static_cast<uint8_t>(WebSocketOpcode::kText);
constexpr auto kContinuation = static_cast<uint8_t>(WebSocketOpcode::kContinuation);
constexpr auto kClose = static_cast<uint8_t>(WebSocketOpcode::kClose);
constexpr auto kPing = static_cast<uint8_t>(WebSocketOpcode::kPing);

}  // namespace

FeedResult WebSocketReader::Feed(std::string_view bytes) {
    FeedResult result;
    // Every round takes at least one byte, or ends a frame of no payload,
    // which is followed by a round that takes a byte: the loop ends.
    while (!m_done && (!bytes.empty() || (m_inPayload && m_remaining == 0))) {
        if (m_inPayload) {
            // The minimum is taken in 64 bits, as the remaining length may not fit a size_t; the
            // result never exceeds bytes.size(), so the cast loses nothing.
            const size_t take = static_cast<size_t>(std::min<uint64_t>(bytes.size(), m_remaining));
            std::string& target = IsControlOpcode(m_frame.opcode) ? m_control : m_message;
            target.append(bytes.substr(0, take));
            bytes.remove_prefix(take);
            m_remaining -= take;
            if (m_remaining == 0) {
                m_inPayload = false;
                FinishFrame(result);
            }
            continue;
        }
        const size_t held = m_header.size();
        // This may copy payload bytes along with the header, since the header's size is not known
        // yet.
        const size_t take = std::min(bytes.size(), kMaxFrameHeaderBytes - held);
        m_header.append(bytes.substr(0, take));
        const std::optional<FrameHeader> header = ReadFrameHeader(m_header);
        if (!header) {
            bytes.remove_prefix(take);
            continue;
        }
        // Only the header's own bytes are consumed. With 1 byte held and 20 arriving, 13 are
        // copied; if the header turns out to be 2 bytes long, just 1 is removed and the payload
        // starts at the next. The difference cannot be negative, because the held bytes alone did
        // not make a whole header.
        bytes.remove_prefix(header->size - held);
        m_header.clear();
        if (StartFrame(*header, result)) {
            m_inPayload = true;
        }
    }
    return result;
}

bool WebSocketReader::StartFrame(const FrameHeader& header, FeedResult& result) {
    if (header.masked) {
        Fault(result, "masked frame from the server");
        return false;
    }
    if (header.reserved != 0) {
        Fault(result, "reserved bits set in a frame");
        return false;
    }
    if (!IsKnownOpcode(header.opcode)) {
        Fault(result, "unknown frame opcode");
        return false;
    }
    if (IsControlOpcode(header.opcode)) {
        if (!header.fin || header.length > kMaxControlPayload) {
            Fault(result, "fragmented or oversized control frame");
            return false;
        }
        if (header.opcode == kClose && header.length == 1) {
            Fault(result, "close frame of one byte");
            return false;
        }
        m_control.clear();
    } else if (header.opcode == kContinuation) {
        if (m_messageOpcode == 0) {
            Fault(result, "continuation frame outside a message");
            return false;
        }
    } else if (m_messageOpcode != 0) {
        Fault(result, "new message inside a fragmented message");
        return false;
    } else {
        m_messageOpcode = header.opcode;
        m_message.clear();
    }
    // The frame's length is tested alone first, so that the sum cannot wrap around on a huge
    // 64-bit length.
    if (!IsControlOpcode(header.opcode) &&
        (header.length > kMaxEventBytes || m_message.size() + header.length > kMaxEventBytes)) {
        Fault(result, "stream message too large");
        return false;
    }
    m_frame = header;
    m_remaining = header.length;
    return true;
}

void WebSocketReader::FinishFrame(FeedResult& result) {
    if (IsControlOpcode(m_frame.opcode)) {
        FinishControl(result);
    } else if (m_frame.fin) {
        // A data frame without FIN needs no action: m_message and m_messageOpcode stay set for the
        // continuation.
        FinishMessage(result);
    }
}

void WebSocketReader::FinishMessage(FeedResult& result) {
    if (m_messageOpcode == kText) {
        if (std::optional<StreamMessage> message = ReadStreamEnvelope(m_message)) {
            result.messages.push_back(std::move(*message));
        }
    }
    m_messageOpcode = 0;
    m_message.clear();
    m_message.shrink_to_fit();  // a large message leaves no large buffer behind
}

// A close without a payload is answered by an empty close, as there is no status code to echo.
void WebSocketReader::FinishControl(FeedResult& result) {
    if (m_frame.opcode == kPing) {
        result.reply += ClientFrame(WebSocketOpcode::kPong, m_control);
    } else if (m_frame.opcode == kClose) {
        // The answer echoes the status code (not the reason), as RFC 6455
        // section 5.5.1 suggests.
        result.reply +=
            ClientFrame(WebSocketOpcode::kClose, std::string_view(m_control).substr(0, 2));
        result.closed = true;
        // This also ends the loop in Feed, so bytes behind the close in the same chunk are
        // ignored.
        m_done = true;
    }
    m_control.clear();
}

void WebSocketReader::Fault(FeedResult& result, std::string text) {
    result.fault = std::move(text);
    m_done = true;
}

}  // namespace stream
