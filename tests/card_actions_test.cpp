// What a card leads to, on the offscreen platform: its links drawn in the
// link colour at the places the layout gives, its context menu (a
// right-click on any card, Shift+F10 and the Menu key for the current one)
// and keys opening the status's page, its links and its author's profile
// through the UI services and copying its whole text and its address to
// the clipboard, the same actions on its accessible item, and the cards of
// both services played from the bundled server.
#include "core/stage/card_layout.h"
#include "core/text/text_links.h"
#include "stage/card_renderer.h"
#include "stage/child_view.h"
#include "support/player_fixture.h"
#include "support/stage_fixture.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// --- the card's drawing ------------------------------------------------------------

bool IsWhite(QRgb rgb) {
    return (rgb & 0xFFFFFF) == 0xFFFFFF;
}
// Clearly the link colour: a glyph's dark middle.
bool IsLinkInk(QRgb rgb) {
    return qBlue(rgb) > qRed(rgb) + 40 && qBlue(rgb) > qGreen(rgb) + 20;
}

// The range of `text` that `shown` first covers, as a link to `href`.
TextLink LinkOver(const std::u16string& text, const std::u16string& shown, LinkKind kind,
                  const std::u16string& href) {
    const size_t at = text.find(shown);
    EXPECT_NE(at, std::u16string::npos);
    return {static_cast<int32_t>(at), static_cast<int32_t>(at + shown.size()), kind, href};
}

// The text index of each card slot: (line, slot) -> index.
struct Place {
    int line;
    int x;  // logical pixels from the card's left
    int advance;
    int32_t index;
};
std::vector<Place> Places(const CardLayout& layout) {
    std::vector<Place> places;
    for (int line = 0; line < layout.m_lineCount; ++line) {
        int x = kCardTextX;
        for (int32_t i = layout.LineStart(line); i < layout.m_lineEnd[line]; ++i) {
            const int advance = layout.m_advance[line][i - layout.LineStart(line)];
            places.push_back({line, x, advance, i});
            x += advance;
        }
    }
    return places;
}

// The link characters take the link colour and an underline; every glyph
// pixel stays where the plain card has it, so the layout's places hold.
TEST(CardLinks, LinkCharactersTakeTheLinkColourAtTheSamePlaces) {
    const CardFont font(DefaultCardFontDescription());
    const std::u16string text =
        u"@ann が #舞台 のことを書いた: example.com/night… を見てください。"
        u"Two lines of text, with http://t.co/abc at the end";
    const std::vector<TextLink> links = {
        LinkOver(text, u"@ann", LinkKind::kMention, u"https://x.example/@ann"),
        LinkOver(text, u"#舞台", LinkKind::kHashtag, u"https://x.example/tags/舞台"),
        LinkOver(text, u"example.com/night…", LinkKind::kAddress, u"https://example.com/night"),
        LinkOver(text, u"http://t.co/abc", LinkKind::kAddress, u"http://t.co/abc"),
    };
    const CardLayout layout = LayoutCard(text);
    ASSERT_GE(layout.m_lineCount, 2);
    const std::vector<Place> places = Places(layout);
    auto inLink = [&](int32_t index) {
        for (const TextLink& link : links) {
            if (index >= link.start && index < link.end) {
                return true;
            }
        }
        return false;
    };
    const int underline = std::min(font.Ascent() + 1, font.CellHeight() - 1);
    for (const int ratio : {1, 2}) {
        SCOPED_TRACE(ratio);
        const QImage plain = RenderCard(text, layout, u"Name", font, ratio);
        const QImage linked = RenderCard(text, layout, u"Name", font, ratio, links);
        ASSERT_EQ(plain.size(), linked.size());
        auto underlineRow = [&](int y) {
            for (int line = 0; line < layout.m_lineCount; ++line) {
                if (y / ratio == 2 + kCardLinePitch * line + underline) {
                    return true;
                }
            }
            return false;
        };
        int linkPixels = 0;
        int mismatches = 0;
        for (int y = 0; y < plain.height(); ++y) {
            for (int x = 0; x < plain.width(); ++x) {
                const QRgb was = plain.pixel(x, y);
                const QRgb is = linked.pixel(x, y);
                if (underlineRow(y) && IsWhite(was) && !IsWhite(is)) {
                    EXPECT_EQ(is & 0xFFFFFF, kCardLinkColour) << x << "," << y;
                    continue;  // the underline
                }
                // Ink stays where it was: the glyphs did not move.
                mismatches += IsWhite(was) != IsWhite(is) ? 1 : 0;
                if (was != is) {
                    // Tinted toward the link colour (faint edge pixels too).
                    EXPECT_TRUE(qBlue(is) > qRed(is) && qGreen(is) >= qRed(is))
                        << x << "," << y << std::hex << " was " << was << " is " << is;
                    ++linkPixels;
                }
            }
        }
        EXPECT_EQ(mismatches, 0);
        EXPECT_GT(linkPixels, 0);
        // Each link character's dark middle is link ink, each other
        // character's stays black or grey.
        for (const Place& place : places) {
            const int top = 2 + kCardLinePitch * place.line;
            int ink = 0;
            int blue = 0;
            for (int y = (top + 2) * ratio; y < (top + font.Ascent()) * ratio; ++y) {
                for (int x = (place.x + 1) * ratio; x < (place.x + place.advance - 1) * ratio; ++x) {
                    const QRgb rgb = linked.pixel(x, y);
                    if (qGray(rgb) < 160) {
                        ++ink;
                        blue += IsLinkInk(rgb) ? 1 : 0;
                    }
                }
            }
            if (ink == 0) {
                continue;  // a space
            }
            if (inLink(place.index)) {
                EXPECT_EQ(blue, ink) << "character " << place.index;
            } else {
                EXPECT_EQ(blue, 0) << "character " << place.index;
            }
        }
        // Under each link's characters of a line runs its underline.
        for (const Place& place : places) {
            if (!inLink(place.index) || text[static_cast<size_t>(place.index)] == u' ') {
                continue;
            }
            const int y = (2 + kCardLinePitch * place.line + underline) * ratio;
            EXPECT_EQ(linked.pixel((place.x + 2) * ratio, y) & 0xFFFFFF, kCardLinkColour)
                << "character " << place.index;
        }
    }
}

