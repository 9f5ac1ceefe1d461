#include "core/lists/list_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

namespace lists {

bool IsListEntry(std::u16string_view line) {
    return line.size() >= 2 && line[0] == u'@' && line.find(u'/', 1) != std::u16string_view::npos;
}

std::vector<std::u16string> ParseListFile(std::string_view bytes) {
    if (bytes.starts_with("\xFF\xFE")) {
        bytes.remove_prefix(2);  // U+FEFF, low byte first
    }
    std::vector<std::u16string> entries;
    std::u16string line;
    auto endLine = [&] {
        if (IsListEntry(line)) {
            entries.push_back(line);
        }
        line.clear();
    };
    const size_t wholeUnits = bytes.size() / 2;
    for (size_t i = 0; i < wholeUnits; ++i) {
        const auto low = static_cast<unsigned char>(bytes[2 * i]);
        const auto high = static_cast<unsigned char>(bytes[2 * i + 1]);
        const auto unit = static_cast<char16_t>(low | (high << 8));
        if (unit == u'\r' || unit == u'\n') {
            endLine();
        } else {
            line.push_back(unit);
        }
    }
    // An odd byte count means the last unit was cut: its line is unfinished.
    if (bytes.size() % 2 == 0) {
        endLine();
    }
    return entries;
}

std::vector<std::u16string> ReadListFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return {};
    }
    // istream::read reports a failed read (a folder of that name, an I/O
    // error) through the stream state instead of throwing.
    std::string bytes;
    char chunk[4096];
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
        bytes.append(chunk, static_cast<size_t>(in.gcount()));
    }
    if (in.bad()) {
        return {};
    }
    return ParseListFile(bytes);
}

std::string EncodeListLine(std::u16string_view entry) {
    std::string bytes;
    bytes.reserve(2 * entry.size() + 4);
    auto put = [&bytes](char16_t unit) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    };
    for (char16_t unit : entry) {
        put(unit);
    }
    put(u'\r');
    put(u'\n');
    return bytes;
}

namespace {

// What must be written before a new line so that it starts a line of its
// own: nothing for an empty file or one ending in CR or LF; CR LF after an
// unended last line; a zero byte first when the file ends inside a unit.
std::string LineStartPadding(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    if (!in) {
        return {};
    }
    const std::streamoff size = in.tellg();
    if (size <= 0) {
        return {};
    }
    const std::string lineEnd("\r\0\n\0", 4);
    if (size % 2 != 0) {
        return std::string(1, '\0') + lineEnd;
    }
    char last[2] = {};
    in.seekg(size - 2);
    in.read(last, 2);
    const bool endsLine = last[1] == '\0' && (last[0] == '\r' || last[0] == '\n');
    return endsLine ? std::string() : lineEnd;
}

}  // namespace

bool AppendListEntry(const std::filesystem::path& file, std::u16string_view entry) {
    if (entry.find_first_of(u"\r\n") != std::u16string_view::npos) {
        return false;
    }
    const std::string padding = LineStartPadding(file);
    const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    // A file an older version created readable by others becomes private too.
    ::fchmod(fd, 0600);
    const std::string line = padding + EncodeListLine(entry);
    std::string_view bytes = line;
    bool written = true;
    while (written && !bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            written = false;
        }
    }
    return ::close(fd) == 0 && written;
}

std::u16string MakeListEntry(std::u16string_view owner, std::u16string_view list) {
    std::u16string entry = u"@";
    entry += owner;
    entry += u'/';
    entry += list;
    return entry;
}

ListEntryParts SplitListEntry(std::u16string_view entry) {
    if (entry.empty()) {
        return {};
    }
    const size_t slash = entry.find(u'/', 1);
    if (slash == std::u16string_view::npos) {
        return {std::u16string(entry.substr(1)), {}};
    }
    return {std::u16string(entry.substr(1, slash - 1)), std::u16string(entry.substr(slash + 1))};
}

}  // namespace lists
