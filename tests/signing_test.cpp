// OAuth request signing: percent-encoding, base64, timestamps and nonces, the
// signature base string, key and Authorization header.
#include "core/oauth/sign.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Encoding works on bytes, not characters, so the two UTF-8 bytes of one accented letter give two
// escapes. A space becomes "+", and a small value keeps its leading zero, as in %01. Bytes from
// 0x80 up must not be treated as negative where char is signed.
TEST(UrlEncode, KeepsUnreservedBytesAndEncodesTheRest) {
    struct Case {
        std::string source;
        std::string encoded;
    } cases[] = {
        {"a b~c/\xC3\xA9", "a+b%7Ec%2F%C3%A9"},
        {"", ""},
        {"AZaz09-._", "AZaz09-._"},
        {"://&=%+*\"", "%3A%2F%2F%26%3D%25%2B%2A%22"},
        {"\x01\x7F\x80\xFF", "%01%7F%80%FF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(UrlEncode(std::string_view(c.source)), c.encoded);
        // The buffer form, into exactly 3n + 1 bytes.
        auto buffer = std::make_unique<char[]>(3 * c.source.size() + 1);
        // The return value leaves out the terminating NUL. The worst case is three characters for
        // every byte: the four bytes of the last case give 12 characters, and with the NUL they
        // fill all 13.
        EXPECT_EQ(UrlEncode(c.source.c_str(), buffer.get()), c.encoded.size());
        EXPECT_EQ(std::string(buffer.get()), c.encoded);
    }
}

TEST(Base64, Rfc4648Vectors) {
    struct Case {
        const char* data;
        const char* text;
    } cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    // The lengths run from 0 to 6, so each remainder of a division by three occurs: one byte left
    // over gives two "=", two give one, and none gives no padding.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data);
        const auto* data = reinterpret_cast<const uint8_t*>(c.data);
        EXPECT_EQ(Base64Encode(data, std::strlen(c.data)), c.text);
    }
    // Split into groups of six bits, the first three bytes give 62, 63, 62, 63, the two characters
    // that are neither letters nor digits. The other three give 0, 1, 2, 3.
    const uint8_t all[] = {0xFB, 0xFF, 0xBF, 0x00, 0x10, 0x83};
    EXPECT_EQ(Base64Encode(all, sizeof all), "+/+/ABCD");
    // 20 bytes make seven groups of up to three, so 28 characters, and the NUL needs one more.
    char buffer[29];
    const uint8_t digest[20] = {};
    Base64Encode(digest, 20, buffer);
    EXPECT_EQ(std::string(buffer), "AAAAAAAAAAAAAAAAAAAAAAAAAAA=");
}

// Only the low 32 bits are kept and read as a signed number: 2^31 turns into -2147483648, and 2^32
// + 5 into 5.
TEST(Timestamp, SignedDecimalOfTheLow32Bits) {
    struct Case {
        int64_t seconds;
        const char* text;
    } cases[] = {
        {1300000000, "1300000000"}, {0, "0"},
        {137131202, "137131202"},   {-1, "-1"},
        {2147483647, "2147483647"}, {2147483648LL, "-2147483648"},
        {(1LL << 32) + 5, "5"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TimestampText(c.seconds), c.text);
    }
}

TEST(Nonce, FormedFromTheTimestampAndOneRandomNumber) {
    // Only the random number differs between these four calls, and only the last two characters
    // change with it. The 14 before them depend on the timestamp alone.
    EXPECT_EQ(MakeNonce("1300000000", 41), "zYwVGIFFFFFFFFoh");
    EXPECT_EQ(MakeNonce("1300000000", 2), "zYwVGIFFFFFFFF2S");
    EXPECT_EQ(MakeNonce("1300000000", 32767), "zYwVGIFFFFFFFFuu");
    EXPECT_EQ(MakeNonce("1300000000", 32766), "zYwVGIFFFFFFFF2V");

    // Characters 1 to 4 for every last and second-to-last digit.
    const char* first[] = {"zY", "Ab", "zY", "Ab", "zb", "Ab", "zY", "Ab", "zb", "Ab"};
    const char* second[] = {"wV", "De", "wV", "De", "we", "De", "wV", "De", "we", "De"};
    for (int digit = 0; digit < 10; ++digit) {
        SCOPED_TRACE(digit);
        // Eight fixed characters and the digit twice make the usual ten, so one timestamp checks
        // both tables at the same index.
        std::string timestamp = "13000000" + std::to_string(digit) + std::to_string(digit);
        const std::string nonce = MakeNonce(timestamp, 0);
        EXPECT_EQ(nonce.substr(0, 2), first[digit]);
        EXPECT_EQ(nonce.substr(2, 2), second[digit]);
        EXPECT_EQ(nonce.size(), 16u);
    }
}

