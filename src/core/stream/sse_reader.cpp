/*
 * Turns the bytes of a server-sent event stream into messages, whatever the sizes of the pieces
 * they arrive in. Feed undoes the chunked coding where there is one, ReadEvents cuts the text into
 * lines, and EndLine gathers fields until a blank line completes a message. Partial lines and
 * events stay in the members between calls. After a fault or the final chunk, m_done makes further
 * calls return an empty result.
 */
#include "core/stream/sse_reader.h"

#include <utility>

namespace stream {
namespace {

constexpr std::string_view kDefaultEventName = "message";

}  // namespace

void SseReader::Fault(FeedResult& result, std::string reason) {
    result.fault = std::move(reason);
    m_done = true;
}

void SseReader::EndLine(FeedResult& result) {
    const std::string_view line = m_line;
    if (line.empty()) {
        // A blank line without data before it sends nothing but still resets the event name.
        if (m_hasData) {
            result.messages.push_back(
                {m_eventName.empty() ? std::string(kDefaultEventName) : std::move(m_eventName),
                 std::move(m_data),
                 {}});
        }
        m_eventName.clear();
        m_data.clear();
        m_hasData = false;
        return;
    }
    if (line.front() == ':') {
        m_line.clear();
        return;  // a comment: the server's heartbeat
    }
    const size_t colon = line.find(':');
    const std::string_view field = line.substr(0, colon);
    std::string_view value;
    if (colon != std::string_view::npos) {
        value = line.substr(colon + 1);
        if (!value.empty() && value.front() == ' ') {
            value.remove_prefix(1);
        }
    }
    if (field == "event") {
        m_eventName.assign(value);
    } else if (field == "data") {
        // Counts the joining newline too: data lines "a" and "b" make "a\nb", 3 bytes.
        const size_t joined = m_data.size() + (m_hasData ? 1 : 0) + value.size();
        if (joined > kMaxEventBytes) {
            Fault(result, "event too large");
        } else {
            if (m_hasData) {
                m_data += '\n';
            }
            m_data.append(value);
            m_hasData = true;
        }
    }
    // Cleared last, because field and value are views into m_line.
    m_line.clear();
}

void SseReader::ReadEvents(std::string_view text, FeedResult& result) {
    while (!text.empty() && !m_done) {
        // A CR ends its line at once; the LF of a CR LF pair, perhaps in the next piece, is
        // skipped here, or it would count as a blank line and end the event early.
        if (m_afterCr) {
            m_afterCr = false;
            if (text.front() == '\n') {
                text.remove_prefix(1);
                continue;
            }
        }
        const size_t end = text.find_first_of("\r\n");
        const std::string_view part = text.substr(0, end);
        // Checked before appending, so an endless line cannot grow the buffer past the bound.
        if (m_line.size() + part.size() > kMaxEventBytes) {
            Fault(result, "line too long");
            return;
        }
        m_line.append(part);
        if (end == std::string_view::npos) {
            return;
        }
        m_afterCr = text[end] == '\r';
        text.remove_prefix(end + 1);
        EndLine(result);
    }
}

FeedResult SseReader::Feed(std::string_view bytes) {
    FeedResult result;
    if (m_done) {
        return result;
    }
    if (m_coding == BodyCoding::kIdentity) {
        ReadEvents(bytes, result);
        return result;
    }
    m_decoded.clear();
    const net::DecoderState state = m_decoder.Feed(bytes, &m_decoded);
    // Read before the decoder's state is looked at, so messages decoded ahead of the end or a
    // malformed chunk are still delivered.
    ReadEvents(m_decoded, result);
    if (m_done) {
        return result;
    }
    if (state == net::DecoderState::kMalformed) {
        Fault(result, "malformed chunked stream");
    } else if (state == net::DecoderState::kFinished) {
        result.closed = true;
        m_done = true;
    }
    return result;
}

}  // namespace stream
