// The data a demo server serves: members, lists and statuses released over
// time, read from the text format described in tools/demo-server/README.md.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace demo {

struct ScenarioMember {
    std::string id;           // used in icon addresses
    std::string screenName;   // letters, digits and "_"
    std::string name;         // display name (UTF-8)
    std::string description;  // profile text (UTF-8)
    uint32_t iconColor = 0;   // 0xRRGGBB
};

struct ScenarioList {
    std::string owner;  // the owner's screen name
    std::string name;   // the name the program shows and sends (UTF-8)
    std::string slug;   // ASCII alias accepted in paths as well
    std::string description;
    std::vector<size_t> members;  // indexes into Scenario::members, in list order
    std::string idStr;            // decimal id, assigned in file order
};

struct ScenarioStatus {
    int64_t offset = 0;  // release time in seconds relative to the show start
    size_t member = 0;   // index into Scenario::members
    std::string text;    // UTF-8; "{start}" stands for the show start in Unix seconds
    uint64_t id = 0;     // increasing with the release time
};

struct Scenario {
    int startInSeconds = 8;  // the show starts this long after the server
    std::string iconLastModified = "Tue, 15 Nov 2011 08:12:31 GMT";
    std::vector<ScenarioMember> members;
    std::vector<ScenarioList> lists;
    std::vector<ScenarioStatus> statuses;  // sorted by id (and so by release time)

    const ScenarioMember* FindMember(std::string_view id) const;
    // By owner and list name; the slug is accepted too.
    const ScenarioList* FindList(std::string_view owner, std::string_view nameOrSlug) const;
    // A user the API knows: a list owner or a member.
    bool IsKnownUser(std::string_view screenName) const;
};

// The id of the n-th status (0-based) in release order.
uint64_t StatusIdAt(size_t index);

struct ScenarioParse {
    std::optional<Scenario> scenario;
    std::string error;  // "line N: what is wrong" when scenario is empty
};

// Parses the text format. Every fault names its line.
ScenarioParse ParseScenario(std::string_view text);

// The bundled scenario, compiled in.
std::string_view DefaultScenarioText();
// The bundled scenario parsed (it is checked by the tests).
const Scenario& DefaultScenario();

}  // namespace demo
