// The list file "Lists.TL": the saved lists, one entry per line. An entry is
// "@", the owner's screen name, "/", the list's name. The file is UTF-16
// little-endian; the program writes no byte-order mark but skips one that an
// editor put first. Every line the program writes ends with CR LF. The file
// only grows, and only its owner may read it (mode 0600).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lists {

inline constexpr char kListFileName[] = "Lists.TL";

// True for a line that begins with "@" and has a "/" after that first
// character. Only such lines are entries.
bool IsListEntry(std::u16string_view line);

// The entries of the file's raw bytes, in file order. Each pair of bytes,
// low byte first, is one UTF-16 unit. CR or LF alone, or CR LF, ends a line;
// lines that are not entries are skipped. A byte-order mark (FF FE) at the
// very start is skipped, so the first line counts like any other. When the bytes end inside a unit
// (odd length) the unfinished last line is dropped; otherwise a last line without line end still
// counts.
std::vector<std::u16string> ParseListFile(std::string_view bytes);

// The entries of the file at `file`; empty when it is missing or unreadable.
std::vector<std::u16string> ReadListFile(const std::filesystem::path& file);

// An entry as it is appended: its units low byte first, then CR LF.
std::string EncodeListLine(std::u16string_view entry);

// Appends `entry` as one line (creating the file with mode 0600 when missing,
// and setting an existing file of ours to 0600). A file whose
// last line has no line end (or whose length is odd) first gets its line
// finished, so the new entry never merges into it. False when
// the file cannot be opened or written, and for an entry holding CR or LF:
// such an entry would be read back as several lines, and one of them could
// pass for an entry nobody chose.
bool AppendListEntry(const std::filesystem::path& file, std::u16string_view entry);

// "@" owner "/" list.
std::u16string MakeListEntry(std::u16string_view owner, std::u16string_view list);

struct ListEntryParts {
    std::u16string owner;
    std::u16string list;
};

// Splits an entry at the first "/" from its second character on. The first
// character (the "@") is skipped without being looked at. An entry without
// such a "/" gives an empty list part. Callers accept the parts only when
// both are non-empty.
ListEntryParts SplitListEntry(std::u16string_view entry);

}  // namespace lists