TEST(Nonce, ShortTimestampsArePaddedWithZerosAndLongOnesCut) {
    // The timestamp is brought to ten characters by zeros on the left, so nine digits get one zero
    // and an empty text becomes ten zeros.
    EXPECT_EQ(MakeNonce("137131202", 41), MakeNonce("0137131202", 41));
    EXPECT_EQ(MakeNonce("137131202", 41), "zYwVFGIMGIGHFHoh");
    EXPECT_EQ(MakeNonce("", 41), "zYwVFFFFFFFFFFoh");
    // A negative time (clock before 1970): the minus sign is a character like the digits.
    EXPECT_EQ(MakeNonce("-5", 41), MakeNonce("00000000-5", 41));
    // The eleven characters are cut to the first ten, which drops the final 8.
    EXPECT_EQ(MakeNonce("-2147483648", 41), MakeNonce("-214748364", 41));
}

TEST(Nonce, TwoNoncesOfOneTimestampShareTheirFirst14Characters) {
    // The generator must be seeded before the first nonce, because each call without an explicit
    // number draws the next one from it.
    SeedNonceGenerator(12345);
    const std::string a = MakeNonce("1300000000");
    const std::string b = MakeNonce("1300000000");
    EXPECT_EQ(a.substr(0, 14), b.substr(0, 14));
    SeedNonceGenerator(12345);
    EXPECT_EQ(MakeNonce("1300000000"), a);  // the same seed repeats the sequence
}

// Draws from the generator of whichever thread calls it and moves that generator on, so the thread
// and the order of calls decide the result.
std::vector<int> Draws(int count) {
    std::vector<int> draws;
    for (int i = 0; i < count; ++i) {
        draws.push_back(NextNonceRandom());
    }
    return draws;
}

TEST(Nonce, EachThreadHasItsOwnGenerator) {
    SeedNonceGenerator(1);
    // This sequence is the reference for the rest of the test, so it must be drawn right after
    // seeding with 1.
    const std::vector<int> fromSeedOne = Draws(16);
    for (int value : fromSeedOne) {
        EXPECT_GE(value, 0);
        EXPECT_LE(value, 32767);
    }

    SeedNonceGenerator(777);  // does not reach other threads
    std::vector<int> unseeded, randomA, randomB;
    // The new thread brings a generator of its own. Joining at once means `unseeded` is complete
    // before it is compared, and no lock is needed.
    std::thread([&] { unseeded = Draws(16); }).join();
    EXPECT_EQ(unseeded, fromSeedOne);  // a thread that never seeds starts from seed 1

    // Seeding and drawing have to happen in the same thread, since a seed set outside would not
    // reach this generator. Each thread writes only its own vector, which is read after the joins.
    std::thread a([&] {
        SeedNonceGeneratorFromRandomSource();
        randomA = Draws(16);
    });
    std::thread b([&] {
        SeedNonceGeneratorFromRandomSource();
        randomB = Draws(16);
    });
    a.join();
    b.join();
    // Sixteen draws are compared because single values from so small a range could easily be equal
    // by chance.
    EXPECT_NE(randomA, randomB);
    EXPECT_NE(randomA, fromSeedOne);
}

// Computes the expected signature with OpenSSL's HMAC. Only the base64 step is shared with the
// code under test, and that has its own vectors above.
std::string OpenSslHmacBase64(const std::string& key, const std::string& message) {
    uint8_t digest[20];
    unsigned length = 0;
    HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()),
         reinterpret_cast<const uint8_t*>(message.data()), message.size(), digest, &length);
    return Base64Encode(digest, length);
}

