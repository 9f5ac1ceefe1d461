// The lenient JSON reader: values, lookup, string decoding, and the bounds it
// keeps on truncated, malformed and deeply nested text.
#include "core/json/json.h"
#include "core/json/json_check.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <QString>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

// The text in a heap buffer of exactly its size, so that AddressSanitizer
// reports any read past its end.
class ExactText {
  public:
    // The copy carries no terminating zero, so a reader that looks for one instead of comparing
    // with end() runs off the buffer. Empty text is allowed and gives begin() == end().
    explicit ExactText(std::string_view text)
        : m_size(text.size()), m_bytes(std::make_unique<char[]>(text.size())) {
        std::copy(text.begin(), text.end(), m_bytes.get());
    }
    const char* begin() const { return m_bytes.get(); }
    const char* end() const { return m_bytes.get() + m_size; }

  private:
    size_t m_size;
    // Owned by pointer, so the class cannot be copied by accident, and the bytes keep their
    // address if the object is moved.
    std::unique_ptr<char[]> m_bytes;
};

// A root read from its own exact copy of `source`; the copy lives as long as
// the tree that points into it.
template <class Root>
struct Parsed {
    // The reader takes the cursor by reference and moves it on, so after construction `cursor`
    // shows where it stopped. Each root therefore needs a cursor of its own.
    explicit Parsed(std::string_view source) : text(source), cursor(text.begin()) {
        root = std::make_unique<Root>(cursor, text.end());
    }
    // Must not be used after a test has reset `root`.
    const Root* operator->() const { return root.get(); }

    // The order of these members matters: `cursor` is initialised from `text`, and since members
    // are destroyed in reverse, the tree goes before the bytes it points into.
    ExactText text;
    const char* cursor;  // where the reader left it
    std::unique_ptr<Root> root;
};
using ParsedArray = Parsed<JSONArray>;
using ParsedHash = Parsed<JSONHash>;

// Elements without a value are kept as -999 instead of being skipped, so a stray element shows up
// in the comparison at its own position.
std::vector<int64_t> Numbers(const JSONArray& array) {
    std::vector<int64_t> numbers;
    for (int32_t i = 0; i < array.m_count; ++i) {
        numbers.push_back(NumberValue(AsNumber(array.At(i))).value_or(-999));
    }
    return numbers;
}

// Returns a copy because the parsed value and its source text both end with this call. A value
// that is not a string gives a marker text that none of the expected results equals.
std::u16string Decoded(std::string_view quoted) {
    const ExactText text(quoted);
    const char* cursor = text.begin();
    auto value = JSONObject::Parse(cursor, text.end());
    const JSONString* string = AsString(value.get());
    return string ? std::u16string(string->Text()) : u"<not a string>";
}

TEST(JsonContainers, EmptyContainersLeaveTheCursorBehindTheirBracket) {
    const ParsedHash hash("{}  ");
    EXPECT_EQ(hash->m_type, JSONObject::kHash);
    EXPECT_EQ(hash->m_count, 0);
    // Only the two brackets are consumed; the trailing spaces are left for the caller.
    EXPECT_EQ(hash.cursor, hash.text.begin() + 2);

    const ParsedArray array("[ \t\r\n]x");
    EXPECT_EQ(array->m_type, JSONObject::kArray);
    EXPECT_EQ(array->m_count, 0);
    // Opening bracket, four whitespace characters and closing bracket make 6, so the cursor stands
    // on the "x".
    EXPECT_EQ(array.cursor, array.text.begin() + 6);
    // An index past the last element gives null instead of reading out of range.
    EXPECT_EQ(array->At(0), nullptr);
}

