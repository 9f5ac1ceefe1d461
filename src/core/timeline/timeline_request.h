// The list timeline request: its path, query, signature and request text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The query of one timeline request. Both ids are decimal ASCII; an empty
// one is not sent. A request may carry both (a page of new statuses older
// than the ones already read in the same run).
struct TimelineQuery {
    std::string maxId;
    std::string sinceId;
};

// "/1/" owner "/lists/" list "/statuses.json", the UTF-8 names as they are.
// This is the path the signature covers; the request line carries it escaped.
std::string TimelinePath(std::string_view ownerUtf8, std::string_view listUtf8);

// "?max_id=M", "?since_id=S", "?max_id=M&since_id=S" or "" (no query).
std::string QueryText(const TimelineQuery& query);

// What a signed request needs besides the path and query.
struct TimelineCredentials {
    std::string_view consumerKey;
    std::string_view consumerSecret;
    std::string_view token;
    std::string_view tokenSecret;
};

// The Authorization header value (ends with CR LF) for GET on `path` with
// `query`, signed at `unixSeconds` with a nonce from the calling thread's
// generator. The parameters are, in byte order of their names: max_id (when
// sent), the oauth_ parameters, since_id (when sent).
std::string SignTimelineRequest(std::string_view apiHost, std::string_view path,
                                const TimelineQuery& query, const TimelineCredentials& credentials,
                                int64_t unixSeconds);

// The whole request: "GET " escaped path + query " HTTP/1.1", "Connection:
// close", "Host: " apiHost, then "Authorization: " + header when
// `authorization` is not empty, then the empty line.
std::string TimelineRequestText(std::string_view apiHost, std::string_view path,
                                const TimelineQuery& query, std::string_view authorization);
