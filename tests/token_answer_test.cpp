// Reading token answers (status text and the oauth_token line), the token
// request texts, the authorization address and base64 decoding.
#include "core/oauth/token_answer.h"
#include "core/oauth/base64.h"
#include "core/oauth/base64_decode.h"
#include "core/oauth/token_request.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

using oauth::StatusCheck;
using oauth::TokenParse;

// The bytes in a heap block of exactly their size, so that a read past the
// end is caught by the address sanitizer.
struct ExactCopy {
    explicit ExactCopy(std::string_view bytes)
        : block(new char[bytes.size() + 1]), size(bytes.size()) {
        std::memcpy(block.get(), bytes.data(), bytes.size());
    }
    std::string_view View() const { return {block.get(), size}; }
    std::unique_ptr<char[]> block;
    size_t size;
};

struct StatusCase {
    const char* name;
    std::string answer;
    StatusCheck check;
    std::string text;
    bool success;
    friend void PrintTo(const StatusCase& c, std::ostream* out) { *out << c.name; }
};

class TokenStatusTest : public testing::TestWithParam<StatusCase> {};

TEST_P(TokenStatusTest, ReadsStatusText) {
    const StatusCase& c = GetParam();
    const ExactCopy answer(c.answer);
    const oauth::TokenStatus status = oauth::ReadTokenStatus(answer.View());
    EXPECT_EQ(status.check, c.check);
    EXPECT_EQ(status.text, c.text);
    EXPECT_EQ(status.IsSuccess(), c.success);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, TokenStatusTest,
    testing::Values(
        StatusCase{"ok", "HTTP/1.1 200 OK\r\n\r\n", StatusCheck::kRead, "200 OK", true},
        StatusCase{"two_spaces", "HTTP/1.1  200 OK\r\n", StatusCheck::kRead, "200 OK", true},
        StatusCase{"refused", "HTTP/1.1 401 Unauthorized\r\n", StatusCheck::kRead,
                   "401 Unauthorized", false},
        StatusCase{"only_three_compared", "HTTP/1.1 2001 Odd\r\n", StatusCheck::kRead, "2001 Odd",
                   true},
        StatusCase{"short_code", "HTTP/1.1 20 OK\r\n", StatusCheck::kRead, "20 OK", false},
        StatusCase{"version_1_0", "HTTP/1.0 200 OK\r\n", StatusCheck::kNotHttp11, "", false},
        StatusCase{"lower_case", "http/1.1 200 OK\r\n", StatusCheck::kNotHttp11, "", false},
        StatusCase{"empty", "", StatusCheck::kNotHttp11, "", false},
        StatusCase{"cut_in_version", "HTTP/1.", StatusCheck::kNotHttp11, "", false},
        StatusCase{"no_cr", "HTTP/1.1 200 OK\n", StatusCheck::kUnterminated, "", false},
        StatusCase{"version_only", "HTTP/1.1", StatusCheck::kUnterminated, "", false},
        StatusCase{"ninth_byte_not_space", "HTTP/1.1/200 OK\r\n", StatusCheck::kRead, "/200 OK",
                   false}));

struct ParseCase {
    const char* name;
    std::string answer;
    TokenParse result;
    std::string token;
    std::string secret;
    friend void PrintTo(const ParseCase& c, std::ostream* out) { *out << c.name; }
};

class ParseTokenAnswerTest : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseTokenAnswerTest, ReadsTokenLine) {
    const ParseCase& c = GetParam();
    const ExactCopy answer(c.answer);
    const oauth::TokenAnswer parsed = oauth::ParseTokenAnswer(answer.View());
    EXPECT_EQ(parsed.result, c.result);
    EXPECT_EQ(parsed.token, c.token);
    EXPECT_EQ(parsed.secret, c.secret);
    EXPECT_LE(parsed.stoppedAt, c.answer.size());
}

const char kHead[] = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\n\r\n";

INSTANTIATE_TEST_SUITE_P(
    Answers, ParseTokenAnswerTest,
    testing::Values(
        ParseCase{"server_answer",
                  std::string(kHead) +
                      "oauth_token=T0k3n&oauth_token_secret=S3cr3t&oauth_callback_confirmed=true",
                  TokenParse::kFound, "T0k3n", "S3cr3t"},
        ParseCase{"secret_then_crlf", std::string(kHead) + "oauth_token=a&b=c\r\n",
                  TokenParse::kFound, "a", "c"},
        ParseCase{"secret_then_lf", "oauth_token=a&b=c\nrest", TokenParse::kFound, "a", "c"},
        ParseCase{"secret_last_no_end", std::string(kHead) + "oauth_token=a&b=c",
                  TokenParse::kMalformed, "", ""},
        ParseCase{"longer_name_passed_over",
                  std::string(kHead) + "oauth_token_secret=x&y=z\r\noauth_token=t&s=u\r\n",
                  TokenParse::kFound, "t", "u"},
        ParseCase{"o_line_with_later_equals", "other line\r\noauth_token=t&n=s\r\n",
                  TokenParse::kFound, "t", "s"},
        ParseCase{"o_line_without_any_equals", std::string(kHead) + "ok\r\nfine\r\n",
                  TokenParse::kMalformed, "", ""},
        ParseCase{"no_token_line", std::string(kHead) + "name=value\r\n", TokenParse::kNoTokenLine,
                  "", ""},
        ParseCase{"empty", "", TokenParse::kNoTokenLine, "", ""},
        ParseCase{"only_line_ends", "\r\n\n\r", TokenParse::kNoTokenLine, "", ""},
        ParseCase{"token_without_ampersand", "oauth_token=abc\r\n", TokenParse::kMalformed, "", ""},
        ParseCase{"ampersand_only_on_next_line", "oauth_token=abc\r\n&n=s\r\n",
                  TokenParse::kMalformed, "", ""},
        ParseCase{"no_equals_after_ampersand", "oauth_token=abc&name\r\nx=y\r\n",
                  TokenParse::kMalformed, "", ""},
        ParseCase{"no_decoding", "oauth_token=a%2Bb&s=c%3D&", TokenParse::kFound, "a%2Bb", "c%3D"},
        ParseCase{"empty_values", "oauth_token=&=\n", TokenParse::kFound, "", ""},
        ParseCase{"indented_line_passed_over", " oauth_token=x&y=z\n", TokenParse::kNoTokenLine, "",
                  ""},
        ParseCase{"stops_after_token_line", "oauth_token=a&b=c\noauth_token=d&e=f\n",
                  TokenParse::kFound, "a", "c"}));

