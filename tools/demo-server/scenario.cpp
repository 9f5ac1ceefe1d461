/*
 * Reads the line-based scenario text into a Scenario and answers lookups on the result.
 * Parser::Run cuts the text into lines, and Line sends each to a handler by its keyword; the first
 * fault ends the parse and discards what was read. Members must be declared before the lists and
 * statuses that name them, because those store indexes into the member vector. Statuses may come
 * in any order, since they are sorted and given their ids at the end. DefaultScenario parses the
 * embedded text once and shares the result.
 */
#include "scenario.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>

namespace demo {

// The bundled scenario file, embedded at build time.
extern const unsigned char kDefaultScenarioText[];
extern const size_t kDefaultScenarioTextSize;

namespace {

constexpr size_t kMaxStatusCodePoints = 140;
// "{start}" becomes ten digits of Unix seconds.
constexpr std::string_view kStartPlaceholder = "{start}";

// A trailing "\r" is removed too, so files with CRLF line ends parse the same; a leading one is
// kept.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

// Returns at least one field, so f[0] exists for any line. Empty fields are kept: "a||b" gives
// three, the middle one empty. The views point into the caller's text.
std::vector<std::string_view> SplitFields(std::string_view line) {
    std::vector<std::string_view> fields;
    size_t start = 0;
    for (;;) {
        const size_t bar = line.find('|', start);
        // Without a further bar, bar is npos and the length is far too large; substr cuts it at
        // the end of the line.
        fields.push_back(Trim(line.substr(start, bar - start)));
        if (bar == std::string_view::npos) {
            return fields;
        }
        start = bar + 1;
    }
}

// Code points of well-formed UTF-8 without control characters, or nullopt.
std::optional<size_t> CountCodePoints(std::string_view text) {
    size_t count = 0;
    for (size_t i = 0; i < text.size(); ++count) {
        const auto lead = static_cast<unsigned char>(text[i]);
        size_t length = 0;
        uint32_t value = 0;
        // ASCII is one byte long and is counted by the loop's ++count, which continue still runs.
        if (lead < 0x80) {
            if (lead < 0x20 || lead == 0x7F) {
                return std::nullopt;
            }
            ++i;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            value = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            value = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            value = lead & 0x07;
        } else {
            return std::nullopt;
        }
        // A sequence cut off by the end of the text is refused before its continuation bytes are
        // read.
        if (i + length > text.size()) {
            return std::nullopt;
        }
        for (size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                return std::nullopt;
            }
            // Each continuation byte adds six bits: E2 82 AC gives 0x2, then 0x82, then 0x20AC.
            value = value << 6 | (next & 0x3F);
        }
        // Indexed by sequence length, this holds the smallest value that needs that many bytes. C1
        // 81 decodes to 0x41, below 0x80, and is refused as overlong; surrogates and values above
        // 0x10FFFF are refused as well.
        static constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (value < kSmallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
            return std::nullopt;
        }
        i += length;
    }
    return count;
}

bool IsWordChar(char c, bool allowDash) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           (allowDash && c == '-');
}

// Accepts 1 to 40 ASCII characters. Since neither "/", "|" nor a space can pass, words can be used
// in list keys and in space-separated member lists.
bool IsWord(std::string_view text, bool allowDash) {
    return !text.empty() && text.size() <= 40 &&
           std::all_of(text.begin(), text.end(), [&](char c) { return IsWordChar(c, allowDash); });
}

// The whole field must be a number that fits the type: "12x", an empty field, a leading "+" and an
// overflow all fail. A minus sign is accepted for signed types.
template <typename Number>
bool ParseNumber(std::string_view text, Number& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

std::optional<uint32_t> ParseColor(std::string_view text) {
    uint32_t value = 0;
    if (text.size() != 7 || text[0] != '#') {
        return std::nullopt;
    }
    text.remove_prefix(1);
    // Comparing end with the sixth digit refuses "#12345g", where from_chars would stop early and
    // still report success.
    const auto [end, error] = std::from_chars(text.data(), text.data() + 6, value, 16);
    if (error != std::errc() || end != text.data() + 6) {
        return std::nullopt;
    }
    return value;
}

// A steady colour for a member that names none.
uint32_t ColorFromId(std::string_view id) {
    uint32_t hash = 2166136261u;
    for (const char c : id) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    }
    // Mid-tone channels keep white initials readable.
    const uint32_t r = 0x40 + (hash & 0x7F), g = 0x40 + (hash >> 8 & 0x7F),
                   b = 0x40 + (hash >> 16 & 0x7F);
    return r << 16 | g << 8 | b;
}

