// Reading a timeline answer: parse twitter.json and read, for every status,
// the fields the timeline fetch reads ("text", "id_str", "user"/"name",
// "user"/"description"). Kalvex decodes them to UTF-16 as the program does.
#include "core/json/json.h"

#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <simdjson.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace {

// The function-local static reads the file on the first call only, and every later call returns
// the same string. A file that cannot be opened leaves it empty, which is what HaveTwitterJson
// tests before any timing starts.
const std::string& TwitterJson() {
    static const std::string body = [] {
        std::ifstream in(KALVEX_BENCH_DATA_DIR "/twitter.json", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }();
    return body;
}

// A missing sample would make every parser look infinitely fast; say so instead.
bool HaveTwitterJson(benchmark::State& state) {
    if (TwitterJson().empty()) {
        state.SkipWithError("cannot read " KALVEX_BENCH_DATA_DIR "/twitter.json");
        return false;
    }
    return true;
}

// A null from AsString counts as length 0, so an absent field adds nothing. The result is in
// UTF-16 units while the other parsers' helpers count UTF-8 bytes, so the sums differ between
// benchmarks; they exist only to make each parser deliver its strings.
size_t DecodedLength(const JSONObject* value) {
    const JSONString* string = AsString(value);
    return string ? string->Text().size() : 0;
}

void KalvexJson(benchmark::State& state) {
    if (!HaveTwitterJson(state)) {
        return;
    }
    const std::string& body = TwitterJson();
    for (auto _ : state) {
        // The cursor is set anew for each iteration, so every parse starts at the first byte of
        // the body.
        const char* cursor = body.data();
        // The tree dies at the end of the iteration, so freeing it is part of the measured time.
        auto root = std::make_unique<JSONHash>(cursor, body.data() + body.size());
        size_t units = 0;
        if (const JSONArray* statuses = AsArray(root->Find("statuses"))) {
            for (int32_t i = 0; i < statuses->m_count; ++i) {
                const JSONObject* status = statuses->At(i);
                const JSONObject* user = FindMember(status, "user");
                units += DecodedLength(FindMember(status, "text")) +
                         DecodedLength(FindMember(status, "id_str")) +
                         DecodedLength(FindMember(user, "name")) +
                         DecodedLength(FindMember(user, "description"));
            }
        }
        benchmark::DoNotOptimize(units);
    }
    // The rate counts the whole body, not just the fields read, because parsing has to pass over
    // all of it.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}

// The object argument must really be a JSON object, as RapidJSON's FindMember requires; the user
// value is checked for that before it gets here. A missing member or one that is not a string
// gives 0.
size_t RapidLength(const rapidjson::Value& object, const char* name) {
    const auto member = object.FindMember(name);
    return member != object.MemberEnd() && member->value.IsString()
               ? member->value.GetStringLength()
               : 0;
}

// The flag picks the parsing mode at compile time, so the loop carries no branch for it and both
// modes share the same reading code.
template <bool insitu>
void RapidJson(benchmark::State& state) {
    if (!HaveTwitterJson(state)) {
        return;
    }
    const std::string& body = TwitterJson();
    std::string copy;
    for (auto _ : state) {
        rapidjson::Document document;
        if constexpr (insitu) {
            // This copy is timed, as a caller who must keep the input would pay for it too. The
            // string lives outside the loop so that its storage is reused after the first
            // iteration. The parsed strings point into it, which works because the document is
            // destroyed before the next assignment overwrites the buffer.
            copy = body;  // in-situ parsing overwrites its input
            document.ParseInsitu(copy.data());
        } else {
            document.Parse(body.data(), body.size());
        }
        size_t bytes = 0;
        const auto statuses = document.FindMember("statuses");
        if (statuses != document.MemberEnd() && statuses->value.IsArray()) {
            for (const rapidjson::Value& status : statuses->value.GetArray()) {
                bytes += RapidLength(status, "text") + RapidLength(status, "id_str");
                const auto user = status.FindMember("user");
                if (user != status.MemberEnd() && user->value.IsObject()) {
                    bytes +=
                        RapidLength(user->value, "name") + RapidLength(user->value, "description");
                }
            }
        }
        benchmark::DoNotOptimize(bytes);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}

// Indexing yields an error result for a missing key or a value that is not an object, and get
// passes that error on, so one comparison covers those cases and a value of the wrong type.
size_t SimdLength(simdjson::dom::element object, const char* name) {
    std::string_view text;
    return object[name].get(text) == simdjson::SUCCESS ? text.size() : 0;
}

void SimdJson(benchmark::State& state) {
    if (!HaveTwitterJson(state)) {
        return;
    }
    const std::string& body = TwitterJson();
    // simdjson may read some bytes past the end of its input, so it needs a padded buffer. The
    // copy is made once, outside the timing, as parsing leaves it unchanged.
    const simdjson::padded_string padded(body);
    simdjson::dom::parser parser;  // reused, as simdjson is meant to be used
    for (auto _ : state) {
        simdjson::dom::element root;
        // The parser owns the parsed document, and the next parse invalidates every element taken
        // from this one; root and all that comes from it must stay within the iteration.
        if (parser.parse(padded).get(root) != simdjson::SUCCESS) {
            state.SkipWithError("simdjson parse failed");
            // SkipWithError does not leave the loop by itself, hence the break.
            break;
        }
        size_t bytes = 0;
        simdjson::dom::array statuses;
        if (root["statuses"].get(statuses) == simdjson::SUCCESS) {
            for (simdjson::dom::element status : statuses) {
                bytes += SimdLength(status, "text") + SimdLength(status, "id_str");
                simdjson::dom::element user;
                if (status["user"].get(user) == simdjson::SUCCESS) {
                    bytes += SimdLength(user, "name") + SimdLength(user, "description");
                }
            }
        }
        benchmark::DoNotOptimize(bytes);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}

}  // namespace

BENCHMARK(KalvexJson)->Name("json/kalvex");
BENCHMARK(RapidJson<false>)->Name("json/rapidjson");
BENCHMARK(RapidJson<true>)->Name("json/rapidjson_insitu");
BENCHMARK(SimdJson)->Name("json/simdjson");