TEST(JsonContainers, CommasActAsWhitespace) {
    // Empty places between commas add no element: "[1,,2]" has two elements, not three.
    for (const char* text : {"[1,,2]", "[,1,2,]", "[1 2]", "[\n1\t,\r\n 2\n]"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(Numbers(*ParsedArray(text).root), (std::vector<int64_t>{1, 2}));
    }
}

TEST(JsonContainers, TypeTagsAreTheFixedNumbers) {
    // One element of each type, placed so that its index equals its tag: the empty array is at 2,
    // null at 6. Reordering this text breaks the loop below.
    const ParsedArray array(R"([1, "s", [], {}, true, false, null])");
    ASSERT_EQ(array->m_count, 7);
    for (int32_t i = 0; i < 7; ++i) {
        EXPECT_EQ(array->At(i)->m_type, i);
    }
    EXPECT_EQ(JSONObject::kNumber, 0);
    EXPECT_EQ(JSONObject::kNull, 6);
    EXPECT_NE(AsArray(array->At(2)), nullptr);
    EXPECT_EQ(AsArray(array->At(3)), nullptr);  // a hash is not an array
    EXPECT_EQ(AsString(nullptr), nullptr);
}

TEST(JsonContainers, ObjectMembersWithWhitespaceAndNesting) {
    const ParsedHash hash("{ \"a\" :\t1 ,\n \"list\" : [ {\"b\" : \"x\" } ] , \"t\":true }");
    ASSERT_EQ(hash->m_count, 3);
    EXPECT_EQ(NumberValue(AsNumber(hash->Find("a"))), 1);
    const JSONArray* list = AsArray(hash->Find("list"));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->m_count, 1);
    EXPECT_EQ(AsString(FindMember(list->At(0), "b"))->Text(), u"x");
    EXPECT_EQ(hash->Find("t")->m_type, JSONObject::kTrue);
    // Members keep the order of the text, and a key is stored without its quotes.
    EXPECT_EQ(hash->m_items[1].m_key, "list");
}

TEST(JsonLookup, DuplicateKeysAreKeptAndTheFirstWins) {
    const ParsedHash hash(R"({"a":1,"a":2})");
    // The second member stays in m_items although Find stops at the first.
    EXPECT_EQ(hash->m_count, 2);
    EXPECT_EQ(NumberValue(AsNumber(hash->Find("a"))), 1);
}

TEST(JsonLookup, KeysAreComparedUndecodedAndWhole) {
    // In a raw literal the backslash stays, so the first key is the seven characters a, \, u, 0,
    // 0, 6, 2, and lookup compares exactly these.
    const ParsedHash hash(R"({"a\u0062":1, "abc":2})");
    EXPECT_EQ(hash->Find("ab"), nullptr);
    EXPECT_NE(hash->Find("a\\u0062"), nullptr);
    EXPECT_EQ(hash->Find("a"), nullptr);  // a prefix of a key is no match
    EXPECT_EQ(NumberValue(AsNumber(hash->Find("abc"))), 2);
    // Null and values of other types are accepted and give null, which lets lookups be nested
    // without a check at each step.
    EXPECT_EQ(FindMember(nullptr, "abc"), nullptr);
    EXPECT_EQ(FindMember(hash->Find("abc"), "abc"), nullptr);  // not a hash
}

TEST(JsonLookup, KeyWithoutColonEndsTheObjectOnThatCharacter) {
    const ParsedHash hash(R"({"a" 1, "b":2})");
    // The key without a colon is dropped, and "b" is not reached because the object has already
    // ended.
    EXPECT_EQ(hash->m_count, 0);
    EXPECT_EQ(*hash.cursor, '1');

    // Inside an array the rest is read on as array elements.
    const ParsedArray array(R"([{"x":5,"a" 1}, 2])");
    // Only the first and last elements are pinned; how many the leftover "1}" adds is left open.
    // The member "x", read before the broken key, is kept.
    ASSERT_GE(array->m_count, 1);
    const JSONHash* first = AsHash(array->At(0));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->m_count, 1);
    EXPECT_EQ(NumberValue(AsNumber(array->At(array->m_count - 1))), 2);
}

TEST(JsonStrings, EscapesDecodeByTheirRules) {
    struct Case {
        const char* text;
        std::u16string expected;
    } cases[] = {
        {R"("\u00e9")", u"\u00e9"},
        {R"("\x41")", u"A"},
        {R"("\q")", u"q"},
        {R"("\u00G1")", u"\u0001"},  // a non-hex digit counts as 0
        {R"("\uD83D\uDE00")", std::u16string{char16_t(0xD83D), char16_t(0xDE00)}},
        {R"("\r\n\t\b\f")", u"\r\n\t\b\f"},
        {R"("\"\\\/")", u"\"\\/"},
        {R"("a\u0022b")", u"a\"b"},
        {R"("")", u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Decoded(c.text), c.expected);
    }
}

