#include "core/stream/stream_envelope.h"

#include <cstdint>

#include "core/json/json.h"
#include "core/json/json_check.h"

namespace stream {

namespace {

constexpr uint32_t kReplacement = 0xFFFD;

// The lead byte carries the length and the top bits, each later byte six more: U+00E9 gives C3 A9
// (0xC0 | 3, 0x80 | 0x29), and U+20AC gives E2 82 AC.
void AppendUtf8(std::string& out, uint32_t code) {
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (code >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

// Four hex digits at `at` as a UTF-16 unit; nullopt when they are not all there.
std::optional<uint32_t> HexUnit(std::string_view raw, size_t at) {
    if (at + 4 > raw.size()) {
        return std::nullopt;
    }
    uint32_t unit = 0;
    for (size_t i = at; i < at + 4; ++i) {
        const char c = raw[i];
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
        if (digit < 0) {
            return std::nullopt;
        }
        // Shifts the earlier digits up by four bits: "00e9" goes 0, 0, 14, 14 * 16 + 9 = 233
        // (0xE9).
        unit = unit * 16 + static_cast<uint32_t>(digit);
    }
    return unit;
}

bool IsHighSurrogate(uint32_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool IsLowSurrogate(uint32_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

char SimpleEscape(char c) {
    switch (c) {
        case 'b':
            return '\b';
        case 'f':
            return '\f';
        case 'n':
            return '\n';
        case 'r':
            return '\r';
        case 't':
            return '\t';
        default:
            return c;  // \" \\ \/ and any other character: itself
    }
}

// A stream's name is a type and a parameter ("list", "42"); a longer array
// names no stream this client asked for.
constexpr int32_t kMaxStreamNameParts = 4;

}  // namespace

std::string UnescapeJsonString(std::string_view raw) {
    std::string out;
    out.reserve(raw.size());
    size_t i = 0;
    while (i < raw.size()) {
        // A backslash that is the last byte has nothing to escape and is copied as it is; this
        // test also keeps raw[i + 1] below within bounds.
        if (raw[i] != '\\' || i + 1 == raw.size()) {
            out.push_back(raw[i++]);
            continue;
        }
        if (raw[i + 1] != 'u') {
            out.push_back(SimpleEscape(raw[i + 1]));
            i += 2;
            continue;
        }
        const std::optional<uint32_t> unit = HexUnit(raw, i + 2);
        if (!unit) {
            AppendUtf8(out, kReplacement);  // a cut or malformed \u escape
            i += 2;
            continue;
        }
        // From here i stands just past the first escape, which is where the second half of a pair
        // has to begin.
        i += 6;
        if (IsHighSurrogate(*unit) && i + 1 < raw.size() && raw[i] == '\\' && raw[i + 1] == 'u') {
            const std::optional<uint32_t> low = HexUnit(raw, i + 2);
            if (low && IsLowSurrogate(*low)) {
                AppendUtf8(out, 0x10000 + ((*unit - 0xD800) << 10) + (*low - 0xDC00));
                i += 6;
                continue;
            }
        }
        AppendUtf8(out, IsHighSurrogate(*unit) || IsLowSurrogate(*unit) ? kReplacement : *unit);
    }
    return out;
}

std::optional<StreamMessage> ReadStreamEnvelope(std::string_view text) {
    // A cut envelope would still give what the reader gets of it: a
    // "delete" cut inside its payload would name another status.
    if (!IsWholeJsonText(text)) {
        return std::nullopt;
    }
    size_t start = 0;
    while (start < text.size() && (text[start] == ' ' || text[start] == '\t' ||
                                   text[start] == '\r' || text[start] == '\n')) {
        ++start;
    }
    if (start == text.size() || text[start] != '{') {
        return std::nullopt;
    }
    const char* cursor = text.data() + start;
    const JSONHash envelope(cursor, text.data() + text.size());
    const JSONString* event = AsString(envelope.Find("event"));
    if (event == nullptr) {
        return std::nullopt;
    }
    StreamMessage message;
    message.event = UnescapeJsonString(event->Raw());
    if (const JSONString* payload = AsString(envelope.Find("payload"))) {
        message.payload = UnescapeJsonString(payload->Raw());
    }
    if (const JSONArray* stream = AsArray(envelope.Find("stream"))) {
        for (int32_t i = 0; i < stream->m_count && i < kMaxStreamNameParts; ++i) {
            const JSONString* part = AsString(stream->At(i));
            message.stream.push_back(part != nullptr ? UnescapeJsonString(part->Raw()) : "");
        }
    }
    return message;
}

}  // namespace stream
