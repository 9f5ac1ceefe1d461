// The program's lenient JSON reader. It turns an answer body into a tree of
// values that point into the body instead of copying it; strings are decoded
// to UTF-16 only when a caller asks for their text.
//
// Usage (the cursor must stand on the opening bracket, which is taken as the
// bracket without being tested):
//
//     const char* cursor = body;
//     auto root = std::make_unique<JSONArray>(cursor, bodyEnd);   // or JSONHash
//     for (int32_t i = 0; i < root->m_count; ++i) {
//         const JSONString* text = AsString(FindMember(root->At(i), "text"));
//         if (text) use(text->GetText());   // a value of another kind counts as absent
//     }
//
// Ownership and lifetime:
// - The caller owns the body text and the root. Every number and string of the
//   tree points into the body, so the body must stay allocated and unchanged
//   until the root is destroyed. The reader never writes into it.
// - A root array or hash owns an arena from which all values below it, their
//   item tables and their decoded texts are allocated; destroying the root
//   frees all of them at once. Values inside a tree are never deleted on their
//   own: only roots are owned (by std::unique_ptr).
// - `JSONObject::Parse` returns a root of any kind; a root string or number
//   owns what it allocates itself.
// - A tree is built, read and destroyed by one thread at a time (GetText
//   caches its result in the tree).
//
// Reading rules: whitespace is space, tab, CR and LF; commas act as
// whitespace inside arrays and objects; duplicate keys are all kept in
// document order; a key not followed by a colon ends its object there (the
// cursor stays on that character); a literal is recognised by its first
// letter; a character that starts no value gives an empty number.
//
// Bounds: the reader never reads at or past `end`. Text that ends early gives
// the values read so far (an unterminated string ends at `end`; an empty text
// gives an empty root). Every step of an array advances the cursor: a
// character that starts no value gives an empty number and is stepped over,
// so malformed text cannot make the reader loop. An array or object nested
// deeper than kJSONMaxDepth levels is not read: the parse stops on its opening
// bracket as if the text ended there, and the values around it keep what they
// had read.
//
// Item tables are sized exactly when their array or object closes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

class JSONArena;
class JSONReader;

// Deepest nesting of arrays and objects that is read (the top value is 1).
inline constexpr int32_t kJSONMaxDepth = 512;

class JSONObject {
  public:
    // Type tags: fixed numbers, compared by every caller.
    static constexpr int32_t kNumber = 0;
    static constexpr int32_t kString = 1;
    static constexpr int32_t kArray = 2;
    static constexpr int32_t kHash = 3;
    static constexpr int32_t kTrue = 4;
    static constexpr int32_t kFalse = 5;
    static constexpr int32_t kNull = 6;

    virtual ~JSONObject() = default;
    JSONObject(const JSONObject&) = delete;
    JSONObject& operator=(const JSONObject&) = delete;

    // Reads one value beginning exactly at `cursor` (no whitespace is skipped
    // first) and leaves `cursor` just behind it. At `end` (nothing left) the
    // result is an empty number. Never returns null.
    static std::unique_ptr<JSONObject> Parse(const char*& cursor, const char* end);

    int32_t m_type;

  protected:
    explicit JSONObject(int32_t type) : m_type(type) {}
};

// A number, not converted: `m_numberText` up to `m_numberEnd` is an optional
// minus followed by digits and points. Read it with NumberValue().
class JSONNumber : public JSONObject {
  public:
    JSONNumber(const char*& cursor, const char* end);

    const char* m_numberText;
    const char* m_numberEnd;  // one past the number's last character
};

class JSONString : public JSONObject {
  public:
    // Cursor on the opening quote (taken as the quote without being tested).
    JSONString(const char*& cursor, const char* end);
    ~JSONString() override;

    // Decoded, NUL-terminated UTF-16 text: decoded on the first call and
    // cached; owned by the string (or its tree). Escapes: \uXXXX gives that
    // unit (surrogates kept as they are), \xXX the 8-bit value, \r \n \t \b \f
    // their controls, a backslash before any other character that character;
    // a non-hex digit counts as 0. Raw bytes from 0x80 up are decoded as
    // UTF-8 (four-byte sequences to surrogate pairs; each byte of an invalid
    // or cut-short sequence becomes U+FFFD).
    const char16_t* GetText() const;
    // The decoded text with its length.
    std::u16string_view Text() const;
    // Hands the decoded text to the caller. The string then holds no text; a
    // later GetText decodes again.
    std::unique_ptr<char16_t[]> DetachText();
    // The raw text between the quotes, escapes undecoded.
    std::string_view Raw() const { return {m_begin, static_cast<size_t>(m_end - m_begin)}; }

