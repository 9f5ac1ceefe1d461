// The incremental de-chunker fed each body whole and cut once at every byte:
// every cut gives the same data and the same end state.
#include "core/net/chunked_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using net::ChunkedDecoder;
using net::DecoderState;

// Runs ChunkedDecoder over a table of bodies and checks both the data it appends and the
// DecoderState it reports. Decode makes a fresh decoder for each run and hands it the body in two
// pieces, so the result depends on what the decoder remembers between Feed calls. The outcome
// comes back as one Decoded, to be compared with the row's expected one. A second test keeps a
// decoder that has already stopped and feeds it more.
struct Decoded {
    std::string data;
    DecoderState state = DecoderState::kOpen;

    // Compares data and state together, so a cut that yields the right bytes but the wrong end
    // state still fails.
    bool operator==(const Decoded&) const = default;
};

// `cut` may be at most bytes.size(), since substr throws beyond that. With 0 the first piece is
// empty and the second is the whole body.
Decoded Decode(std::string_view bytes, size_t cut) {
    ChunkedDecoder decoder;
    Decoded decoded;
    // The state returned here is dropped: if the body ends or breaks inside the first piece, the
    // second Feed has to report that again.
    decoder.Feed(bytes.substr(0, cut), &decoded.data);
    decoded.state = decoder.Feed(bytes.substr(cut), &decoded.data);
    EXPECT_EQ(decoded.state, decoder.State());
    return decoded;
}

TEST(ChunkedDecoderTest, EveryCutGivesTheSameDataAndState) {
    // "1;" and the padding make exactly kMaxChunkLineBytes before the CR LF, which is still
    // accepted; the row that adds one more x is malformed.
    const std::string longLine = "1;" + std::string(net::kMaxChunkLineBytes - 2, 'x');
    const struct {
        const char* name;
        std::string body;
        Decoded expected;
    } cases[] = {
        {"chunks then the last one",
         "3\r\nabc\r\n1\r\nd\r\n0\r\n\r\n",
         {"abcd", DecoderState::kFinished}},
        {"extensions, upper-case hex, trailer",
         "A ; name=value\r\n0123456789\r\n0;last\r\nTrailer: x\r\n\r\n",
         {"0123456789", DecoderState::kFinished}},
        {"data holding CR LF and a size-like text",
         "5\r\n\r\n0\r\n\r\n0\r\n\r\n",
         {"\r\n0\r\n", DecoderState::kFinished}},
        {"still open", "4\r\nwait\r\n2\r\nhe", {"waithe", DecoderState::kOpen}},
        {"bytes after the end are not read",
         "1\r\na\r\n0\r\n\r\n1\r\nb\r\n",
         {"a", DecoderState::kFinished}},
        {"bad size", "1\r\na\r\nq\r\nb\r\n", {"a", DecoderState::kMalformed}},
        {"no size", "\r\na\r\n", {"", DecoderState::kMalformed}},
        {"sixteen hex digits", "1000000000000000\r\n", {"", DecoderState::kMalformed}},
        {"data not followed by CR LF", "2\r\nabc\r\n", {"ab", DecoderState::kMalformed}},
        {"LF without CR", "2\nab\r\n", {"", DecoderState::kMalformed}},
        {"the longest size line",
         longLine + "\r\n" + std::string(1, 'z') + "\r\n",
         {"z", DecoderState::kOpen}},
        {"a size line over the bound", longLine + "x\r\nz\r\n", {"", DecoderState::kMalformed}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(Decode(test.body, 0), test.expected);
        // Cut 0 was checked above, so the six bytes of "2\nab\r\n" are split at 1 to 5.
        for (size_t cut = 1; cut < test.body.size(); ++cut) {
            const Decoded decoded = Decode(test.body, cut);
            EXPECT_EQ(decoded, test.expected) << "cut at " << cut;
            // One failing cut is enough to report; the remaining cuts of this row are skipped and
            // the next row runs.
            if (decoded != test.expected) {
                break;
            }
        }
    }
}

TEST(ChunkedDecoderTest, FurtherBytesAfterTheEndOrAFaultChangeNothing) {
    for (const std::string first : {"0\r\n\r\n", "x\r\n"}) {
        ChunkedDecoder decoder;
        std::string data;
        const DecoderState end = decoder.Feed(first, &data);
        // The added chunk is well formed, so a decoder that started afresh would append "abc" and
        // report kOpen instead of `end`.
        EXPECT_EQ(decoder.Feed("3\r\nabc\r\n", &data), end);
        EXPECT_TRUE(data.empty());
    }
}

}  // namespace