// --- the menu and the keys on hand-made cards -------------------------------------

QStringList MenuTexts(const QMenu* menu) {
    QStringList texts;
    for (const QAction* action : menu->actions()) {
        if (!action->isSeparator()) {
            texts.push_back(action->text());
        }
    }
    return texts;
}

QAction* MenuItem(const QMenu* menu, const QString& text) {
    for (QAction* action : menu->actions()) {
        if (action->text() == text) {
            return action;
        }
    }
    ADD_FAILURE() << "no item " << text.toStdString();
    return nullptr;
}

// A right button pressed on the view's window at `at` (view coordinates),
// as the platform delivers it: Qt turns the press into a context-menu event.
void RightClick(CChildView& view, QPoint at) {
    QWindow* window = view.window()->windowHandle();
    ASSERT_NE(window, nullptr);
    QTest::mouseClick(window, Qt::RightButton, Qt::NoModifier, view.mapTo(view.window(), at));
}

void PressKey(CChildView& view, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(&view, key, modifiers);
}

// Closes the card menu that is open (and checks there is one).
QMenu* TakeMenu(CChildView& view) {
    QMenu* menu = view.OpenCardMenu();
    EXPECT_NE(menu, nullptr);
    return menu;
}

void CloseMenu(CChildView& view) {
    if (QMenu* menu = view.OpenCardMenu()) {
        menu->close();
    }
    QApplication::processEvents();
}

const std::u16string kLongText =
    u"一行目から五行目を越えて続く長い本文です。カードには五行しか出ませんが、"
    u"コピーすると最後まで写ります。@ann と #舞台 と https://example.com/night "
    u"を含みます。ここから先はカードに出ない部分で、まだまだ続きます。"
    u"六行目、七行目、八行目と書き足して、カードの五行を越えるまで書きます。"
    u"九行目と十行目も書いておけば、どんな幅の文字でも五行には収まりません。最後の一文。";

StatusLinks MastodonLinks(const std::u16string& text) {
    StatusLinks links;
    links.statusUrl = u"https://social.example/@ann/110446222386355655";
    links.authorUrl = u"https://social.example/@ann";
    links.textLinks = {
        LinkOver(text, u"@ann", LinkKind::kMention, u"https://social.example/@ann"),
        LinkOver(text, u"#舞台", LinkKind::kHashtag, u"https://social.example/tags/舞台"),
        LinkOver(text, u"https://example.com/night", LinkKind::kAddress,
                 u"https://example.com/night?from=card&x=1"),
    };
    return links;
}