    const char* m_begin;  // first character after the opening quote
    const char* m_end;    // the closing quote (or the end of the text when it is missing)

  private:
    friend class JSONReader;
    JSONString(const char*& cursor, const char* end, JSONArena* arena);
    void Decode() const;

    mutable char16_t* m_decoded = nullptr;
    mutable int32_t m_decodedLength = 0;
    JSONArena* m_arena;  // null for a root string: the text is then heap-owned
};

class JSONArray : public JSONObject {
  public:
    // Cursor on the opening bracket. Reads the whole array; the cursor ends
    // behind the closing bracket (or where the parse stopped).
    JSONArray(const char*& cursor, const char* end);
    ~JSONArray() override;

    // Element i, or null when i is out of range.
    JSONObject* At(int32_t i) const { return i >= 0 && i < m_count ? m_items[i] : nullptr; }

    int32_t m_count = 0;
    JSONObject** m_items = nullptr;  // m_count elements in document order

  private:
    friend class JSONReader;
    JSONArray();
    std::unique_ptr<JSONArena> m_arena;  // set on a root only
};

// One member of an object. The key is kept as its raw text (escapes
// undecoded), which is all that lookup compares; it points into the body.
struct JSONPair {
    std::string_view m_key;
    JSONObject* m_value;
};

class JSONHash : public JSONObject {
  public:
    // Cursor on the opening brace. Reads the whole object; the cursor ends
    // behind the closing brace (or where the parse stopped).
    JSONHash(const char*& cursor, const char* end);
    ~JSONHash() override;

    // The value of the first member whose raw key (escapes undecoded) equals
    // `name` byte for byte, or null. (FindMember below also accepts no hash.)
    const JSONObject* Find(const char* name) const;
    const JSONObject* Find(std::string_view name) const;

    int32_t m_count = 0;
    JSONPair* m_items = nullptr;  // m_count members in document order

  private:
    friend class JSONReader;
    JSONHash();
    std::unique_ptr<JSONArena> m_arena;  // set on a root only
};

// Literals: created on their first letter. When the following letters spell
// the literal the cursor moves past them; otherwise it moves past the first
// letter only (the value is still the literal's).
class JSONTrue : public JSONObject {
  public:
    JSONTrue(const char*& cursor, const char* end);
};
class JSONFalse : public JSONObject {
  public:
    JSONFalse(const char*& cursor, const char* end);
};
class JSONNull : public JSONObject {
  public:
    JSONNull(const char*& cursor, const char* end);
};

// Kind checks: the value as the given kind, or null when it is absent or of
// another kind.
inline const JSONString* AsString(const JSONObject* value) {
    return value && value->m_type == JSONObject::kString ? static_cast<const JSONString*>(value)
                                                         : nullptr;
}
inline const JSONArray* AsArray(const JSONObject* value) {
    return value && value->m_type == JSONObject::kArray ? static_cast<const JSONArray*>(value)
                                                        : nullptr;
}
inline const JSONHash* AsHash(const JSONObject* value) {
    return value && value->m_type == JSONObject::kHash ? static_cast<const JSONHash*>(value)
                                                       : nullptr;
}
inline const JSONNumber* AsNumber(const JSONObject* value) {
    return value && value->m_type == JSONObject::kNumber ? static_cast<const JSONNumber*>(value)
                                                         : nullptr;
}

// The member `name` of `value` when `value` is a hash, else null: lookup that
// accepts an absent value or one of another kind.
inline const JSONObject* FindMember(const JSONObject* value, std::string_view name) {
    const JSONHash* hash = AsHash(value);
    return hash ? hash->Find(name) : nullptr;
}

// Decimal integer conversion of a number's text: an optional minus, then
// digits, stopping at the first other character ("-12.5" gives -12).
// nullopt when the number is absent, has no digits, or does not fit in 64 bits.
std::optional<int64_t> NumberValue(const JSONNumber* number);
