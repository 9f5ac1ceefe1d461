/*
 * Builds the text a card shows and the longer text for reading out or copying, keeping a hidden
 * body and its details out of both.
 */
#include "core/stage/card_content.h"

CardFace FaceOf(const CardContent& content) {
    if (content.warning.empty()) {
        return {content.body, content.bodyLinks};
    }
    if (!content.revealed) {
        return {content.warning, {}};
    }
    CardFace face{content.warning + u"\n" + content.body, {}};
    // The 1 counts the line break: after a two-unit warning, a body link at 0 to 4 moves to 3 to
    // 7.
    const auto shift = static_cast<int32_t>(content.warning.size() + 1);
    face.links.reserve(content.bodyLinks.size());
    // Each link is a copy, so the content's own ranges stay relative to the body.
    for (TextLink link : content.bodyLinks) {
        link.start += shift;
        link.end += shift;
        face.links.push_back(std::move(link));
    }
    return face;
}

std::u16string WholeCardText(std::u16string_view faceText, const CardContent& content) {
    std::u16string whole(faceText);
    if (!content.details.empty() && !HidesBody(content)) {
        if (!whole.empty()) {
            whole += u"\n";
        }
        whole += content.details;
    }
    return whole;
}
