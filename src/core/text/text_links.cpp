#include "core/text/text_links.h"

#include <algorithm>

namespace {

char16_t LowerAscii(char16_t c) {
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

bool StartsWithLower(std::u16string_view text, std::u16string_view lower) {
    if (text.size() < lower.size()) {
        return false;
    }
    for (size_t i = 0; i < lower.size(); ++i) {
        if (LowerAscii(text[i]) != lower[i]) {
            return false;
        }
    }
    return true;
}

bool IsAsciiAlphanumeric(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

// Printable ASCII but the space: what a written-out address is made of.
bool IsAddressCharacter(char16_t c) {
    return c > u' ' && c < 0x7F;
}

// The length of the scheme with its "://" ("http://" or "https://"), or 0.
size_t WebSchemeLength(std::u16string_view text) {
    if (StartsWithLower(text, u"http://")) {
        return 7;
    }
    if (StartsWithLower(text, u"https://")) {
        return 8;
    }
    return 0;
}

// A sentence's closing mark at the end of an address run: not the address.
bool IsTrailingMark(std::u16string_view run) {
    const char16_t last = run.back();
    switch (last) {
        case u'.':
        case u',':
        case u':':
        case u';':
        case u'!':
        case u'?':
        case u'\'':
        case u'"':
            return true;
        case u')':
            return run.find(u'(') == std::u16string_view::npos;
        case u']':
            return run.find(u'[') == std::u16string_view::npos;
        default:
            return false;
    }
}

}  // namespace

bool IsWebAddress(std::u16string_view address) {
    if (address.size() > kMaxWebAddressLength) {
        return false;
    }
    const size_t scheme = WebSchemeLength(address);
    if (scheme == 0) {
        return false;
    }
    for (const char16_t c : address) {
        // Controls, white space (the no-break and ideographic spaces too) and
        // the line and paragraph separators.
        if (c <= u' ' || (c >= 0x7F && c <= 0xA0) || c == 0x3000 || c == 0x2028 || c == 0x2029) {
            return false;
        }
    }
    // The host: what stands between "://" and the path, query or fragment.
    const std::u16string_view rest = address.substr(scheme);
    const size_t hostEnd = rest.find_first_of(u"/?#");
    const std::u16string_view authority = rest.substr(0, hostEnd);
    const size_t at = authority.rfind(u'@');
    const std::u16string_view host =
        at == std::u16string_view::npos ? authority : authority.substr(at + 1);
    return !host.empty() && host.front() != u':';
}

std::vector<TextLink> FindWebAddresses(std::u16string_view text) {
    std::vector<TextLink> links;
    size_t at = 0;
    while (at < text.size()) {
        const size_t scheme = WebSchemeLength(text.substr(at));
        if (scheme == 0 || (at > 0 && IsAsciiAlphanumeric(text[at - 1]))) {
            ++at;
            continue;
        }
        size_t end = at + scheme;
        while (end < text.size() && IsAddressCharacter(text[end])) {
            ++end;
        }
        std::u16string_view run = text.substr(at, end - at);
        while (run.size() > scheme && IsTrailingMark(run)) {
            run.remove_suffix(1);
        }
        if (IsWebAddress(run)) {
            links.push_back({static_cast<int32_t>(at), static_cast<int32_t>(at + run.size()),
                             LinkKind::kAddress, std::u16string(run)});
        }
        at = std::max(end, at + 1);
    }
    return links;
}