// Holds the state of one parse. Run moves m_scenario out at the end and the indexes keep growing,
// so each text needs a new Parser. The handlers return false through Fail, which records the
// message for Run to hand back.
class Parser {
  public:
    ScenarioParse Run(std::string_view text);

  private:
    bool Fail(std::string message) {
        m_error = "line " + std::to_string(m_line) + ": " + std::move(message);
        return false;
    }
    bool Line(std::string_view line);
    bool Member(const std::vector<std::string_view>& f);
    bool List(const std::vector<std::string_view>& f);
    bool Status(const std::vector<std::string_view>& f);

    Scenario m_scenario;
    // Maps a member id to its position in m_scenario.members.
    std::map<std::string, size_t, std::less<>> m_memberIndex;
    std::set<std::string, std::less<>> m_screenNames;
    // Holds "owner/name" and "owner/slug" keys together, so that within one owner a name cannot
    // equal another list's slug.
    std::set<std::string, std::less<>> m_listKeys;
    size_t m_line = 0;
    bool m_sawHeader = false;
    std::string m_error;
};

ScenarioParse Parser::Run(std::string_view text) {
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        // Counted before parsing, and for blank and comment lines too, so that messages give the
        // 1-based line of the file.
        ++m_line;
        if (!Line(text.substr(start, end - start))) {
            return {std::nullopt, m_error};
        }
        start = end + 1;
    }
    if (!m_sawHeader) {
        return {std::nullopt, "the first line must be \"kalvex-scenario 1\""};
    }
    // A stable sort keeps statuses with equal offsets in file order. Ids are given out afterwards,
    // so that they rise with the release time and not with the place in the file.
    std::stable_sort(
        m_scenario.statuses.begin(), m_scenario.statuses.end(),
        [](const ScenarioStatus& a, const ScenarioStatus& b) { return a.offset < b.offset; });
    for (size_t i = 0; i < m_scenario.statuses.size(); ++i) {
        m_scenario.statuses[i].id = StatusIdAt(i);
    }
    return {std::move(m_scenario), {}};
}

bool Parser::Line(std::string_view line) {
    const std::string_view trimmed = Trim(line);
    if (trimmed.empty() || trimmed.front() == '#') {
        return true;
    }
    // Blank lines and comments may come before the header, as they have already been skipped here.
    if (!m_sawHeader) {
        if (trimmed != "kalvex-scenario 1") {
            return Fail("the first line must be \"kalvex-scenario 1\"");
        }
        m_sawHeader = true;
        return true;
    }
    const std::vector<std::string_view> f = SplitFields(trimmed);
    if (f[0] == "start-in") {
        // The number is written straight into the scenario even when it is out of range; that does
        // no harm, as a failure discards the whole scenario. If the line is repeated, the last one
        // counts.
        if (f.size() != 2 || !ParseNumber(f[1], m_scenario.startInSeconds) ||
            m_scenario.startInSeconds < 0 || m_scenario.startInSeconds > 86400) {
            return Fail("start-in needs seconds from 0 to 86400");
        }
        return true;
    }
    if (f[0] == "icon-last-modified") {
        // CountCodePoints refuses control characters but lets other UTF-8 through, so the high-bit
        // test narrows the value to printable ASCII.
        if (f.size() != 2 || f[1].empty() || !CountCodePoints(f[1]) ||
            std::any_of(f[1].begin(), f[1].end(), [](char c) { return c & 0x80; })) {
            return Fail("icon-last-modified needs one ASCII date");
        }
        m_scenario.iconLastModified = std::string(f[1]);
        return true;
    }
    if (f[0] == "member") {
        return Member(f);
    }
    if (f[0] == "list") {
        return List(f);
    }
    if (f[0] == "status") {
        return Status(f);
    }
    return Fail("unknown keyword \"" + std::string(f[0]) + "\"");
}

