// Reading the answer of a token request (request token or access token):
// the status text of its first line and the token and secret of its
// "oauth_token=...&...=..." line. Both work on the answer's bytes as
// received and return views into them; nothing is copied or decoded.
#pragma once

#include <cstddef>
#include <string_view>

namespace oauth {

// What ReadTokenStatus found at the start of an answer.
enum class StatusCheck {
    kNotHttp11,     // the first 8 bytes are not "HTTP/1.1" (also a shorter answer)
    kUnterminated,  // no CR after the status text: the answer is malformed
    kRead,          // `text` holds the status text
};

struct TokenStatus {
    StatusCheck check = StatusCheck::kNotHttp11;
    // From the 9th byte on, after any spaces, up to (not including) the
    // first CR, e.g. "200 OK" or "401 Unauthorized". Empty unless kRead.
    std::string_view text;

    // Only the first three characters count: "200" whatever follows.
    bool IsSuccess() const { return check == StatusCheck::kRead && text.starts_with("200"); }
};

// The first 8 bytes must be "HTTP/1.1"; the 9th byte is not compared (it is
// normally a space, and is skipped with the others when it is one).
TokenStatus ReadTokenStatus(std::string_view answer);

// What ParseTokenAnswer found.
enum class TokenParse {
    kFound,        // the token line was read: token and secret are set
    kNoTokenLine,  // no line is the token line: token and secret are empty
    kMalformed,    // abandoned at `stoppedAt`; token and secret are empty
};

struct TokenAnswer {
    TokenParse result = TokenParse::kNoTokenLine;
    std::string_view token;
    std::string_view secret;
    // Offset of the byte where parsing stopped: just past the secret when
    // found, the end of the answer when no token line exists, and the place
    // of the fault when malformed.
    size_t stoppedAt = 0;
};

// Reads the whole answer, header lines included, as lines ending at CR or
// LF (empty lines passed over). A line is the token line when it begins with
// "oauth_token=" and that "=" is the first one after the line's first byte.
// Lines beginning with "o" that are not the token line, and every other
// line, are passed over. In the token line the token runs up to the next
// "&"; the parameter name after that "&" is skipped up to the next "="; the
// secret runs up to the next "&", CR or LF. Parsing stops after the token
// line. Values are taken as they stand (no percent-decoding).
//
// Malformed (parsing abandoned where the fault lies):
//  - a line beginning with "o" with no "=" anywhere after it;
//  - a token not followed by "&" on its line (a CR or LF, or the end of the
//    answer, comes first): a token never spans lines, so that no line end
//    can reach the credentials file inside it;
//  - no "=" after that "&" on the token line;
//  - a secret that runs to the end of the answer with no "&", CR or LF.
TokenAnswer ParseTokenAnswer(std::string_view answer);

// The bytes the token steps work on: the answer up to its first NUL byte.
// The answer is a text, and a NUL byte can never be part of a token, a
// secret or a status text.
std::string_view AnswerText(std::string_view received);

}  // namespace oauth
