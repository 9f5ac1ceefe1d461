// The reader of a text/event-stream body (server-sent events, as the HTML
// standard's event stream interpretation reads it), taking bytes cut
// anywhere:
//   - a line ends in LF, CR LF or CR (a CR that ends one Feed and an LF that
//     begins the next are one line end);
//   - "event:" sets the event's name, "data:" lines are joined with "\n";
//     one space after the colon is dropped; a line without a colon is a field
//     with an empty value; "id", "retry" and unknown fields are ignored;
//   - a line beginning with ":" is a comment (a server's heartbeat);
//   - an empty line ends the event: it is handed out when it holds data
//     (named "message" when no "event:" line came), and forgotten when not.
// A line, or an event's joined data, over kMaxEventBytes is a fault. An
// answer sent with the chunked transfer coding is de-chunked as it arrives
// (net::ChunkedDecoder): broken framing is a fault, the last chunk closes the
// stream.
#pragma once

#include "core/net/chunked_decoder.h"
#include "core/stream/stream_reader.h"

#include <string>
#include <string_view>

namespace stream {

enum class BodyCoding { kIdentity, kChunked };

class SseReader final : public StreamReader {
  public:
    explicit SseReader(BodyCoding coding = BodyCoding::kIdentity) : m_coding(coding) {}

    FeedResult Feed(std::string_view bytes) override;

  private:
    void ReadEvents(std::string_view text, FeedResult& result);
    void EndLine(FeedResult& result);
    void Fault(FeedResult& result, std::string reason);

    BodyCoding m_coding;
    net::ChunkedDecoder m_decoder;
    std::string m_decoded;   // scratch for one Feed's de-chunked bytes
    std::string m_line;      // the line read so far
    bool m_afterCr = false;  // the last byte was a CR: an LF now ends no line
    bool m_hasData = false;  // a "data:" field came in this event
    std::string m_eventName;
    std::string m_data;
    bool m_done = false;  // closed or faulted: bytes are ignored
};

}  // namespace stream
