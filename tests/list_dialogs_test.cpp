// The list finder and the list selection dialog, driven as a user would on
// the offscreen platform, against the bundled API server on loopback.
#include "core/lists/list_file.h"
#include "demo_server.h"
#include "lists/dlg_find_list.h"
#include "lists/dlg_select_list.h"
#include "support/modal_driver.h"
#include "support/recording_ui_services.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

// The headers carry no Content-Length, so the body runs until the server closes the connection,
// which the Connection header announces. The body is appended as it is, without a check, so a test
// can answer with JSON of an odd shape.
std::string JsonAnswer(std::string_view body) {
    return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n" +
           std::string(body);
}

// Reads the rows from top to bottom as displayed, so comparing the result with an expected list
// checks the order of the rows as well as their text.
QStringList Items(const QListWidget* box) {
    QStringList items;
    for (int i = 0; i < box->count(); ++i) {
        items << box->item(i)->text();
    }
    return items;
}

QStringList Items(const QComboBox* combo) {
    QStringList items;
    for (int i = 0; i < combo->count(); ++i) {
        items << combo->itemText(i);
    }
    return items;
}

// Looks through the whole tree below `dialog` for an object of this type and object name. It uses
// EXPECT because ASSERT needs a function returning void. A name that isn't found is therefore
// reported, and the null pointer still goes back to the caller.
template <class Widget>
Widget* Child(QObject* dialog, const char* name) {
    auto* widget = dialog->findChild<Widget*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

// Clicks `button`; a finder's request runs off the window thread, so a
// click on "リストを取得" waits (handling events) until its answer is shown.
void Click(QObject* dialog, const char* button) {
    // click() runs the connected slots before it returns, so a request the button starts is
    // already under way when Fetching() is first asked below.
    Child<QPushButton>(dialog, button)->click();
    // For the selection dialog the cast gives null and there is nothing to wait for. For a finder
    // the wait follows a click on any button: OK or Cancel with no request running passes at once,
    // while an answer has up to 20 seconds to arrive.
    if (auto* finder = qobject_cast<CDlgFindList*>(dialog)) {
        EXPECT_TRUE(QTest::qWaitFor([finder] { return !finder->Fetching(); }, 20000));
    }
}

// Types `user`, fetches, and selects `list` in the finder's list box.
void FetchAndSelect(CDlgFindList* finder, const QString& user, const QString& list) {
    Child<QLineEdit>(finder, "userBox")->setText(user);
    Click(finder, "getListsButton");
    auto* box = Child<QListWidget>(finder, "listBox");
    const QList<QListWidgetItem*> found = box->findItems(list, Qt::MatchExactly);
    // Exactly one match is needed, because front() on an empty result is undefined. A failed
    // ASSERT leaves only this helper, so the caller still goes on to its next step, usually the
    // click on OK.
    ASSERT_EQ(found.size(), 1) << list.toStdString();
    box->setCurrentItem(found.front());
}

// Gives each test its own data folder and its own server, and points m_settings at both, so no
// list file or recorded request carries over. Messages the dialogs show are collected in m_ui,
// where a test can read them.
class ListDialogs : public testing::Test {
  protected:
    void SetUp() override {
        // This must be a writable array, not a pointer to a literal, because mkdtemp replaces the
        // six X characters in place. The finished name is then copied into m_dataHome.
        char pattern[] = "/tmp/kalvex-dialogs-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dataHome = pattern;
        m_settings.folders.data = m_dataHome;
        ASSERT_TRUE(m_server.Start(0));
        // Read after Start, since port 0 leaves the choice of port to the system and the address
        // is known only once the server is bound.
        m_settings.apiHost = m_server.HostAndPort();
    }
    void TearDown() override {
        m_server.Stop();
        std::filesystem::remove_all(m_dataHome);
    }

    // A selection dialog whose path is the program folder, as the members
    // procedure prepares it.
    std::unique_ptr<CDlgSelectList> SelectDialog() {
        auto dialog = std::make_unique<CDlgSelectList>(m_settings, m_ui);
        // Each call takes the dialog's path one folder deeper, so the order matters: first
        // Ostrelle, then Kalvex inside it. Once shown, the dialog's m_path equals ListFile(),
        // which one of the tests below checks.
        EXPECT_TRUE(CreateSubfolder(*dialog, u"Ostrelle"));
        EXPECT_TRUE(CreateSubfolder(*dialog, u"Kalvex"));
        return dialog;
    }
    std::filesystem::path ListFile() const { return m_dataHome / "Ostrelle/Kalvex/Lists.TL"; }
    void WriteListFile(std::u16string_view text) {
        // The tests write the file before any dialog has created the program folder, so the
        // folders are made here first.
        std::filesystem::create_directories(ListFile().parent_path());
        std::ofstream out(ListFile(), std::ios::binary | std::ios::trunc);
        for (char16_t unit : text) {
            // Writes the low byte first whatever the byte order of the machine, and no byte-order
            // mark: "@" (U+0040) becomes the bytes 40 00. Opening with trunc means a second call
            // replaces the earlier content.
            out.put(static_cast<char>(unit & 0xFF)).put(static_cast<char>(unit >> 8));
        }
    }

    std::filesystem::path m_dataHome;
    demo::DemoServer m_server;
    platform::Settings m_settings;
    RecordingUiServices m_ui;
};

TEST_F(ListDialogs, FinderShowsAUsersListsSortedAndRefetchReplacesThem) {
    CDlgFindList finder(m_settings, m_ui);
    finder.show();
    auto* box = Child<QListWidget>(&finder, "listBox");
    // The box stays disabled until the first answer has filled it, which also tells "nothing
    // fetched yet" from "fetched, but empty".
    EXPECT_FALSE(box->isEnabled());
    EXPECT_EQ(finder.windowTitle(), QStringLiteral("リストを追加"));

    Click(&finder, "getListsButton");  // empty user box: no request
    EXPECT_TRUE(m_server.Requests().empty());

    Child<QLineEdit>(&finder, "userBox")->setText(QStringLiteral("mika_k"));
    Click(&finder, "getListsButton");
    EXPECT_TRUE(box->isEnabled());
    EXPECT_EQ(Items(box), (QStringList{"a", "b", "c"}));

    Child<QLineEdit>(&finder, "userBox")->setText(QStringLiteral("kalvex"));
    Click(&finder, "getListsButton");
    // The order goes by character code, so capitals come before small letters and Japanese last.
    // Ignoring case would put "demo-stage" ahead of "Strings". None of mika_k's three lists is
    // left, so a second fetch replaces the rows and doesn't add to them.
    EXPECT_EQ(Items(box),
              (QStringList{"Backstage Crew", "Strings", "demo-stage", QStringLiteral("日本の歌")}));

    const auto requests = m_server.Requests();
    // Three clicks but two requests: the one with the empty user box sent nothing. The size is
    // asserted because the lines below index into the vector.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].requestLine, "GET /1/mika_k/lists.json HTTP/1.1");
    ASSERT_NE(requests[0].Header("Host"), nullptr);
    EXPECT_EQ(*requests[0].Header("Host"), m_settings.apiHost);
    ASSERT_NE(requests[0].Header("Connection"), nullptr);
    EXPECT_EQ(*requests[0].Header("Connection"), "close");
    EXPECT_EQ(requests[0].Header("Authorization"), nullptr);
    EXPECT_TRUE(m_ui.Texts().isEmpty());
}

TEST_F(ListDialogs, FinderSendsTheTypedNameAsEscapedUtf8) {
    CDlgFindList finder(m_settings, m_ui);
    // Mixes full-width letters, a space, a kanji and three characters with a meaning of their own
    // in a URL. Sent as they are, "?" would begin a query, "#" a fragment and "%" an escape.
    Child<QLineEdit>(&finder, "userBox")->setText(QStringLiteral("ｔａｎａｋａ 花%?#"));
    Click(&finder, "getListsButton");
    const auto requests = m_server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    // Each UTF-8 byte outside the plain characters becomes one escape, so 花 (U+82B1) is sent as
    // %E8%8A%B1. The target is the text as sent and the path below is its decoded form; comparing
    // both shows that the name survives the round trip.
    EXPECT_EQ(requests[0].target,
              "/1/%EF%BD%94%EF%BD%81%EF%BD%8E%EF%BD%81%EF%BD%8B%EF%BD%81%20%E8%8A%B1%25%3F%23"
              "/lists.json");
    EXPECT_EQ(requests[0].path, "/1/ｔａｎａｋａ 花%?#/lists.json");
    // An unknown user is answered with 404, shown as the status line.
    EXPECT_EQ(m_ui.Texts(), QStringList{"HTTP/1.1 404 Not Found"});
}

TEST_F(ListDialogs, FinderFailuresShowTheirMessageAndKeepTheList) {
    struct Case {
        const char* what;
        demo::Failure failure;
        QString message;  // empty: nothing is shown
    };
    // The whole status line decides, not just the number: "200 Fine" counts as a failure and is
    // shown as it came. An HTML page and an empty body share the "Busy?" text, and a connection
    // that ends before the headers are complete gives the communication error.
    const std::vector<Case> cases = {
        {"html", demo::Failure::Html(), "Busy?"},
        {"length 0", demo::Failure::ContentLengthZero(), "Busy?"},
        {"status", demo::Failure::StatusLine("HTTP/1.1 404 Not Found"), "HTTP/1.1 404 Not Found"},
        {"status 200 with another reason", demo::Failure::StatusLine("HTTP/1.1 200 Fine"),
         "HTTP/1.1 200 Fine"},
        {"cut in the headers", demo::Failure::Truncated(0), QStringLiteral("通信エラー")},
        {"closed before answering", demo::Failure::CloseBeforeAnswer(),
         QStringLiteral("通信エラー")},
    };
    // One finder serves all the cases, so the rows from the first good fetch must survive every
    // failure in turn. With a new finder for each case there would be no earlier rows to keep.
    CDlgFindList finder(m_settings, m_ui);
    Child<QLineEdit>(&finder, "userBox")->setText(QStringLiteral("mika_k"));
    Click(&finder, "getListsButton");
    auto* box = Child<QListWidget>(&finder, "listBox");
    ASSERT_EQ(Items(box), (QStringList{"a", "b", "c"}));
    for (const Case& c : cases) {
        // Drops the previous case's message, so the comparison below sees just the one this click
        // caused.
        m_ui.Clear();
        m_server.InjectFailure("/1/mika_k/lists.json", c.failure, 1);
        Click(&finder, "getListsButton");
        EXPECT_EQ(m_ui.Texts(), QStringList{c.message}) << c.what;
        EXPECT_EQ(Items(box), (QStringList{"a", "b", "c"})) << c.what;
    }
}

TEST_F(ListDialogs, FinderConnectFailureShowsNothing) {
    demo::DemoServer closed;
    ASSERT_TRUE(closed.Start(0));
    platform::Settings settings;
    // Starting a server and stopping it again yields a loopback address where nothing listens any
    // more. The address has to be read before Stop.
    settings.apiHost = closed.HostAndPort();
    closed.Stop();
    CDlgFindList finder(settings, m_ui);
    Child<QLineEdit>(&finder, "userBox")->setText(QStringLiteral("mika_k"));
    Click(&finder, "getListsButton");
    // A refused connection is silent, unlike one that is accepted and then closed, which shows the
    // communication error. As no answer came, the list box also keeps its initial disabled state.
    EXPECT_TRUE(m_ui.Texts().isEmpty());
    EXPECT_FALSE(Child<QListWidget>(&finder, "listBox")->isEnabled());
}

// Against a server that never answers, the dialog keeps painting with its
// buttons held, and closing it ends the request at once.
TEST_F(ListDialogs, FinderAgainstAStalledServerKeepsPaintingAndClosingEndsIt) {
    m_server.InjectFailure("/1/mika_k/lists.json", demo::Failure::NeverAnswer());
    CDlgFindList finder(m_settings, m_ui);
    finder.show();
    Child<QLineEdit>(&finder, "userBox")->setText(QStringLiteral("mika_k"));
    // Clicks the button directly, because the Click helper would wait for the answer this server
    // never gives and fail after 20 seconds.
    Child<QPushButton>(&finder, "getListsButton")->click();
    ASSERT_TRUE(finder.Fetching());
    EXPECT_FALSE(Child<QPushButton>(&finder, "getListsButton")->isEnabled());
    EXPECT_FALSE(Child<QPushButton>(&finder, "okButton")->isEnabled());
    int paints = 0;
    auto* box = Child<QListWidget>(&finder, "listBox");
    struct PaintCounter : QObject {
        int* count;
        // Only counts. Returning false passes the event on, so the viewport still paints as usual.
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint) {
                ++*count;
            }
            return false;
        }
    } counter;
    counter.count = &paints;
    box->viewport()->installEventFilter(&counter);
    // update() merely schedules a paint and processEvents delivers it. Qt may merge paints, so ten
    // rounds have to give at least five rather than an exact number. Had the request blocked the
    // window thread, the click above would not have returned in time to paint at all.
    for (int i = 0; i < 10; ++i) {
        box->viewport()->update();
        QApplication::processEvents();
    }
    EXPECT_GE(paints, 5);
    EXPECT_TRUE(finder.Fetching());
    QElapsedTimer elapsed;
    elapsed.start();
    // Here the helper's wait is wanted: it returns once the cancelled request has ended, so the
    // measured time covers both closing the dialog and stopping the request. Two seconds is far
    // below the helper's own limit of 20.
    Click(&finder, "cancelButton");
    EXPECT_LT(elapsed.elapsed(), 2000);
    EXPECT_FALSE(finder.Fetching());
    EXPECT_EQ(finder.result(), QDialog::Rejected);
    EXPECT_TRUE(m_ui.Texts().isEmpty());
    box->viewport()->removeEventFilter(&counter);
}