TEST(SignRequest, Rfc5849WorkedExample) {
    // The protected-resource request of RFC 5849 section 1.2, which uses
    // unreserved characters only.
    const OAuthRequest request{"GET", "http", "photos.example.net", "/photos"};
    // The parameters are listed in the order of their names, which is the order they have in the
    // base string.
    const OAuthParam params[] = {
        {"file", "vacation.jpg"},
        {"oauth_consumer_key", "dpf43f3p2l4k3l03"},
        {"oauth_nonce", "chapoH"},
        {"oauth_signature_method", "HMAC-SHA1"},
        {"oauth_timestamp", "137131202"},
        {"oauth_token", "nnpp935s01sl7vtp"},
        {"size", "original"},
    };
    const SignedRequest signedRequest =
        SignRequest(request, params, "kd94hf93k423kf44", "pfkkdhi9sl3r4s00");
    // The two bare "&" separate method, URL and parameters. The "=" and "&" within the parameter
    // list are encoded as %3D and %26, so they cannot be mistaken for separators.
    EXPECT_EQ(signedRequest.baseString,
              "GET&http%3A%2F%2Fphotos.example.net%2Fphotos&file%3Dvacation.jpg"
              "%26oauth_consumer_key%3Ddpf43f3p2l4k3l03%26oauth_nonce%3DchapoH"
              "%26oauth_signature_method%3DHMAC-SHA1%26oauth_timestamp%3D137131202"
              "%26oauth_token%3Dnnpp935s01sl7vtp%26size%3Doriginal");
    EXPECT_EQ(signedRequest.signature, "MdpQcU8iPSUjWoN/UDMsK2sui9I=");
    // "file" and "size" are signed but missing here, as only oauth_ parameters go into the header.
    // The signature comes last, and the text includes the closing CRLF.
    EXPECT_EQ(signedRequest.header,
              "OAuth oauth_consumer_key=\"dpf43f3p2l4k3l03\", oauth_nonce=\"chapoH\", "
              "oauth_signature_method=\"HMAC-SHA1\", oauth_timestamp=\"137131202\", "
              "oauth_token=\"nnpp935s01sl7vtp\", "
              "oauth_signature=\"MdpQcU8iPSUjWoN%2FUDMsK2sui9I%3D\"\r\n");
}

TEST(SignRequest, RequestTokenRequestWithoutToken) {
    // The upper-case letters in the host are deliberate: the base string must have it in lower
    // case. The port is kept, with its colon encoded as %3A.
    const OAuthRequest request{"POST", "http", "API.Example.test:8080", "/oauth/request_token"};
    const OAuthParam params[] = {
        {"oauth_consumer_key", "ck0123456789abcdefghi"},
        {"oauth_nonce", "zYwVGIFFFFFFFFoh"},
        {"oauth_signature_method", "HMAC-SHA1"},
        {"oauth_timestamp", "1300000000"},
        {"oauth_version", "1.0"},
    };
    const SignedRequest signedRequest = SignRequest(request, params, "consumer-secret", "");
    EXPECT_EQ(signedRequest.baseString,
              "POST&http%3A%2F%2Fapi.example.test%3A8080%2Foauth%2Frequest_token"
              "&oauth_consumer_key%3Dck0123456789abcdefghi%26oauth_nonce%3DzYwVGIFFFFFFFFoh"
              "%26oauth_signature_method%3DHMAC-SHA1%26oauth_timestamp%3D1300000000"
              "%26oauth_version%3D1.0");
    // Without a token the key is the consumer secret followed by "&".
    EXPECT_EQ(signedRequest.signature,
              OpenSslHmacBase64("consumer-secret&", signedRequest.baseString));
    EXPECT_EQ(signedRequest.header,
              "OAuth oauth_consumer_key=\"ck0123456789abcdefghi\", "
              "oauth_nonce=\"zYwVGIFFFFFFFFoh\", oauth_signature_method=\"HMAC-SHA1\", "
              "oauth_timestamp=\"1300000000\", oauth_version=\"1.0\", oauth_signature=\"" +
                  UrlEncode(signedRequest.signature) + "\"\r\n");

    // The parameters are the same as before, so this call checks that the token secret enters the
    // key after the "&".
    const SignedRequest withToken = SignRequest(request, params, "consumer-secret", "token-secret");
    EXPECT_EQ(withToken.signature,
              OpenSslHmacBase64("consumer-secret&token-secret", withToken.baseString));
}

