// Member records: the table owns its entries, an entry owns its display
// data, and the view's display data owns the member's icon.
#include "core/lists/member_records.h"
#include "stage/child_view.h"

#include <gtest/gtest.h>

namespace {

struct CountingAttr : MemberDataEx {
    explicit CountingAttr(int& destroyed) : m_destroyed(destroyed) {}
    ~CountingAttr() override { ++m_destroyed; }
    int& m_destroyed;
};

TEST(MemberTable, EntriesWithoutDisplayDataHoldOnlyStrings) {
    MemberTable table(3);
    table[1].m_name = u"名前";
    for (const ExListMember& entry : table) {
        EXPECT_EQ(entry.m_attr, nullptr);
    }
    MemberTable empty(0);
    EXPECT_TRUE(empty.empty());
}

TEST(MemberTable, DestroyingTheTableDestroysEveryEntrysDisplayData) {
    int destroyed = 0;
    {
        MemberTable table(5);
        for (ExListMember& entry : table) {
            entry.m_attr = std::make_unique<CountingAttr>(destroyed);
        }
        // Growing the table moves entries; it must not destroy display data.
        table.reserve(64);
        EXPECT_EQ(destroyed, 0);
    }
    EXPECT_EQ(destroyed, 5);
}

TEST(MemberTable, MemberAttrReleasesItsIconWithTheTable) {
    QImage icon(48, 48, QImage::Format_RGB32);
    icon.fill(Qt::red);
    const QImage observer = icon;  // shares the pixels while the table holds them
    {
        MemberTable table(2);
        for (ExListMember& entry : table) {
            auto attr = std::make_unique<CChildView::MemberAttr>();
            attr->m_iconUrl = u"http://icons.example/1/a_bigger.png";
            attr->m_icon = icon;
            entry.m_attr = std::move(attr);
        }
        icon = QImage();
        EXPECT_FALSE(observer.isDetached());
    }
    EXPECT_TRUE(observer.isDetached());  // no MemberAttr holds the icon any more
}

}  // namespace