TEST(JsonStrings, EscapeSkipsTheCharactersItOwnsWhenLookingForTheEnd) {
    // The four characters after \u belong to the escape, even a quote.
    const ParsedArray array(R"(["\u"123", "b"])");
    ASSERT_EQ(array->m_count, 2);
    EXPECT_EQ(AsString(array->At(0))->Raw(), R"(\u"123)");
    // The quote counts as digit 0, so the four digits are 0, 1, 2, 3 and give the unit 0x0123.
    EXPECT_EQ(AsString(array->At(0))->Text(), u"\u0123");
    EXPECT_EQ(AsString(array->At(1))->Text(), u"b");
}

// Each rejected byte gives its own U+FFFD: E3 81 before "z" gives two, F5 80 80 80 gives four, and
// the "z" after a broken sequence is kept. A valid four-byte sequence becomes a surrogate pair: F0
// 9F 98 80 is U+1F600, hence D83D DE00.
TEST(JsonStrings, RawUtf8IsDecodedAndInvalidBytesBecomeReplacementCharacters) {
    struct Case {
        const char* text;
        std::u16string expected;
    } cases[] = {
        {"\"caf\xC3\xA9\"", u"caf\u00e9"},
        {"\"\xE3\x81\x82\\u3044\"", u"\u3042\u3044"},  // raw and escaped Japanese alike
        {"\"\xF0\x9F\x98\x80\"", std::u16string{char16_t(0xD83D), char16_t(0xDE00)}},
        {"\"a\x80z\"", u"a\uFFFDz"},                  // continuation without lead
        {"\"\xC3z\"", u"\uFFFDz"},                    // cut short
        {"\"\xE3\x81z\"", u"\uFFFD\uFFFDz"},          // cut short three-byte
        {"\"\xC0\x80\"", u"\uFFFD\uFFFD"},            // overlong
        {"\"\xED\xA0\x80\"", u"\uFFFD\uFFFD\uFFFD"},  // encoded surrogate
        {"\"\xF5\x80\x80\x80\"", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"\"\\\xC3\xA9\"", u"\u00e9"},  // a backslash before a non-ASCII character
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Decoded(c.text), c.expected);
    }
}

TEST(JsonStrings, TextIsDecodedOnceAndCanBeDetached) {
    ParsedArray array(R"(["one", "two"])");
    // The cast does not look at the type tag; it holds because element 0 is the string "one".
    auto* first = static_cast<JSONString*>(array->At(0));
    // m_begin and m_end enclose the undecoded text without its quotes.
    EXPECT_EQ(first->m_end - first->m_begin, 3);
    const char16_t* text = first->GetText();
    // The same pointer twice means that the second call reuses the first buffer.
    EXPECT_EQ(first->GetText(), text);
    // Building a string from a bare pointer reads up to a zero, so the decoded buffer has to be
    // terminated.
    EXPECT_EQ(std::u16string(text), u"one");

    std::unique_ptr<char16_t[]> detached = first->DetachText();
    EXPECT_EQ(std::u16string(detached.get()), u"one");
    // Destroys the element too, so `first` dangles from here on and only `detached` may be used.
    array.root.reset();  // the detached text outlives the tree
    EXPECT_EQ(std::u16string(detached.get()), u"one");

    // A root string owns its own text.
    const ExactText rootText(R"("root")");
    const char* cursor = rootText.begin();
    // The constructor expects the cursor on the opening quote and leaves it behind the closing
    // one.
    JSONString root(cursor, rootText.end());
    EXPECT_EQ(cursor, rootText.end());
    std::unique_ptr<char16_t[]> rootDetached = root.DetachText();
    EXPECT_EQ(std::u16string(rootDetached.get()), u"root");
}