TEST(CardMenu, ARightClickOpensTheMenuOfTheCardUnderThePointer) {
    StageFixture stage(1100, 250);  // the third card ends the first column and opens the second
    CChildView& view = stage.View();
    view.show();
    stage.AddStatus(u"the first card", StageFixture::kRed);
    stage.AddStatus(kLongText, StageFixture::kGreen, u"", MastodonLinks(kLongText));
    ASSERT_LT(LayoutCard(kLongText).m_lineEnd[kCardLines - 1],
              static_cast<int32_t>(kLongText.size()))
        << "the text is longer than the card shows";
    // A link whose address the browser must never get: not offered.
    StatusLinks scripted;
    scripted.textLinks = {{0, 5, LinkKind::kAddress, u"javascript:alert(1)"},
                          {6, 10, LinkKind::kAddress, u"file:///etc/passwd"}};
    stage.AddStatus(u"click here or there", StageFixture::kPlain, u"", scripted);
    stage.Paint();

    // The second card of the first column.
    RightClick(view, QPoint(300, kCardHeight + 50));
    QMenu* menu = TakeMenu(view);
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->isVisible());
    EXPECT_EQ(MenuTexts(menu),
              (QStringList{"ブラウザで開く", "プロフィールを開く", "@ann", "#舞台",
                           "https://example.com/night", "本文をコピー", "アドレスをコピー"}));
    // The keys that do the same on the stage stand beside their items.
    EXPECT_EQ(MenuItem(menu, "ブラウザで開く")->shortcut(), QKeySequence(Qt::Key_Return));
    EXPECT_EQ(MenuItem(menu, "本文をコピー")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_C));
    EXPECT_TRUE(MenuItem(menu, "@ann")->shortcut().isEmpty());

    MenuItem(menu, "ブラウザで開く")->trigger();
    MenuItem(menu, "プロフィールを開く")->trigger();
    MenuItem(menu, "#舞台")->trigger();
    MenuItem(menu, "https://example.com/night")->trigger();
    EXPECT_EQ(stage.Ui().BrowserAddresses(),
              (QStringList{"https://social.example/@ann/110446222386355655",
                           "https://social.example/@ann",
                           // The browser gets the address percent-encoded.
                           "https://social.example/tags/%E8%88%9E%E5%8F%B0",
                           "https://example.com/night?from=card&x=1"}));
    MenuItem(menu, "本文をコピー")->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromStdU16String(kLongText))
        << "the whole text, not the five lines the card shows";
    MenuItem(menu, "アドレスをコピー")->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              QStringLiteral("https://social.example/@ann/110446222386355655"));
    CloseMenu(view);

    // The third card, in the preview column's first row: its menu offers
    // neither the script nor the file.
    stage.Ui().Clear();
    RightClick(view, QPoint(kPreviewX + 100, 30));
    menu = TakeMenu(view);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(MenuTexts(menu), QStringList{"本文をコピー"});
    for (QAction* action : menu->actions()) {
        action->trigger();
    }
    EXPECT_TRUE(stage.Ui().BrowserAddresses().isEmpty());
    CloseMenu(view);

    // No card under the pointer (the gap between the columns): no menu.
    RightClick(view, QPoint(kCardWidth + 3, 50));
    EXPECT_EQ(view.OpenCardMenu(), nullptr);
}

TEST(CardMenu, TheKeysActOnTheCurrentCard) {
    StageFixture stage(1100, 400);
    CChildView& view = stage.View();
    view.show();
    stage.AddStatus(kLongText, StageFixture::kGreen, u"", MastodonLinks(kLongText));
    stage.AddStatus(u"second", StageFixture::kRed);
    stage.Paint();
    ASSERT_EQ(view.CurrentIndex(), 0);

    for (const auto& [key, modifiers] :
         {std::pair{Qt::Key_F10, Qt::KeyboardModifiers(Qt::ShiftModifier)},
          std::pair{Qt::Key_Menu, Qt::KeyboardModifiers(Qt::NoModifier)}}) {
        SCOPED_TRACE(key);
        PressKey(view, key, modifiers);
        QMenu* menu = TakeMenu(view);
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(MenuTexts(menu).front(), QStringLiteral("ブラウザで開く"));
        EXPECT_EQ(MenuTexts(menu).size(), 7);
        // Over the current card, below its first line.
        EXPECT_TRUE(QRect(view.mapToGlobal(QPoint(0, 0)), QSize(kCardWidth, kCardHeight))
                        .contains(menu->pos()));
        CloseMenu(view);
    }
    // In the open menu Return chooses the highlighted item, not the one
    // whose shortcut it is.
    PressKey(view, Qt::Key_F10, Qt::ShiftModifier);
    QMenu* menu = TakeMenu(view);
    ASSERT_NE(menu, nullptr);
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Down);
    ASSERT_EQ(menu->activeAction(), MenuItem(menu, "プロフィールを開く"));
    QTest::keyClick(menu, Qt::Key_Return);
    EXPECT_EQ(stage.Ui().BrowserAddresses(), QStringList{"https://social.example/@ann"});
    QApplication::processEvents();
    EXPECT_EQ(view.OpenCardMenu(), nullptr) << "the menu closed with the choice";
    stage.Ui().Clear();

    // F10 alone opens nothing.
    PressKey(view, Qt::Key_F10);
    EXPECT_EQ(view.OpenCardMenu(), nullptr);

    PressKey(view, Qt::Key_Return);
    PressKey(view, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(stage.Ui().BrowserAddresses(),
              (QStringList{"https://social.example/@ann/110446222386355655",
                           "https://social.example/@ann/110446222386355655"}));
    PressKey(view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromStdU16String(kLongText));
    PressKey(view, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              QStringLiteral("https://social.example/@ann/110446222386355655"));

    // The next card has no page: Return opens nothing, Ctrl+C copies it.
    PressKey(view, Qt::Key_Down);
    stage.Ui().Clear();
    PressKey(view, Qt::Key_Return);
    EXPECT_TRUE(stage.Ui().BrowserAddresses().isEmpty());
    PressKey(view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("second"));
}