// A truncated answer never passes for a whole one with shorter values.
TEST(ParseTokenAnswer, CutAnswerNeverYieldsShortenedValues) {
    const std::string whole =
        std::string(kHead) + "oauth_token=T0k3n&oauth_token_secret=S3cr3t\r\n";
    for (size_t cut = 0; cut <= whole.size(); ++cut) {
        SCOPED_TRACE("cut after " + std::to_string(cut) + " bytes");
        const ExactCopy answer(std::string_view(whole).substr(0, cut));
        const oauth::TokenAnswer parsed = oauth::ParseTokenAnswer(answer.View());
        if (parsed.result == TokenParse::kFound) {
            EXPECT_EQ(parsed.token, "T0k3n");
            EXPECT_EQ(parsed.secret, "S3cr3t");
        } else {
            EXPECT_TRUE(parsed.token.empty() && parsed.secret.empty());
        }
    }
}

TEST(AnswerText, EndsAtFirstNulByte) {
    using namespace std::string_literals;
    EXPECT_EQ(oauth::AnswerText("HTTP/1.1 200 OK\r\n\0junk"s), "HTTP/1.1 200 OK\r\n");
    EXPECT_EQ(oauth::AnswerText("no nul"), "no nul");
}

TEST(TokenRequestText, RequestTokenLinesInOrder) {
    const std::string text = oauth::RequestTokenRequestText(
        {"127.0.0.1:8080", "ckey", "csecret", "1300000000", "zYwVGIFFFFFFFFoh"});
    EXPECT_TRUE(text.starts_with(
        "POST /oauth/request_token HTTP/1.1\r\nHost: 127.0.0.1:8080\r\nConnection: "
        "close\r\nAuthorization: OAuth "
        "oauth_consumer_key=\"ckey\", oauth_nonce=\"zYwVGIFFFFFFFFoh\", "
        "oauth_signature_method=\"HMAC-SHA1\", oauth_timestamp=\"1300000000\", "
        "oauth_version=\"1.0\", oauth_signature=\""))
        << text;
    EXPECT_TRUE(text.ends_with("\"\r\n\r\n"));
    EXPECT_EQ(text.find("\r\n\r\n"), text.size() - 4);  // one empty line, at the end
    EXPECT_EQ(text.find("csecret"), std::string::npos);
}

TEST(TokenRequestText, AccessTokenCarriesTokenAndVerifierButNoSecrets) {
    oauth::AccessTokenRequest request;
    static_cast<oauth::TokenRequest&>(request) = {"api.example", "ckey", "csecret", "1300000000",
                                                  "zYwVGIFFFFFFFFoh"};
    request.requestToken = "rtok";
    request.requestTokenSecret = "rsecret";
    request.verifier = "1234567";
    const std::string text = oauth::AccessTokenRequestText(request);
    EXPECT_TRUE(
        text.starts_with("POST /oauth/access_token HTTP/1.1\r\nHost: "
                         "api.example\r\nConnection: close\r\nAuthorization: "));
    EXPECT_NE(text.find("oauth_timestamp=\"1300000000\", oauth_token=\"rtok\", "
                        "oauth_verifier=\"1234567\", oauth_version=\"1.0\", oauth_signature=\""),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("secret"), std::string::npos);
}

TEST(AuthorizeAddress, TokenCannotLeaveItsQueryValue) {
    EXPECT_EQ(oauth::AuthorizeAddress("127.0.0.1:8080", "Ab-9._z"),
              "http://127.0.0.1:8080/oauth/authorize?oauth_token=Ab-9._z");
    EXPECT_EQ(oauth::AuthorizeAddress("h", "x&y=1#@evil.example/ p"),
              "http://h/oauth/authorize?oauth_token=x%26y%3D1%23%40evil.example%2F+p");
}

TEST(Base64Decode, InvertsEncodeForEveryLength) {
    std::string bytes;
    for (int length = 0; length < 40; ++length) {
        const std::string text =
            Base64Encode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        EXPECT_EQ(oauth::Base64Decode(text), bytes) << text;
        bytes.push_back(static_cast<char>(length * 37 + 200));
    }
}

TEST(Base64Decode, RefusesWhatEncodeCannotWrite) {
    for (const char* text :
         {"A", "AB=", "A===", "====", "AB=A", "AB*A", "AB A", "QR==", "QUJ=", "QUJD\n", "=QUJ"}) {
        EXPECT_EQ(oauth::Base64Decode(text), std::nullopt) << text;
    }
    EXPECT_EQ(oauth::Base64Decode("QQ=="), "A");
    EXPECT_EQ(oauth::Base64Decode("QUI="), "AB");
}

}  // namespace
