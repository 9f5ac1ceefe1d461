// The chunked transfer coding undone as the bytes arrive, for an answer that
// stays open (a stream): each Feed gives the data of the chunks seen so far,
// without waiting for the last chunk. Only the framing is kept between calls
// (at most one size or trailer line, kMaxChunkLineBytes), never the data.
//
// Lines end in CR LF. A size line as ChunkSize (chunked_body.h) reads it; a
// malformed or overlong size line, or a chunk's data not followed by CR LF,
// breaks the framing for good. The last chunk (size 0) and its trailer end
// the body: bytes after it are not looked at.
#pragma once

#include "core/net/chunked_body.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace net {

enum class DecoderState {
    kOpen,       // more chunks may follow
    kFinished,   // the last chunk and the trailer's empty line arrived
    kMalformed,  // the framing is broken
};

class ChunkedDecoder {
  public:
    // Appends the data carried by `bytes` to *data and says where the body
    // stands. Once finished or malformed, further bytes are ignored.
    DecoderState Feed(std::string_view bytes, std::string* data);
    DecoderState State() const { return m_state; }

  private:
    enum class Part { kSizeLine, kData, kDataEnd, kTrailerLine };

    // Takes bytes into m_line up to and including an LF; true when a whole
    // line (without its CR LF) is in m_line. Sets kMalformed on an overlong
    // line or an LF without CR.
    bool TakeLine(std::string_view& bytes);
    void EndSizeLine();

    DecoderState m_state = DecoderState::kOpen;
    Part m_part = Part::kSizeLine;
    std::string m_line;
    uint64_t m_dataLeft = 0;
    int m_endBytesSeen = 0;  // kDataEnd: how much of the CR LF after a chunk's data came
};

}  // namespace net