// --- the accessible item's actions ---------------------------------------------------

TEST(CardMenu, TheAccessibleItemNamesTheCardsActions) {
    StageFixture stage(1100, 400);
    CChildView& view = stage.View();
    view.show();
    stage.AddStatus(kLongText, StageFixture::kGreen, u"", MastodonLinks(kLongText));
    stage.AddStatus(u"no page", StageFixture::kRed);
    stage.Paint();
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&view);
    ASSERT_NE(list, nullptr);
    QAccessibleInterface* item = list->child(0);
    ASSERT_NE(item, nullptr);
    QAccessibleActionInterface* actions = item->actionInterface();
    ASSERT_NE(actions, nullptr);
    const QString menuAction = QAccessibleActionInterface::showMenuAction();
    EXPECT_EQ(actions->actionNames(),
              (QStringList{"open", menuAction, "open profile", "copy text", "copy address"}));
    EXPECT_EQ(actions->localizedActionName("open"), QStringLiteral("ブラウザで開く"));
    EXPECT_EQ(actions->localizedActionName("copy text"), QStringLiteral("本文をコピー"));
    EXPECT_EQ(actions->localizedActionName(menuAction), QStringLiteral("メニューを表示"));
    EXPECT_EQ(actions->keyBindingsForAction("open"), QStringList{"Return"});
    EXPECT_EQ(actions->keyBindingsForAction(menuAction), (QStringList{"Menu", "Shift+F10"}));
    EXPECT_EQ(actions->keyBindingsForAction("copy address"), QStringList{"Ctrl+Shift+C"});

    actions->doAction("open");
    actions->doAction("open profile");
    EXPECT_EQ(stage.Ui().BrowserAddresses(),
              (QStringList{"https://social.example/@ann/110446222386355655",
                           "https://social.example/@ann"}));
    actions->doAction("copy text");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromStdU16String(kLongText));
    actions->doAction(menuAction);
    QMenu* menu = TakeMenu(view);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(MenuTexts(menu).size(), 7);
    CloseMenu(view);

    // A card without a page or a profile: the menu and the copying of its text.
    QAccessibleActionInterface* plain = list->child(1)->actionInterface();
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->actionNames(), (QStringList{menuAction, "copy text"}));
}

// --- cards played from the bundled server ------------------------------------------

demo::Scenario LinkedShow() {
    return ScenarioOf(
        "kalvex-scenario 1\n"
        "member | a | ann | Ann | plays\n"
        "member | b | bo | Bo | plays too\n"
        "list | kalvex | show | show | a show | *\n"
        "status | -90 | b | hello @ann, see #stage and https://tickets.example.com/show/"
        "kalvex-night-2026 tonight\n"
        "status | -80 | a | a plain line\n");
}

// Each dialect writes its statuses' pages and links its own way.
struct DialectCase {
    demo::Dialect dialect;
    const char* pagePath;  // after "/@bo", before the status id
    QString linkLabel;     // what the card shows of the ticket address
};