TEST(SignRequest, QueryParametersAreSignedButNotWrittenInTheHeader) {
    const OAuthRequest request{"GET", "http", "api.example.test",
                               "/1/owner/lists/list/statuses.json"};
    const OAuthParam params[] = {
        {"oauth_consumer_key", "key"},
        {"oauth_nonce", "n"},
        {"since_id", "123"},
    };
    const SignedRequest signedRequest = SignRequest(request, params, "s", "t");
    // The leading %26 shows that since_id was joined to the parameters before it and is not a
    // separate part of the base string.
    EXPECT_NE(signedRequest.baseString.find("%26since_id%3D123"), std::string::npos);
    EXPECT_EQ(signedRequest.header.find("since_id"), std::string::npos);
}

TEST(SignRequest, SignatureCharactersAreEncodedInTheHeader) {
    // Sign until signatures with "+" and "/" have been seen; every one ends
    // with a single "=".
    const OAuthRequest request{"GET", "http", "api.example.test", "/path"};
    bool sawPlus = false, sawSlash = false;
    // The loop ends as soon as both characters have been seen. The timestamps are fixed, so every
    // run signs the same requests and the limit of 200 cannot fail by chance.
    for (int i = 0; i < 200 && !(sawPlus && sawSlash); ++i) {
        const std::string timestamp = std::to_string(1300000000 + i);
        const OAuthParam params[] = {{"oauth_timestamp", timestamp}};
        const SignedRequest signedRequest = SignRequest(request, params, "s", "");
        // The 20-byte digest takes 28 base64 characters. The last group holds two bytes, so
        // exactly one "=" stands at the end, at index 27.
        ASSERT_EQ(signedRequest.signature.size(), 28u);
        ASSERT_EQ(signedRequest.signature[27], '=');
        ASSERT_NE(signedRequest.signature[26], '=');
        const std::string expected =
            "oauth_signature=\"" + UrlEncode(signedRequest.signature) + "\"\r\n";
        ASSERT_TRUE(signedRequest.header.ends_with(expected));
        ASSERT_TRUE(signedRequest.header.ends_with("%3D\"\r\n"));
        const std::string encoded = UrlEncode(signedRequest.signature);
        // "+", "/" and "=" become %2B, %2F and %3D, so none of them may be left in the encoded
        // form.
        EXPECT_EQ(encoded.find_first_of("+/="), std::string::npos);
        sawPlus |= signedRequest.signature.find('+') != std::string::npos;
        sawSlash |= signedRequest.signature.find('/') != std::string::npos;
    }
    EXPECT_TRUE(sawPlus);
    EXPECT_TRUE(sawSlash);
}

TEST(SignRequest, HeaderValuesCannotBreakTheHeader) {
    const OAuthRequest request{"POST", "http", "api.example.test", "/oauth/access_token"};
    // The value holds CR, LF, quotes and a backslash, the characters that could end the header
    // line or the quoted string early.
    const OAuthParam params[] = {{"oauth_verifier", "12\r\nX-Evil: \"1\"\\"}};
    const SignedRequest signedRequest = SignRequest(request, params, "s", "t");
    // In the header these characters are escaped, while the colon and the space stay as they are.
    // The base string below encodes those two as well, as %3A and "+".
    EXPECT_TRUE(signedRequest.header.starts_with(
        "OAuth oauth_verifier=\"12%0D%0AX-Evil: %221%22%5C\", oauth_signature=\""));
    // The first CR in the header must be the one of the closing CRLF, two characters before the
    // end, so the value has added no line of its own.
    EXPECT_EQ(signedRequest.header.find('\r'), signedRequest.header.size() - 2);
    // The base string still signs the value itself.
    EXPECT_NE(signedRequest.baseString.find("oauth_verifier%3D12%0D%0AX-Evil%3A+%221%22%5C"),
              std::string::npos);
}

}  // namespace
