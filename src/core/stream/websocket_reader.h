// The list stream's WebSocket form: a StreamReader for the frames a server
// sends after the upgrade (RFC 6455).
//
// - Server frames arrive unmasked; a masked one is a fault.
// - A message is a text or binary frame and its continuation fragments up to
//   the one with FIN; control frames may come between the fragments. A text
//   message is read as the JSON envelope {"stream","event","payload"}
//   (stream_envelope.h) and gives one StreamMessage. A text message with no
//   event name, or one that is not one whole JSON object, is skipped: the framing around it is
//   intact, so the next message is read correctly, and servers send other
//   shapes on the same socket (error answers, subscription acknowledgements).
//   A server that sends nothing else is left to the session's silence
//   watchdog. Binary messages are skipped likewise.
// - A ping is answered in `reply` by a masked pong with the same payload; a
//   pong is ignored; a close is answered in `reply` by a masked close with the
//   same status code, and sets `closed`.
// - Faults (the stream must be dropped): a masked frame, reserved bits set
//   (no extension is negotiated), an unknown opcode, a control frame over 125
//   bytes or without FIN, a close of one byte, a continuation with no message
//   open or a new message inside one, and a frame or a message over
//   kMaxEventBytes (found from the frame header, before its payload is read).
// - Lengths in the 16-bit and 64-bit forms are accepted even where a shorter
//   form would do, and text is not checked to be UTF-8 (the JSON reader and
//   the card text take any bytes): being lenient there costs nothing.
//
// Bytes may be cut anywhere. Between calls the reader keeps a header not yet
// whole (at most 14 bytes), the message being joined (at most kMaxEventBytes)
// and a control frame's payload (at most 125 bytes).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/stream/stream_reader.h"
#include "core/stream/websocket_frame.h"

namespace stream {

class WebSocketReader final : public StreamReader {
  public:
    FeedResult Feed(std::string_view bytes) override;

  private:
    // Checks a frame header and prepares for its payload; false on a fault
    // (set in `result`).
    bool StartFrame(const FrameHeader& header, FeedResult& result);
    // The payload is whole: a message completed, or a control frame answered.
    void FinishFrame(FeedResult& result);
    void FinishMessage(FeedResult& result);
    void FinishControl(FeedResult& result);
    void Fault(FeedResult& result, std::string text);

    std::string m_header;  // the bytes of a header not yet whole
    bool m_inPayload = false;
    FrameHeader m_frame;          // the frame whose payload is arriving
    uint64_t m_remaining = 0;     // its payload bytes still to come
    std::string m_message;        // the data of the message being joined
    uint8_t m_messageOpcode = 0;  // text or binary while a message is open, else 0
    std::string m_control;        // the payload of the control frame arriving
    bool m_done = false;          // after a fault or a close every byte is ignored
};

}  // namespace stream