TEST_F(ListDialogs, FinderTakesNamedListsOnlyAndEmptiesTheBoxForNone) {
    CDlgFindList finder(m_settings, m_ui);
    Child<QLineEdit>(&finder, "userBox")->setText(QStringLiteral("mika_k"));
    auto* box = Child<QListWidget>(&finder, "listBox");
    m_server.InjectFailure(
        "/1/mika_k/lists.json",
        demo::Failure::Raw(JsonAnswer(R"({"lists":[{"slug":"x"},{"name":"z"},3,{"name":"y"}]})")),
        1);
    Click(&finder, "getListsButton");
    // Of the four elements, the object with only a slug and the bare number 3 are skipped without
    // spoiling the rest, and the two names left are sorted, "y" before "z".
    EXPECT_EQ(Items(box), (QStringList{"y", "z"}));
    // An answer without lists empties the box and says nothing.
    m_server.InjectFailure("/1/mika_k/lists.json",
                           demo::Failure::Raw(JsonAnswer(R"({"error":"gone"})")), 1);
    Click(&finder, "getListsButton");
    // Valid JSON without lists counts as an answer and clears the rows, in contrast to the
    // failures above, which leave them in place.
    EXPECT_EQ(box->count(), 0);
    EXPECT_TRUE(m_ui.Texts().isEmpty());
}

