/*
 * Gathers bytes until whole masked frames are there, then unmasks each one and hands it over; an
 * incomplete frame waits for the next call. Frames completed ahead of a faulty one are still
 * delivered.
 */
#include "client_frames.h"

#include "core/stream/websocket_frame.h"

namespace demo {

bool ClientFrameReader::Feed(std::string_view bytes, std::vector<ReceivedFrame>& frames) {
    if (m_failed) {
        return false;
    }
    m_pending.append(bytes);
    size_t at = 0;
    // Each round takes one whole frame, so the loop ends with the bytes.
    while (const auto header = stream::ReadFrameHeader(std::string_view(m_pending).substr(at))) {
        // Judges the announced length before the payload has arrived, so an oversized frame is
        // refused without being buffered first.
        if (!header->masked || header->length > kMaxClientFrameBytes) {
            m_failed = true;
            m_pending.clear();
            return false;
        }
        const size_t whole = header->size + static_cast<size_t>(header->length);
        if (m_pending.size() - at < whole) {
            break;
        }
        ReceivedFrame frame;
        frame.opcode = header->opcode;
        frame.payload = m_pending.substr(at + header->size, static_cast<size_t>(header->length));
        stream::ApplyMask(frame.payload.data(), frame.payload.size(), header->maskKey);
        frames.push_back(std::move(frame));
        at += whole;
    }
    m_pending.erase(0, at);
    return true;
}

}  // namespace demo