bool Parser::Member(const std::vector<std::string_view>& f) {
    if (f.size() != 5 && f.size() != 6) {
        return Fail("member needs: id | screen name | name | description [| #RRGGBB]");
    }
    ScenarioMember member;
    if (!IsWord(f[1], true) || m_memberIndex.count(f[1]) != 0) {
        return Fail("member id must be new and made of letters, digits, - and _");
    }
    if (!IsWord(f[2], false) || m_screenNames.count(f[2]) != 0) {
        return Fail("screen name must be new and made of letters, digits and _");
    }
    // The description may be empty: CountCodePoints then returns zero, which is still a present
    // value.
    if (f[3].empty() || !CountCodePoints(f[3]) || !CountCodePoints(f[4])) {
        return Fail("name and description must be UTF-8 text (the name not empty)");
    }
    member.id = std::string(f[1]);
    member.screenName = std::string(f[2]);
    member.name = std::string(f[3]);
    member.description = std::string(f[4]);
    if (f.size() == 6) {
        const auto color = ParseColor(f[5]);
        if (!color) {
            return Fail("icon colour must look like #3b8fa0");
        }
        member.iconColor = *color;
    } else {
        member.iconColor = ColorFromId(member.id);
    }
    // The size before push_back is the index the member is about to get, so this line has to run
    // first.
    m_memberIndex.emplace(member.id, m_scenario.members.size());
    m_screenNames.insert(member.screenName);
    m_scenario.members.push_back(std::move(member));
    return true;
}

bool Parser::List(const std::vector<std::string_view>& f) {
    if (f.size() != 6) {
        return Fail("list needs: owner | name | slug | description | members");
    }
    ScenarioList list;
    // The owner is checked for its form alone and need not be a declared member; IsKnownUser
    // therefore looks at list owners as well.
    if (!IsWord(f[1], false)) {
        return Fail("list owner must be a screen name");
    }
    // With no "/" in the owner or the name, "owner/name" splits in one way, so two different pairs
    // cannot share a key.
    if (f[2].empty() || !CountCodePoints(f[2]) || f[2].find('/') != std::string_view::npos) {
        return Fail("list name must be UTF-8 text without \"/\"");
    }
    if (!IsWord(f[3], true)) {
        return Fail("list slug must be made of letters, digits, - and _");
    }
    const std::string owner(f[1]);
    const bool nameTaken = !m_listKeys.insert(owner + "/" + std::string(f[2])).second;
    // A slug equal to the name is not inserted again, since the key just added would make the list
    // clash with itself.
    if (nameTaken || (f[3] != f[2] && !m_listKeys.insert(owner + "/" + std::string(f[3])).second)) {
        return Fail("the owner already has a list of that name or slug");
    }
    if (!CountCodePoints(f[4])) {
        return Fail("list description must be UTF-8 text");
    }
    list.owner = owner;
    list.name = std::string(f[2]);
    list.slug = std::string(f[3]);
    list.description = std::string(f[4]);
    // The first list gets 84000001, the second 84000002, and so on in file order.
    list.idStr = std::to_string(84000001 + m_scenario.lists.size());
    // "*" takes the members declared so far; those on later lines are not added.
    if (f[5] == "*") {
        for (size_t i = 0; i < m_scenario.members.size(); ++i) {
            list.members.push_back(i);
        }
    } else {
        std::string_view rest = f[5];
        // Trimming first means rest never starts with a space, so at least one character is
        // removed per round and the loop ends. An empty field gives a list without members.
        while (!(rest = Trim(rest)).empty()) {
            const size_t space = std::min(rest.find(' '), rest.size());
            const std::string_view id = rest.substr(0, space);
            const auto found = m_memberIndex.find(id);
            if (found == m_memberIndex.end()) {
                return Fail("unknown member \"" + std::string(id) + "\" (declare members first)");
            }
            // A member named twice keeps its first position.
            if (std::find(list.members.begin(), list.members.end(), found->second) ==
                list.members.end()) {
                list.members.push_back(found->second);
            }
            rest.remove_prefix(space);
        }
    }
    m_scenario.lists.push_back(std::move(list));
    return true;
}

