/*
 * Takes chunk framing off a byte stream that may be cut anywhere. Feed consumes the front of its
 * input by m_part: a size line, that many data bytes, their CR LF, then the next size line, until
 * size 0 leads to the trailer lines. Everything half-read lives in the members, so one decoder
 * serves one body and needs its pieces in order.
 */
#include "core/net/chunked_decoder.h"

#include <algorithm>
#include <optional>

namespace net {

bool ChunkedDecoder::TakeLine(std::string_view& bytes) {
    const size_t lf = bytes.find('\n');
    const size_t take = lf == std::string_view::npos ? bytes.size() : lf + 1;
    // The line with its CR LF may take kMaxChunkLineBytes + 2 bytes.
    if (m_line.size() + take > kMaxChunkLineBytes + 2) {
        m_state = DecoderState::kMalformed;
        return false;
    }
    m_line.append(bytes.substr(0, take));
    bytes.remove_prefix(take);
    // No LF yet: the part line stays in m_line and `bytes` is now empty, which ends Feed's loop
    // until more arrives.
    if (lf == std::string_view::npos) {
        return false;
    }
    // Checked in m_line, not in `bytes`, because the CR may have come with an earlier Feed.
    if (m_line.size() < 2 || m_line[m_line.size() - 2] != '\r') {
        m_state = DecoderState::kMalformed;
        return false;
    }
    m_line.resize(m_line.size() - 2);
    return true;
}

void ChunkedDecoder::EndSizeLine() {
    const std::optional<uint64_t> size = ChunkSize(m_line);
    m_line.clear();
    if (!size) {
        m_state = DecoderState::kMalformed;
    } else if (*size == 0) {
        m_part = Part::kTrailerLine;
    } else {
        m_dataLeft = *size;
        m_part = Part::kData;
    }
}

DecoderState ChunkedDecoder::Feed(std::string_view bytes, std::string* data) {
    while (m_state == DecoderState::kOpen && !bytes.empty()) {
        switch (m_part) {
            case Part::kSizeLine:
                if (TakeLine(bytes)) {
                    EndSizeLine();
                }
                break;
            case Part::kData: {
                const size_t take =
                    static_cast<size_t>(std::min<uint64_t>(m_dataLeft, bytes.size()));
                data->append(bytes.substr(0, take));
                bytes.remove_prefix(take);
                m_dataLeft -= take;
                // Size 0 never gets here (EndSizeLine sends it to the trailer), so each pass
                // through kData consumes at least one byte.
                if (m_dataLeft == 0) {
                    m_part = Part::kDataEnd;
                    m_endBytesSeen = 0;
                }
                break;
            }
            case Part::kDataEnd:
                if (bytes.front() != (m_endBytesSeen == 0 ? '\r' : '\n')) {
                    m_state = DecoderState::kMalformed;
                    break;
                }
                bytes.remove_prefix(1);
                if (++m_endBytesSeen == 2) {
                    m_part = Part::kSizeLine;
                }
                break;
            case Part::kTrailerLine:
                if (TakeLine(bytes)) {
                    if (m_line.empty()) {
                        m_state = DecoderState::kFinished;
                    }
                    m_line.clear();
                }
                break;
        }
    }
    return m_state;
}

}  // namespace net