TEST_F(ListDialogs, FinderChoosesWithOkOrADoubleClickButNotWithoutASelection) {
    {
        CDlgFindList finder(m_settings, m_ui);
        finder.show();
        Child<QLineEdit>(&finder, "userBox")->setText(QStringLiteral("mika_k"));
        Click(&finder, "getListsButton");
        Click(&finder, "okButton");  // nothing selected yet
        // A new QDialog already has the result Rejected, so the result alone can't show that OK
        // was ignored. That the window is still visible does.
        EXPECT_TRUE(finder.isVisible());
        EXPECT_NE(finder.result(), QDialog::Accepted);

        // The owner is read when choosing, not when fetching.
        auto* box = Child<QListWidget>(&finder, "listBox");
        box->setCurrentItem(box->findItems("b", Qt::MatchExactly).front());
        Child<QLineEdit>(&finder, "userBox")->setText(QStringLiteral("someone_else"));
        Click(&finder, "okButton");
        EXPECT_EQ(finder.result(), QDialog::Accepted);
        EXPECT_EQ(finder.m_owner, u"someone_else");
        EXPECT_EQ(finder.m_list, u"b");
    }
    {
        CDlgFindList finder(m_settings, m_ui);
        finder.show();
        Child<QLineEdit>(&finder, "userBox")->setText(QStringLiteral("mika_k"));
        Click(&finder, "getListsButton");
        auto* box = Child<QListWidget>(&finder, "listBox");
        QListWidgetItem* c = box->findItems("c", Qt::MatchExactly).front();
        // visualItemRect is given in viewport coordinates, so both clicks have to go to the
        // viewport and not to the list widget around it. The single click comes first, as it does
        // when a user double-clicks, and selects the row.
        const QPoint at = box->visualItemRect(c).center();
        QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(box->viewport(), Qt::LeftButton, {}, at);
        EXPECT_EQ(finder.result(), QDialog::Accepted);
        EXPECT_EQ(finder.m_owner, u"mika_k");
        EXPECT_EQ(finder.m_list, u"c");
    }
    {
        CDlgFindList finder(m_settings, m_ui);
        finder.show();
        Click(&finder, "cancelButton");
        EXPECT_EQ(finder.result(), QDialog::Rejected);
        EXPECT_TRUE(finder.m_owner.empty());
        EXPECT_TRUE(finder.m_list.empty());
    }
}

