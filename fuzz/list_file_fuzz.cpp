// The list file as anyone may have left it: every entry read must be one an
// append could have written, and writing it back must read back the same.
#include "core/lists/list_file.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (const std::u16string& entry : lists::ParseListFile(bytes)) {
        if (!lists::IsListEntry(entry) || entry.find_first_of(u"\r\n") != std::u16string::npos) {
            std::abort();
        }
        const auto again = lists::ParseListFile(lists::EncodeListLine(entry));
        if (again.size() != 1 || again.front() != entry) {
            std::abort();
        }
        const lists::ListEntryParts parts = lists::SplitListEntry(entry);
        if (lists::MakeListEntry(parts.owner, parts.list) != entry) {
            std::abort();
        }
    }
    return 0;
}
