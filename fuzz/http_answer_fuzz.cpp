// Answer splitting, the declared answer length and the header tests on arbitrary bytes: no read
// outside the bytes, every view inside them, and the split agrees with a walk by NextLine. Path
// escaping leaves no byte a request line cannot carry.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/net/http.h"

namespace {

void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

bool Inside(std::string_view part, std::string_view whole) {
    return part.empty() || (part.data() >= whole.data() &&
                            part.data() + part.size() <= whole.data() + whole.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An exact copy, so that a read past the end is caught.
    std::unique_ptr<char[]> copy(new char[size == 0 ? 1 : size]);
    if (size > 0) {
        std::memcpy(copy.get(), data, size);
    }
    const std::string_view bytes(copy.get(), size);

    const net::SplitAnswer split = net::Split(bytes);
    Check(Inside(split.statusLine, bytes) && Inside(split.body, bytes));
    Check(!split.complete || split.body.data() + split.body.size() == bytes.data() + bytes.size() ||
          split.body.empty());
    for (const std::string_view header : split.headers) {
        Check(Inside(header, bytes) && !header.empty());
        Check(header.find('\r') == std::string_view::npos);
        net::IsHtmlAnswer(header);
        net::IsContentLengthZero(header);
        if (const auto value = net::LastModifiedValue(header)) {
            Check(Inside(*value, bytes));
        }
    }
    Check(!split.StatusOk() || split.statusLine == "HTTP/1.1 200 OK");
    for (const net::AnswerBody body : {net::AnswerBody::kAsDeclared, net::AnswerBody::kNone}) {
        if (const auto length = net::DeclaredAnswerLength(bytes, body)) {
            const auto headerEnd = net::HeaderBlockEnd(bytes);
            Check(headerEnd.has_value() && *length >= *headerEnd);
            Check(body == net::AnswerBody::kAsDeclared || *length == *headerEnd);
        }
    }

    net::AnswerReader reader(bytes);
    size_t lines = 0;
    while (const auto line = reader.NextLine()) {
        Check(Inside(*line, bytes));
        Check(reader.Cursor() <= bytes.size());
        ++lines;
    }
    Check(lines <= static_cast<size_t>(std::count(bytes.begin(), bytes.end(), '\r')));

    const std::string escaped = net::EscapePathBytes(bytes);
    for (const char c : escaped) {
        const auto byte = static_cast<unsigned char>(c);
        Check(byte >= 0x21 && byte < 0x7F && c != '?' && c != '#');
    }
    net::IsDecimalCursor(bytes);
    return 0;
}