bool Parser::Status(const std::vector<std::string_view>& f) {
    if (f.size() != 4) {
        return Fail("status needs: seconds | member id | text");
    }
    ScenarioStatus status;
    // Negative values are accepted and place the status before the show start.
    if (!ParseNumber(f[1], status.offset)) {
        return Fail("status time must be whole seconds relative to the show start");
    }
    const auto found = m_memberIndex.find(f[2]);
    if (found == m_memberIndex.end()) {
        return Fail("unknown member \"" + std::string(f[2]) + "\" (declare members first)");
    }
    status.member = found->second;
    const auto length = CountCodePoints(f[3]);
    if (f[3].empty() || !length) {
        return Fail("status text must be UTF-8 text");
    }
    size_t placeholders = 0;
    for (size_t at = f[3].find(kStartPlaceholder); at != std::string_view::npos;
         at = f[3].find(kStartPlaceholder, at + 1)) {
        ++placeholders;
    }
    // "{start}" is 7 characters and becomes 10, so each one adds 3. A text with one placeholder
    // may have 137 characters as written, as 137 + 3 = 140.
    if (*length + placeholders * 3 > kMaxStatusCodePoints) {
        return Fail("status text is longer than 140 characters");
    }
    status.text = std::string(f[3]);
    m_scenario.statuses.push_back(std::move(status));
    return true;
}

}  // namespace

// The pointer refers into members and is valid until that vector changes or the Scenario goes
// away. The same holds for FindList.
const ScenarioMember* Scenario::FindMember(std::string_view id) const {
    for (const ScenarioMember& member : members) {
        if (member.id == id) {
            return &member;
        }
    }
    return nullptr;
}

const ScenarioList* Scenario::FindList(std::string_view owner, std::string_view nameOrSlug) const {
    for (const ScenarioList& list : lists) {
        if (list.owner == owner && list.name == nameOrSlug) {
            return &list;
        }
    }
    // Slugs are tried in a second pass, so a list whose name matches wins over one whose slug
    // matches, whatever their order.
    for (const ScenarioList& list : lists) {
        if (list.owner == owner && list.slug == nameOrSlug) {
            return &list;
        }
    }
    return nullptr;
}

bool Scenario::IsKnownUser(std::string_view screenName) const {
    return std::any_of(lists.begin(), lists.end(),
                       [&](const ScenarioList& l) { return l.owner == screenName; }) ||
           std::any_of(members.begin(), members.end(),
                       [&](const ScenarioMember& m) { return m.screenName == screenName; });
}

// Index 0 gives 172000000000001000 and index 1 gives 172000000000002000, so ids rise in steps of
// 1000 with the release order.
uint64_t StatusIdAt(size_t index) {
    return 172000000000000000ull + 1000ull * (index + 1);
}

ScenarioParse ParseScenario(std::string_view text) {
    return Parser().Run(text);
}

std::string_view DefaultScenarioText() {
    return {reinterpret_cast<const char*>(kDefaultScenarioText), kDefaultScenarioTextSize};
}

const Scenario& DefaultScenario() {
    // A function-local static is initialised once, even when several threads call at the same
    // time, and the reference stays valid until the program exits. A fault in the bundled text
    // ends the program, since callers get a reference and no error.
    static const Scenario scenario = [] {
        ScenarioParse parsed = ParseScenario(DefaultScenarioText());
        if (!parsed.scenario) {
            std::fprintf(stderr, "bundled scenario: %s\n", parsed.error.c_str());
            std::abort();
        }
        return std::move(*parsed.scenario);
    }();
    return scenario;
}

}  // namespace demo
