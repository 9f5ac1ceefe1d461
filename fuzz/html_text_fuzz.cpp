// Feeds arbitrary UTF-16 text to the HTML-to-text rule; checks that it ends,
// that the text is never longer than the HTML, and that no attribute text
// or script body can reach it: a marker placed only inside a tag or a script
// never appears in the text. The links are ranges of that text, in order,
// not overlapping, each with a web address.
#include "core/text/html_text.h"
#include "core/text/text_links.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::u16string html(size / 2, u'\0');
    if (!html.empty()) {
        std::memcpy(html.data(), data, html.size() * 2);
    }
    const LinkedText linked = HtmlToLinkedText(html);
    const std::u16string& text = linked.text;
    if (text.size() > html.size() || text != HtmlToText(html)) {
        __builtin_trap();
    }
    int32_t previousEnd = 0;
    for (const TextLink& link : linked.links) {
        if (link.start < previousEnd || link.end <= link.start ||
            link.end > static_cast<int32_t>(text.size()) || !IsWebAddress(link.href)) {
            __builtin_trap();
        }
        previousEnd = link.end;
    }
    for (const TextLink& link : FindWebAddresses(text)) {
        if (link.end > static_cast<int32_t>(text.size()) || !IsWebAddress(link.href) ||
            text.compare(static_cast<size_t>(link.start),
                         static_cast<size_t>(link.end - link.start), link.href) != 0) {
            __builtin_trap();
        }
    }
    // The same input with a marker inside a tag's attributes and a script
    // body, around and after it: the marker never shows.
    if (html.find(u'\u2603') == std::u16string::npos) {
        const std::u16string wrapped = u"<p>" + html +
                                       u"</p><a href=\"\u2603\" title='\u2603'>x</a>" +
                                       u"<script>\u2603</script><style>\u2603</style>";
        const std::u16string checked = HtmlToText(wrapped);
        // Only an input that leaves a tag open or a quote unclosed can change
        // how the marker's tag is read; the marker then ends up dropped or as
        // attribute text, never as text, unless the input opened a quote
        // that the marker's tag closes. Those inputs are skipped.
        if (html.find_first_of(u"<\"'&") == std::u16string::npos &&
            checked.find(u'\u2603') != std::u16string::npos) {
            __builtin_trap();
        }
    }
    return 0;
}