// The extent of a number and its value are separate matters. Digits and dots are taken as they
// come, so "1.2.3" spans 5 characters, but the value stops at the first dot and is 1; "-12.5"
// gives -12. Without a digit before the dot there is no value, and a number too large for int64_t
// still keeps its full text.
TEST(JsonNumbers, TextAndIntegerConversion) {
    struct Case {
        const char* text;
        std::optional<int64_t> value;
        size_t length;  // characters that belong to the number
    } cases[] = {
        {"-12.5,", -12, 5},
        {"0", 0, 1},
        {"-0", 0, 2},
        {"505874924095815681]", 505874924095815681, 18},
        {"1.2.3", 1, 5},
        {"1e5", 1, 1},  // exponents are not part of the number
        {"+1", std::nullopt, 0},
        {"-", std::nullopt, 1},
        {".5", std::nullopt, 2},
        {"9223372036854775807", INT64_MAX, 19},
        {"-9223372036854775808", INT64_MIN, 20},
        {"9223372036854775808", std::nullopt, 19},  // does not fit
        {"}", std::nullopt, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const ExactText text(c.text);
        const char* cursor = text.begin();
        auto value = JSONObject::Parse(cursor, text.end());
        const JSONNumber* number = AsNumber(value.get());
        // Text that starts no other kind of value still gives a number object, even "}" or "+1",
        // with an empty extent.
        ASSERT_NE(number, nullptr);
        // The number points into the source text instead of copying it, so the text must outlive
        // it.
        EXPECT_EQ(number->m_numberText, text.begin());
        EXPECT_EQ(static_cast<size_t>(number->m_numberEnd - number->m_numberText), c.length);
        // For an empty number the cursor has not moved at all, so a loop that calls Parse must
        // step on by itself.
        EXPECT_EQ(cursor, number->m_numberEnd);
        EXPECT_EQ(NumberValue(number), c.value);
    }
    EXPECT_EQ(NumberValue(nullptr), std::nullopt);
}

TEST(JsonLiterals, FirstLetterDecidesAndTheCursorAlwaysMoves) {
    struct Case {
        const char* text;
        int32_t type;
        size_t consumed;
    } cases[] = {
        {"true", JSONObject::kTrue, 4}, {"false", JSONObject::kFalse, 5},
        {"null", JSONObject::kNull, 4}, {"tru", JSONObject::kTrue, 1},
        {"nope", JSONObject::kNull, 1}, {"fals", JSONObject::kFalse, 1},
    };
    // A complete word is consumed whole. Otherwise just its first letter is taken, as with "nope",
    // which counts as null and leaves "ope" unread.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const ExactText text(c.text);
        const char* cursor = text.begin();
        auto value = JSONObject::Parse(cursor, text.end());
        EXPECT_EQ(value->m_type, c.type);
        EXPECT_EQ(static_cast<size_t>(cursor - text.begin()), c.consumed);
    }
}

TEST(JsonBounds, NothingToReadGivesEmptyValues) {
    const ExactText text("[");
    const char* cursor = text.begin();
    // A bracket does stand at the cursor, but the end given is the same position. A reader that
    // ignored the end would take the bracket and move the cursor, which the checks below would
    // show.
    auto array = std::make_unique<JSONArray>(cursor, text.begin());  // empty range
    EXPECT_EQ(array->m_count, 0);
    EXPECT_EQ(cursor, text.begin());
    auto hash = std::make_unique<JSONHash>(cursor, text.begin());
    EXPECT_EQ(hash->m_count, 0);
    auto value = JSONObject::Parse(cursor, text.begin());
    EXPECT_EQ(NumberValue(AsNumber(value.get())), std::nullopt);
    EXPECT_EQ(cursor, text.begin());
}

TEST(JsonBounds, MalformedTextEndsWithoutLoopingOrReadingPastTheEnd) {
    // Each of these would stall a reader whose array steps can stand still.
    for (const char* text : {"[}}}::]", "[tru", "[1:2]", "[\"a\" : 1]", "[{\"a\":}, 3]", "[x",
                             "[{\"a\"", "[{\"a\":", "[{", "[\"abc", "[\"ab\\", "[\"\\u12", "[-",
                             "[{]", "[[[", "[{\"a\":[1,{\"b\"]}]"}) {
        SCOPED_TRACE(text);
        const ParsedArray array(text);
        EXPECT_LE(array.cursor, array.text.end());
        for (int32_t i = 0; i < array->m_count; ++i) {
            if (const JSONString* s = AsString(array->At(i))) {
                s->GetText();
            }
        }
    }
    const ParsedArray stray("[1 } 2]");
    EXPECT_EQ(Numbers(*stray.root), (std::vector<int64_t>{1, -999, 2}));  // an empty number for "}"
}

