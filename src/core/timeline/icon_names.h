// Member icon addresses and the names of their cache files. Every cache file
// is created directly inside the list's data folder, so a name is used only
// when it can never point anywhere else.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The larger icon's address: the six characters before the address's last
// "." become "bigger" (…/abc_normal.png gives …/abc_bigger.png). nullopt
// when the address has no "." with six characters and a "/" before them.
std::optional<std::u16string> RewriteToBiggerIcon(std::u16string_view url);

// Where an icon is fetched from, all UTF-8: the server to connect to (what
// net::Exchange takes: "host[:port]", or "https://host[:port]" over TLS), the
// Host header value ("host" or "host:port" as the address writes it), and the
// path from the first "/" after the host.
struct IconAddress {
    std::string server;
    std::string host;
    std::string path;
};

// nullopt unless the address is "http://" or "https://" + a non-empty host +
// "/" + path, with a host of printable ASCII only (nothing that could end the
// Host header line).
std::optional<IconAddress> ParseIconAddress(std::u16string_view url);

// The path as it goes into the request line: the address is already in URL
// form, so "%", "?" and the rest stay; only bytes that cannot stand in a
// request line (space, control bytes, 0x7F, bytes from 0x80) become "%XX".
std::string IconRequestTarget(std::string_view path);

// The text after the address's last "/" (the whole address without one).
std::u16string_view LastSegment(std::u16string_view url);

// A name that a file directly inside the data folder can have: not empty,
// not "." or "..", no "/", "\", ":" or control character, at most 255 bytes
// as UTF-8.
bool IsUsableFileName(std::u16string_view name);

// The stamp file beside an icon file: the name cut after its last "." with
// "txt" added (abc_bigger.png → abc_bigger.txt); a name without "." gets
// ".txt" appended, and so does a name that already ends in ".txt", so that a
// stamp never overwrites its own icon.
std::u16string StampFileName(std::u16string_view iconFileName);

struct IconFiles {
    std::u16string icon;   // the icon file's name inside the data folder
    std::u16string stamp;  // its stamp file's name
};

// Names the cache files of a whole member table at once (one entry per
// rewritten address, same order). A member is named after its address's
// last segment. When two different addresses would share a file (icon or
// stamp), their names take the segment before in front, joined with "_"
// (…/111/image_bigger.jpg → 111_image_bigger.jpg), and further segments of
// the path while they still meet. nullopt: no usable name, the member has no
// cache files.
std::vector<std::optional<IconFiles>> NameIconFiles(const std::vector<std::u16string>& iconUrls);
