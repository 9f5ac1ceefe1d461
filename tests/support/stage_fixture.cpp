#include "support/stage_fixture.h"

#include "stage/card_renderer.h"

#include <QString>

StageFixture::StageFixture(int width, int height)
    : m_view(std::make_unique<CChildView>(platform::Settings{})) {
    m_view->resize(width, height);
    AddMember(u"Red", "red.png");
    AddMember(u"Green", "green.png");
    AddMember(u"Framed", "framed.png");
    AddMember(u"Plain", nullptr);
}

void StageFixture::AddMember(const std::u16string& name, const char* iconFile) {
    ExListMember member;
    member.m_name = name;
    auto attr = std::make_unique<CChildView::MemberAttr>();
    if (iconFile != nullptr) {
        attr->m_icon = platform::LoadBitmapFile(std::filesystem::path(KALVEX_TEST_DATA_DIR) /
                                                "stage" / iconFile);
    }
    member.m_attr = std::move(attr);
    m_view->m_members.push_back(std::move(member));
    m_view->m_memberCount = static_cast<uint32_t>(m_view->m_members.size());
}

int StageFixture::AddStatus(const std::u16string& text, std::optional<int32_t> member,
                            const std::u16string& authorName) {
    std::u16string name = authorName;
    if (member.has_value() && *member >= 0 &&
        static_cast<size_t>(*member) < m_view->m_members.size()) {
        name = m_view->m_members[static_cast<size_t>(*member)].m_name;
    }
    const int index = static_cast<int>(m_view->m_statuses.size());
    auto status = m_view->MakeStatus(
        text, std::u16string(u"10") + QString::number(index).toStdU16String(), member, name);
    std::lock_guard lock(m_view->m_mutex);
    m_view->m_statuses.push_back(std::move(status));
    return index;
}

void StageFixture::AddStatuses(int count) {
    for (int i = 0; i < count; ++i) {
        const int index = static_cast<int>(m_view->m_statuses.size());
        AddStatus(u"カード " + QString::number(index).toStdU16String() + u" の本文です。",
                  index % 4);
    }
}

QImage StageFixture::Paint() {
    return m_view->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

QImage StageFixture::ExpectedCard(int index) {
    const CChildView::Status& status = *m_view->m_statuses[static_cast<size_t>(index)];
    std::u16string name = status.m_authorName;
    if (status.m_memberIndex.has_value() && *status.m_memberIndex >= 0 &&
        static_cast<size_t>(*status.m_memberIndex) < m_view->m_members.size()) {
        name = m_view->m_members[static_cast<size_t>(*status.m_memberIndex)].m_name;
    }
    return RenderCard(status.m_text, status.m_layout, name, *status.m_font, 1.0);
}

int StageFixture::Mismatches(const QImage& shot, QPoint at, const QImage& expected, QRect skip) {
    int mismatches = 0;
    for (int y = 0; y < expected.height(); ++y) {
        for (int x = 0; x < expected.width(); ++x) {
            if (skip.contains(x, y)) {
                continue;
            }
            const int sx = at.x() + x;
            const int sy = at.y() + y;
            if (sx < 0 || sy < 0 || sx >= shot.width() || sy >= shot.height()) {
                continue;
            }
            if (Rgb(shot, sx, sy) != Rgb(expected, x, y)) {
                ++mismatches;
            }
        }
    }
    return mismatches;
}
