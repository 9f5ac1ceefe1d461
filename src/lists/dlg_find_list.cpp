#include "lists/dlg_find_list.h"

#include "core/lists/list_answers.h"
#include "core/lists/list_requests.h"
#include "core/text/utf8.h"
#include "platform/message_box.h"
#include "platform/ui_text.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

CDlgFindList::CDlgFindList(const platform::Settings& settings, QWidget* parent)
    : QDialog(parent), m_settings(settings) {
    setWindowTitle(UiText::tr("リストを追加"));

    auto* userLabel = new QLabel(UiText::tr("ユーザー"), this);
    m_userBox = new QLineEdit(this);
    m_userBox->setObjectName(QStringLiteral("userBox"));
    m_getListsButton = new QPushButton(UiText::tr("リストを取得"), this);
    m_getListsButton->setObjectName(QStringLiteral("getListsButton"));
    auto* listLabel = new QLabel(UiText::tr("リスト"), this);
    m_listBox = new QListWidget(this);
    m_listBox->setObjectName(QStringLiteral("listBox"));
    m_listBox->setSortingEnabled(true);
    m_listBox->setSelectionMode(QAbstractItemView::SingleSelection);
    m_listBox->setEnabled(false);
    auto* ok = new QPushButton(UiText::tr("OK"), this);
    ok->setObjectName(QStringLiteral("okButton"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(UiText::tr("キャンセル"), this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setAutoDefault(false);
    m_getListsButton->setAutoDefault(false);

    connect(m_getListsButton, &QPushButton::clicked, this, &CDlgFindList::OnGetLists);
    connect(m_listBox, &QListWidget::itemDoubleClicked, this, &CDlgFindList::OnChoose);
    connect(ok, &QPushButton::clicked, this, &CDlgFindList::OnChoose);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* grid = new QGridLayout(this);
    grid->addWidget(userLabel, 0, 0);
    grid->addWidget(m_userBox, 0, 1, 1, 2);
    grid->addWidget(m_getListsButton, 1, 1);
    grid->addWidget(listLabel, 2, 0, Qt::AlignTop);
    grid->addWidget(m_listBox, 2, 1, 1, 2);
    grid->addWidget(ok, 3, 1);
    grid->addWidget(cancel, 3, 2);
}

void CDlgFindList::OnGetLists() {
    const QString user = m_userBox->text();
    if (user.isEmpty()) {
        return;
    }
    // The name goes out as UTF-8 with every byte that could change the
    // request escaped, so a full-width name is never folded onto another.
    const std::string request =
        lists::UserListsRequest(m_settings.apiHost, Utf16ToUtf8(user.toStdU16String()));
    bool connectFailed = false;
    const net::Answer answer =
        net::Exchange(m_settings.apiHost, request, 4096, 4096, {}, &connectFailed);
    if (connectFailed) {
        return;
    }
    ShowLists(answer, m_listBox);
}

void CDlgFindList::ShowLists(const net::Answer& answer, QListWidget* listBox) {
    const lists::CheckedAnswer checked = lists::CheckListAnswer(answer, true);
    switch (checked.verdict) {
        case lists::AnswerVerdict::kReceiveFailed:
        case lists::AnswerVerdict::kIncomplete:
            platform::ShowMessageBox(UiText::tr("通信エラー"));
            return;
        case lists::AnswerVerdict::kBadStatus:
            platform::ShowMessageBox(
                QString::fromUtf8(checked.statusLine.data(), qsizetype(checked.statusLine.size())));
            return;
        case lists::AnswerVerdict::kHtml:
        case lists::AnswerVerdict::kEmpty:
            platform::ShowMessageBox(UiText::tr("Busy?"));
            return;
        case lists::AnswerVerdict::kOk:
            break;
    }
    listBox->clear();
    const std::vector<std::u16string> names = lists::ListNamesOfAnswer(checked.body);
    if (names.empty()) {
        return;  // a user without lists: the box stays empty, its enabled state unchanged
    }
    listBox->setEnabled(true);
    for (const std::u16string& name : names) {
        listBox->addItem(QString::fromStdU16String(name));
    }
}

void CDlgFindList::OnChoose() {
    const QList<QListWidgetItem*> selected = m_listBox->selectedItems();
    if (selected.isEmpty()) {
        return;
    }
    m_list = selected.front()->text().toStdU16String();
    m_owner = m_userBox->text().toStdU16String();
    accept();
}