TEST_F(ListDialogs, SelectionLoadsTheListFileAndPreselectsOnlyASingleEntry) {
    WriteListFile(u"@a/x\r\n@b/y\r\nnot an entry\r\n@c/z\r\n");
    {
        auto dialog = SelectDialog();
        dialog->show();
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("リストを選択"));
        auto* combo = Child<QComboBox>(dialog.get(), "listCombo");
        EXPECT_FALSE(combo->isEditable());
        EXPECT_EQ(Items(combo), (QStringList{"@a/x", "@b/y", "@c/z"}));
        // With three entries nothing is preselected, so the user has to choose; -1 is the combo
        // box's index for no selection. The file has four lines, and the one that isn't an entry
        // is left out without a message.
        EXPECT_EQ(combo->currentIndex(), -1);
        EXPECT_EQ(dialog->m_path, ListFile());
    }
    // A new dialog is needed to see the new content. The single entry has no line end, so this
    // also covers a last line that is left open.
    WriteListFile(u"@a/x");
    {
        auto dialog = SelectDialog();
        dialog->show();
        EXPECT_EQ(Child<QComboBox>(dialog.get(), "listCombo")->currentText(), "@a/x");
    }
}

TEST_F(ListDialogs, SelectionOkSplitsTheEntryAndRefusesEmptyParts) {
    WriteListFile(u"@a/x/y\r\n@/x\r\n@a/\r\n");
    struct Case {
        int index;
        int dialogResult;
        int32_t result;
        std::u16string owner, list;
    };
    // Entry 0 splits at its first slash, giving "a" and "x/y". The other two each have an empty
    // half: OK then closes the dialog as rejected with m_result 2, yet the half that was found is
    // still stored.
    const std::vector<Case> cases = {
        {0, QDialog::Accepted, 0, u"a", u"x/y"},
        {1, QDialog::Rejected, 2, u"", u"x"},
        {2, QDialog::Rejected, 2, u"a", u""},
    };
    for (const Case& c : cases) {
        auto dialog = SelectDialog();
        dialog->show();
        auto* combo = Child<QComboBox>(dialog.get(), "listCombo");
        // OK with nothing selected keeps the dialog open.
        Click(dialog.get(), "okButton");
        EXPECT_TRUE(dialog->isVisible());
        // m_result is 2 before anything is chosen too, so 2 stands for every ending without a
        // usable list, and only an accepted entry turns it into 0.
        EXPECT_EQ(dialog->m_result, 2);
        combo->setCurrentIndex(c.index);
        Click(dialog.get(), "okButton");
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_EQ(dialog->result(), c.dialogResult) << c.index;
        EXPECT_EQ(dialog->m_result, c.result) << c.index;
        EXPECT_EQ(dialog->m_owner, c.owner);
        EXPECT_EQ(dialog->m_list, c.list);
    }
    auto dialog = SelectDialog();
    dialog->show();
    Child<QComboBox>(dialog.get(), "listCombo")->setCurrentIndex(0);
    Click(dialog.get(), "cancelButton");
    EXPECT_EQ(dialog->m_result, 2);
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
}

