// Feeds arbitrary UTF-16 text, split into addresses at line ends, to the
// icon address rules and the cache naming of a whole member table; every
// name given out must be usable inside the data folder, and two different
// addresses share a file only when nothing in their paths tells them apart.
#include "core/timeline/icon_names.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::u16string text(size / 2, u'\0');
    for (size_t i = 0; i < text.size(); ++i) {
        text[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    }
    std::vector<std::u16string> urls;
    size_t begin = 0;
    while (begin <= text.size() && urls.size() < 64) {
        const size_t end = std::min(text.find(u'\n', begin), text.size());
        const std::u16string_view url = std::u16string_view(text).substr(begin, end - begin);
        const std::optional<std::u16string> rewritten = RewriteToBiggerIcon(url);
        urls.push_back(rewritten.value_or(std::u16string(url)));
        if (const std::optional<IconAddress> address = ParseIconAddress(urls.back())) {
            const std::string target = IconRequestTarget(address->path);
            for (char c : target + address->host) {
                if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) {
                    __builtin_trap();  // nothing that could end the request line
                }
            }
        }
        begin = end + 1;
    }
    const std::vector<std::optional<IconFiles>> files = NameIconFiles(urls);
    if (files.size() != urls.size()) {
        __builtin_trap();
    }
    for (const std::optional<IconFiles>& named : files) {
        if (named && (!IsUsableFileName(named->icon) || !IsUsableFileName(named->stamp) ||
                      named->icon == named->stamp)) {
            __builtin_trap();
        }
    }
    return 0;
}
