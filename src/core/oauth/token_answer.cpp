/*
 * Picks the status text and the token pair out of a raw HTTP answer by searching for delimiters.
 * ParseTokenAnswer walks the lines and hands the first token line to ReadTokenLine, whose result
 * is final. The views returned point into the caller's bytes, which must outlive them.
 */
#include "core/oauth/token_answer.h"

namespace oauth {
namespace {

constexpr std::string_view kHttp11 = "HTTP/1.1";
constexpr std::string_view kTokenName = "oauth_token";
constexpr std::string_view kLineEnds = "\r\n";

TokenAnswer Malformed(size_t at) {
    return {TokenParse::kMalformed, {}, {}, at};
}

// Reads the token line whose "oauth_token=" ends at `equals`.
TokenAnswer ReadTokenLine(std::string_view answer, size_t equals) {
    const size_t tokenStart = equals + 1;
    const size_t ampersand = answer.find_first_of("&\r\n", tokenStart);
    // Whichever delimiter comes first decides. In "oauth_token=ab&oauth_token_secret=cd" plus CR
    // LF, `equals` is 11, the "&" is at 14, the second "=" at 33 and the secret ends at 36.
    if (ampersand == std::string_view::npos || answer[ampersand] != '&') {
        return Malformed(ampersand == std::string_view::npos ? answer.size() : ampersand);
    }
    // The name after the "&" is not examined: only where it ends matters.
    const size_t nameEnd = answer.find_first_of("=\r\n", ampersand + 1);
    if (nameEnd == std::string_view::npos || answer[nameEnd] != '=') {
        return Malformed(nameEnd == std::string_view::npos ? answer.size() : nameEnd);
    }
    const size_t secretStart = nameEnd + 1;
    const size_t secretEnd = answer.find_first_of("&\r\n", secretStart);
    if (secretEnd == std::string_view::npos) {
        return Malformed(answer.size());
    }
    return {TokenParse::kFound, answer.substr(tokenStart, ampersand - tokenStart),
            answer.substr(secretStart, secretEnd - secretStart), secretEnd};
}

}  // namespace

TokenStatus ReadTokenStatus(std::string_view answer) {
    if (!answer.starts_with(kHttp11)) {
        return {};
    }
    size_t start = kHttp11.size();
    while (start < answer.size() && answer[start] == ' ') {
        ++start;
    }
    // For "HTTP/1.1 200 OK" and CR, `start` is 9 and `end` 15, which leaves "200 OK".
    const size_t end = answer.find('\r', start);
    if (end == std::string_view::npos) {
        return {StatusCheck::kUnterminated, {}};
    }
    return {StatusCheck::kRead, answer.substr(start, end - start)};
}

TokenAnswer ParseTokenAnswer(std::string_view answer) {
    size_t position = 0;
    for (;;) {
        // After the first round `position` is on a line end, so this steps over it and over empty
        // lines, and each round moves forward.
        position = answer.find_first_not_of(kLineEnds, position);
        if (position == std::string_view::npos) {
            return {TokenParse::kNoTokenLine, {}, {}, answer.size()};
        }
        if (answer[position] == 'o') {
            // The first "=" after the "o" decides, wherever it lies.
            const size_t equals = answer.find('=', position + 1);
            if (equals == std::string_view::npos) {
                return Malformed(position);
            }
            // The distance rules out longer names: "oauth_token_secret=" has its "=" 18 bytes on,
            // not 11. An "=" found on a later line normally fails here too, and the line is passed
            // over.
            if (equals - position == kTokenName.size() &&
                answer.substr(position, kTokenName.size()) == kTokenName) {
                return ReadTokenLine(answer, equals);
            }
        }
        position = answer.find_first_of(kLineEnds, position);
        if (position == std::string_view::npos) {
            return {TokenParse::kNoTokenLine, {}, {}, answer.size()};
        }
    }
}

std::string_view AnswerText(std::string_view received) {
    // Without a NUL, find gives npos and substr returns the whole answer.
    return received.substr(0, received.find('\0'));
}

}  // namespace oauth