TEST_F(ListDialogs, AddingThroughTheFinderSavesNewEntriesOnce) {
    auto dialog = SelectDialog();
    dialog->show();
    auto* combo = Child<QComboBox>(dialog.get(), "listCombo");
    auto addThroughFinder = [&](const QString& user, const QString& list) {
        // The handler has to be set up before the click, because addButton runs the finder modally
        // and the click returns only when the finder has closed. The checks after each call can
        // therefore look at the combo box straight away.
        WhenModal<CDlgFindList>([=](CDlgFindList* finder) {
            FetchAndSelect(finder, user, list);
            Click(finder, "okButton");
        });
        Click(dialog.get(), "addButton");
    };

    addThroughFinder("mika_k", "b");  // into an empty box: selected
    EXPECT_EQ(Items(combo), QStringList{"@mika_k/b"});
    EXPECT_EQ(combo->currentIndex(), 0);

    addThroughFinder("kalvex", QStringLiteral("日本の歌"));  // selection stays
    EXPECT_EQ(Items(combo), (QStringList{"@mika_k/b", QStringLiteral("@kalvex/日本の歌")}));
    EXPECT_EQ(combo->currentIndex(), 0);

    addThroughFinder("kalvex", QStringLiteral("日本の歌"));  // known: selected, not saved again
    EXPECT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->currentIndex(), 1);

    WhenModal<CDlgFindList>([](CDlgFindList* finder) { Click(finder, "cancelButton"); });
    Click(dialog.get(), "addButton");
    EXPECT_EQ(combo->count(), 2);

    // The finder was accepted three times but the file holds two entries, in the order they were
    // added. This is where a second save of the known entry would show.
    EXPECT_EQ(lists::ReadListFile(ListFile()),
              (std::vector<std::u16string>{u"@mika_k/b", u"@kalvex/日本の歌"}));
    auto reopened = SelectDialog();
    reopened->show();
    EXPECT_EQ(Items(Child<QComboBox>(reopened.get(), "listCombo")), Items(combo));
    EXPECT_TRUE(m_ui.Texts().isEmpty());
}