TEST(JsonBounds, EveryPrefixOfADocumentGivesAPrefixOfItsTree) {
    const std::string document =
        R"({"statuses": [{"text": "caf\u00e9 )"
        "\xE3\x81\x82"
        R"(", "id_str": "12", "n": -3.5,)"
        R"( "user": {"name": "A\"B", "flags": [true, false, null]}}, {"text": "x"}], "next": 7})";
    // Both ends are included: length 0 is the empty text, and the last round is the whole
    // document. Every prefix gets its own exact buffer, so reading one byte too far is caught at
    // each possible cut.
    for (size_t length = 0; length <= document.size(); ++length) {
        SCOPED_TRACE(length);
        const ParsedHash hash(std::string_view(document).substr(0, length));
        EXPECT_LE(hash.cursor, hash.text.end());
        // A prefix cut before the list has no such member; the null from Find then passes through
        // AsArray and the block is skipped.
        if (const JSONArray* statuses = AsArray(hash->Find("statuses"))) {
            for (int32_t i = 0; i < statuses->m_count; ++i) {
                if (const JSONString* s = AsString(FindMember(statuses->At(i), "text"))) {
                    s->Text();
                }
            }
        }
    }
    const ParsedHash hash(document);
    EXPECT_EQ(hash.cursor, hash.text.end());
    EXPECT_EQ(NumberValue(AsNumber(hash->Find("next"))), 7);
    const JSONArray* statuses = AsArray(hash->Find("statuses"));
    ASSERT_NE(statuses, nullptr);
    // One string mixes an escaped character with raw UTF-8 bytes; both must come out as single
    // UTF-16 units.
    EXPECT_EQ(AsString(FindMember(statuses->At(0), "text"))->Text(), u"caf\u00e9 \u3042");
    EXPECT_EQ(AsString(FindMember(FindMember(statuses->At(0), "user"), "name"))->Text(), u"A\"B");
}

// Follows the first element only, so it measures a single chain of arrays. An innermost empty
// array counts too: its At(0) is null, which ends the loop.
int32_t Depth(const JSONObject* value) {
    int32_t depth = 0;
    while (const JSONArray* array = AsArray(value)) {
        ++depth;
        value = array->At(0);
    }
    return depth;
}

TEST(JsonBounds, NestingDeeperThanTheLimitStopsTheParseOnItsBracket) {
    const std::string limit(kJSONMaxDepth, '[');
    const std::string closed = limit + std::string(kJSONMaxDepth, ']');
    const ParsedArray atLimit(closed);
    // Exactly kJSONMaxDepth levels are still read in full, down to the last closing bracket.
    EXPECT_EQ(Depth(atLimit.root.get()), kJSONMaxDepth);
    EXPECT_EQ(atLimit.cursor, atLimit.text.end());

    const std::string deeper = std::string(100000, '[') + "1" + std::string(100000, ']');
    const ParsedArray tooDeep(deeper);
    EXPECT_EQ(Depth(tooDeep.root.get()), kJSONMaxDepth);
    // The cursor stands on the first bracket that was not opened. It stays there because the
    // enclosing arrays stop as well instead of reading on.
    EXPECT_EQ(tooDeep.cursor, tooDeep.text.begin() + kJSONMaxDepth);

    // Objects count toward the same limit, and what came before stays.
    std::string mixed = "[7";
    // Each round opens two levels, an object and an array, on top of the first array. The
    // kJSONMaxDepth + 4 rounds therefore pass the limit even though nothing is ever closed.
    for (int32_t i = 1; i < kJSONMaxDepth + 5; ++i) {
        mixed += ",{\"k\":[";
    }
    const ParsedArray mixedRoot(mixed);
    EXPECT_EQ(NumberValue(AsNumber(mixedRoot->At(0))), 7);
    // Has to be an ASSERT, since the next line reads the character at the cursor.
    ASSERT_LT(mixedRoot.cursor, mixedRoot.text.end());
    // Arrays sit on the odd levels and objects on the even ones, so which bracket stops the parse
    // depends on whether the limit is even or odd. Accepting both keeps the test valid if the
    // limit changes.
    EXPECT_TRUE(*mixedRoot.cursor == '[' || *mixedRoot.cursor == '{');
}