TEST(CardMenu, AMastodonCardOpensItsPageProfileMentionTagAndLink) {
    const QString ticket = QStringLiteral("https://tickets.example.com/show/kalvex-night-2026");
    const QString cutTicket = QStringLiteral("tickets.example.com/show/kalve") + QChar(0x2026);
    const DialectCase cases[] = {
        {demo::Dialect::kMastodon, "/", cutTicket},
        {demo::Dialect::kGoToSocial, "/statuses/", ticket},
        {demo::Dialect::kAkkoma, "/", cutTicket},
    };
    for (const DialectCase& c : cases) {
        SCOPED_TRACE(std::string(demo::DialectName(c.dialect)));
        demo::DemoServerOptions options;
        options.dialect = c.dialect;
        PlayerFixture player(-120, LinkedShow(), options, service::ServiceKind::kMastodon);
        const std::string listId = player.Server().MastodonListId("show");
        ASSERT_FALSE(listId.empty());
        ASSERT_TRUE(player.StartMastodonList(listId));
        for (int i = 0; i < 10 && player.GetPlayer().StatusList().size() < 2; ++i) {
            ASSERT_TRUE(player.RunDueFetch());
        }
        const Player::Statuses& statuses = player.GetPlayer().StatusList();
        ASSERT_EQ(statuses.size(), 2u);
        const StatusRecord& linked = *statuses[0];
        const QString base =
            QStringLiteral("http://") + QString::fromStdString(player.Server().HostAndPort());
        const QString page =
            base + "/@bo" + QLatin1String(c.pagePath) + QString::fromStdU16String(linked.m_id);
        EXPECT_EQ(QString::fromStdU16String(linked.m_links.statusUrl), page);
        EXPECT_EQ(QString::fromStdU16String(linked.m_links.authorUrl), base + "/@bo");

        CChildView& view = player.View();
        PressKey(view, Qt::Key_Home);
        player.Tick();
        ASSERT_EQ(view.CurrentIndex(), 0);
        RightClick(view, QPoint(300, 40));
        QMenu* menu = TakeMenu(view);
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(MenuTexts(menu), (QStringList{"ブラウザで開く", "プロフィールを開く", "@ann",
                                                "#stage", c.linkLabel, "本文をコピー",
                                                "アドレスをコピー"}));
        player.Ui().Clear();
        for (const QString& item : {QStringLiteral("ブラウザで開く"), QStringLiteral("プロフィールを開く"),
                                   QStringLiteral("@ann"), QStringLiteral("#stage"), c.linkLabel}) {
            if (QAction* action = MenuItem(menu, item)) {
                action->trigger();
            }
        }
        EXPECT_EQ(player.Ui().BrowserAddresses(),
                  (QStringList{page, base + "/@bo", base + "/@ann", base + "/tags/stage", ticket}));
        MenuItem(menu, "本文をコピー")->trigger();
        EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromStdU16String(linked.m_text));
        CloseMenu(view);

        // Shift+F10 on the plain card: its page and profile, no links.
        PressKey(view, Qt::Key_Down);
        player.Tick();
        PressKey(view, Qt::Key_F10, Qt::ShiftModifier);
        menu = TakeMenu(view);
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(MenuTexts(menu), (QStringList{"ブラウザで開く", "プロフィールを開く",
                                                "本文をコピー", "アドレスをコピー"}));
        CloseMenu(view);
    }
}

TEST(CardMenu, AVersion1CardOffersItsWrittenOutAddressesAndItsText) {
    PlayerFixture player(-120, LinkedShow());
    player.StartList("kalvex", "show");
    for (int i = 0; i < 10 && player.GetPlayer().StatusList().size() < 2; ++i) {
        ASSERT_TRUE(player.RunDueFetch());
    }
    const Player::Statuses& statuses = player.GetPlayer().StatusList();
    ASSERT_EQ(statuses.size(), 2u);
    EXPECT_TRUE(statuses[0]->m_links.statusUrl.empty()) << "no status pages";
    EXPECT_TRUE(statuses[0]->m_links.authorUrl.empty());

    CChildView& view = player.View();
    PressKey(view, Qt::Key_Home);
    player.Tick();
    RightClick(view, QPoint(300, 40));
    QMenu* menu = TakeMenu(view);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(MenuTexts(menu),
              (QStringList{"https://tickets.example.com/show/kalvex-night-2026", "本文をコピー"}));
    player.Ui().Clear();
    MenuItem(menu, "https://tickets.example.com/show/kalvex-night-2026")->trigger();
    EXPECT_EQ(player.Ui().BrowserAddresses(),
              QStringList{"https://tickets.example.com/show/kalvex-night-2026"});
    CloseMenu(view);

    PressKey(view, Qt::Key_F10, Qt::ShiftModifier);
    menu = TakeMenu(view);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(MenuTexts(menu).back(), QStringLiteral("本文をコピー"));
    CloseMenu(view);
    player.Ui().Clear();
    PressKey(view, Qt::Key_Return);
    EXPECT_TRUE(player.Ui().BrowserAddresses().isEmpty()) << "no page to open";
}

}  // namespace