TEST_F(ListDialogs, AnEntryThatCannotBeSavedIsKeptForThisRun) {
    std::filesystem::create_directories(ListFile());  // a folder where the file belongs
    auto dialog = SelectDialog();
    dialog->show();
    WhenModal<CDlgFindList>([](CDlgFindList* finder) {
        FetchAndSelect(finder, "mika_k", "a");
        Click(finder, "okButton");
    });
    Click(dialog.get(), "addButton");
    auto* combo = Child<QComboBox>(dialog.get(), "listCombo");
    EXPECT_EQ(Items(combo), QStringList{"@mika_k/a"});
    const QStringList messages = m_ui.Texts();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(QString::fromStdString(ListFile().string())));
    // The box was empty before, so the new entry became the selection and OK can use it directly,
    // although it never reached the disk.
    Click(dialog.get(), "okButton");
    EXPECT_EQ(dialog->m_result, 0);
    EXPECT_EQ(dialog->m_list, u"a");
}

TEST_F(ListDialogs, AListNameWithALineBreakIsNeverWrittenToTheFile) {
    // Another user can give a list such a name; written as it is, it would
    // come back as two lines, the second passing for an entry nobody chose.
    m_server.InjectFailure(
        "/1/mika_k/lists.json",
        demo::Failure::Raw(JsonAnswer(R"({"lists":[{"name":"x\r\n@victim/injected"}]})")));
    auto dialog = SelectDialog();
    dialog->show();
    WhenModal<CDlgFindList>([](CDlgFindList* finder) {
        FetchAndSelect(finder, "mika_k", "x\r\n@victim/injected");
        Click(finder, "okButton");
    });
    Click(dialog.get(), "addButton");
    // The refusal concerns the file alone: the entry stays in the box for this run and one message
    // reports it. Reading the file back gives nothing, not even the first half of the name.
    EXPECT_EQ(Child<QComboBox>(dialog.get(), "listCombo")->count(), 1);
    EXPECT_EQ(m_ui.Texts().size(), 1);
    EXPECT_TRUE(lists::ReadListFile(ListFile()).empty());
}

}  // namespace