// A file that cannot be opened gives an empty string, so callers must check for that.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(JsonTwitterSample, StatusFieldsEqualThoseOfAStandardParser) {
    const std::string body = ReadFile(KALVEX_BENCH_DATA_DIR "/twitter.json");
    ASSERT_FALSE(body.empty()) << "cannot read " KALVEX_BENCH_DATA_DIR "/twitter.json";

    rapidjson::Document reference;
    reference.Parse(body.data(), body.size());
    ASSERT_FALSE(reference.HasParseError());
    // Refers into `reference`, which must stay alive and unchanged while the statuses are
    // compared.
    const rapidjson::Value& expected = reference["statuses"];

    const ParsedHash root(body);
    const JSONArray* statuses = AsArray(root->Find("statuses"));
    ASSERT_NE(statuses, nullptr);
    // The loop below uses one index for both lists, so unequal lengths must end the test here.
    ASSERT_EQ(statuses->m_count, static_cast<int32_t>(expected.Size()));

    // Both sides are compared as UTF-16 with explicit lengths, so a zero inside a text would not
    // cut the comparison short. A missing member or one of another type gives false and so fails
    // the check instead of being dereferenced.
    auto same = [](const rapidjson::Value& want, const JSONObject* got) {
        const JSONString* string = AsString(got);
        if (!string) {
            return false;
        }
        const std::u16string_view text = string->Text();
        return QString::fromUtf8(want.GetString(), want.GetStringLength()) ==
               QString(reinterpret_cast<const QChar*>(text.data()), qsizetype(text.size()));
    };
    for (int32_t i = 0; i < statuses->m_count; ++i) {
        SCOPED_TRACE(i);
        const rapidjson::Value& want = expected[static_cast<rapidjson::SizeType>(i)];
        const JSONObject* status = statuses->At(i);
        EXPECT_TRUE(same(want["text"], FindMember(status, "text")));
        EXPECT_TRUE(same(want["id_str"], FindMember(status, "id_str")));
        const JSONObject* user = FindMember(status, "user");
        EXPECT_TRUE(same(want["user"]["name"], FindMember(user, "name")));
        EXPECT_TRUE(same(want["user"]["description"], FindMember(user, "description")));
        // Compares the id as an integer, so every digit has to match; a missing id gives no value
        // and fails.
        EXPECT_EQ(NumberValue(AsNumber(FindMember(status, "id"))),
                  static_cast<int64_t>(want["id"].GetUint64()));
    }
}

}  // namespace

// The whole-text check for input that is used whole or not at all.
TEST(JsonWholeText, TakesOnlyOneWholeValue) {
    // The deepest text that passes; one more pair of brackets around it must fail, so this check
    // keeps the same depth limit as the lenient reader.
    const std::string deepest = std::string(kJSONMaxDepth, '[') + std::string(kJSONMaxDepth, ']');
    // Several refused texts are ones the lenient reader accepts, such as "[1,]", "tru" and the \x
    // escape. Texts with a zero byte are built with an explicit length, because a plain literal
    // would end at that byte and the case would test something else.
    const struct {
        std::string text;
        bool whole;
    } cases[] = {
        {R"( {"a":[1,-0.5e+3,true,false,null,"\u00e9\n",{}],"b":"é😀"} )", true},
        {"5", true},
        {"\"\"", true},
        {deepest, true},
        {"[" + deepest + "]", false},  // one level too deep
        {R"({"a":[1,2)", false},       // cut
        {R"({"a":1}})", false},
        {R"({"a":1} {"b":2})", false},  // two values
        {R"([1,])", false},
        {R"({"a":1,})", false},
        {R"({"a" 1})", false},
        {R"({a:1})", false},
        {"tru", false},
        {"01", false},
        {"1.", false},
        {"-", false},
        {"", false},
        {std::string("\"a\0b\"", 5), false},        // a raw NUL
        {std::string("[1]\0", 4), false},
        {"\"\xC3\x28\"", false},                     // invalid UTF-8
        {"\"\xED\xA0\x80\"", false},                 // an encoded surrogate
        {"\"\xC0\xAF\"", false},                     // overlong
        {"\"\\x\"", false},                          // unknown escape
        {"\"\\u12g4\"", false},
        {"\"abc", false},
    };
    for (const auto& c : cases) {
        // The nested cases can be long, so a failure message shows at most their first 60
        // characters.
        EXPECT_EQ(IsWholeJsonText(c.text), c.whole) << c.text.substr(0, 60);
    }
}
