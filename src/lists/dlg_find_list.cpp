#include "lists/dlg_find_list.h"

#include "core/text/utf8.h"
#include "platform/ui_text.h"
#include "ui/ok_cancel_row.h"
#include "ui/ui_services.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

CDlgFindList::CDlgFindList(const platform::Settings& settings, UiServices& ui, QWidget* parent)
    : QDialog(parent), m_settings(settings), m_ui(ui) {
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
    const OkCancelRow row = MakeOkCancelRow(this);
    m_okButton = row.ok;
    m_getListsButton->setAutoDefault(false);

    connect(m_getListsButton, &QPushButton::clicked, this, &CDlgFindList::OnGetLists);
    connect(m_listBox, &QListWidget::itemDoubleClicked, this, &CDlgFindList::OnChoose);
    connect(row.ok, &QPushButton::clicked, this, &CDlgFindList::OnChoose);
    connect(row.cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* grid = new QGridLayout(this);
    grid->addWidget(userLabel, 0, 0);
    grid->addWidget(m_userBox, 0, 1, 1, 2);
    grid->addWidget(m_getListsButton, 1, 1);
    grid->addWidget(listLabel, 2, 0, Qt::AlignTop);
    grid->addWidget(m_listBox, 2, 1, 1, 2);
    grid->addWidget(row.box, 3, 1, 1, 2);
}

void CDlgFindList::OnGetLists() {
    const QString user = m_userBox->text();
    // The fetch button is disabled during a request, but this method is public and can be called
    // directly, so a running fetch is checked here too.
    if (user.isEmpty() || m_fetch.Running()) {
        return;
    }
    // The name goes out as UTF-8 with every byte that could change the
    // request escaped, so a full-width name is never folded onto another.
    const std::string userUtf8 = Utf16ToUtf8(user.toStdU16String());
    // Copied into locals that the lambda captures by value, so the worker thread reads neither
    // m_settings nor a widget.
    const std::string apiHost = m_settings.apiHost;
    const net::ExchangeLimits settingsLimits = platform::ExchangeLimitsFor(m_settings);
    HoldButtons(true);
    m_fetch.Start<lists::UserListsReply>(
        [apiHost, userUtf8, settingsLimits](const platform::TaskControl& control) {
            // The captured limits are const inside the lambda, hence the copy. The stop flag
            // belongs to the task and can be attached only once it runs; through it a stop reaches
            // the exchange.
            net::ExchangeLimits limits = settingsLimits;
            limits.stop = &control.stop;
            return lists::FetchUserLists(apiHost, userUtf8, limits);
        },
        [this](lists::UserListsReply reply) { OnListsArrived(std::move(reply)); });
}

void CDlgFindList::OnListsArrived(lists::UserListsReply reply) {
    // Comes first so that the buttons work again after every outcome, including those for which
    // ShowLists returns without showing anything.
    HoldButtons(false);
    ShowLists(reply, m_listBox, m_ui, this);
}

// Cancel is not held, so the user can end the dialog while a request runs.
void CDlgFindList::HoldButtons(bool held) {
    m_getListsButton->setEnabled(!held);
    m_okButton->setEnabled(!held);
}

void CDlgFindList::done(int result) {
    // The reply handler holds `this` and may open a message box over the dialog, so the task is
    // stopped before the dialog ends. The buttons are released here as well, without waiting for a
    // reply, so the same dialog object can be shown again with them enabled.
    m_fetch.Stop();
    HoldButtons(false);
    QDialog::done(result);
}

void CDlgFindList::ShowLists(const lists::UserListsReply& reply, QListWidget* listBox,
                             UiServices& ui, QWidget* parent) {
    switch (reply.outcome) {
        case lists::UserListsOutcome::kNoConnection:
        case lists::UserListsOutcome::kStopped:
            return;
        case lists::UserListsOutcome::kTransferError:
            ui.ShowMessage(parent, UiText::tr("通信エラー"), {});
            return;
        case lists::UserListsOutcome::kBadStatus:
            ui.ShowMessage(parent,
                           QString::fromUtf8(reply.statusLine.data(),
                                             static_cast<qsizetype>(reply.statusLine.size())),
                           {});
            return;
        case lists::UserListsOutcome::kBusy:
            ui.ShowMessage(parent, UiText::tr("Busy?"), {});
            return;
        case lists::UserListsOutcome::kOk:
            break;
    }
    // Reached only with kOk: after any other outcome the names of an earlier fetch stay in the box
    // and can still be chosen.
    listBox->clear();
    if (reply.names.empty()) {
        return;  // a user without lists: the box stays empty, its enabled state unchanged
    }
    listBox->setEnabled(true);
    for (const std::u16string& name : reply.names) {
        listBox->addItem(QString::fromStdU16String(name));
    }
}

void CDlgFindList::OnChoose() {
    const QList<QListWidgetItem*> selected = m_listBox->selectedItems();
    if (selected.isEmpty()) {
        return;
    }
    // The box sorts its items, so a row number does not match the position in reply.names; the
    // name is taken from the item's text.
    m_list = selected.front()->text().toStdU16String();
    m_owner = m_userBox->text().toStdU16String();
    accept();
}
