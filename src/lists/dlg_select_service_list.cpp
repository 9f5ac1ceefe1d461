/*
 * Lets the user pick one of the account's lists from a combo box that is filled only after the
 * dialog has appeared. The constructor builds the controls with the box and OK disabled, the first
 * show starts the fetch, and the reply either fills the box or leaves it disabled with a
 * placeholder that says why. From then on the box's current index decides whether OK is enabled
 * and what it stores. accept() and reject() both end in done(), which stops the fetch, so a late
 * reply does not reach a closed dialog.
 */
#include "lists/dlg_select_service_list.h"

#include "lists/last_list_store.h"
#include "platform/ui_text.h"
#include "ui/ok_cancel_row.h"
#include "ui/ui_services.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

CDlgSelectServiceList::CDlgSelectServiceList(const platform::Settings& settings, std::string token,
                                             UiServices& ui, QWidget* parent)
    : QDialog(parent), m_settings(settings), m_token(std::move(token)), m_ui(ui) {
    setWindowTitle(UiText::tr("リストを選択"));

    auto* label = new QLabel(UiText::tr("リスト"), this);
    m_combo = new QComboBox(this);
    m_combo->setObjectName(QStringLiteral("listCombo"));
    m_combo->setEditable(false);
    m_combo->setEnabled(false);
    // QComboBox shows its placeholder whenever nothing is selected, so it
    // says where the fetch stands and is replaced when the lists arrive.
    m_combo->setPlaceholderText(UiText::tr("リストを読み込み中…"));
    label->setBuddy(m_combo);
    m_noListsHint = new QLabel(UiText::tr("このアカウントにはリストがありません。"
                                          "リストはサーバーのウェブ画面で作れます。"),
                               this);
    m_noListsHint->setObjectName(QStringLiteral("noListsHint"));
    m_noListsHint->setWordWrap(true);
    m_noListsHint->setVisible(false);
    const OkCancelRow row = MakeOkCancelRow(this);
    m_okButton = row.ok;
    m_okButton->setEnabled(false);

    connect(row.ok, &QPushButton::clicked, this, &CDlgSelectServiceList::OnOK);
    connect(row.cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Index changes made by code arrive here as well as the user's, so clearing the box also
    // updates OK.
    connect(m_combo, &QComboBox::currentIndexChanged, this,
            &CDlgSelectServiceList::UpdateOkButton);

    auto* grid = new QGridLayout(this);
    grid->addWidget(label, 0, 0);
    grid->addWidget(m_combo, 0, 1, 1, 2);
    grid->addWidget(m_noListsHint, 1, 1, 1, 2);
    grid->addWidget(row.box, 2, 1, 1, 2);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(2, 1);
    setMinimumWidth(360);
}

void CDlgSelectServiceList::showEvent(QShowEvent* event) {
    // A dialog can receive several show events, for example after being hidden. The flag is never
    // reset, so a second show neither fetches again nor empties a box already filled, even when
    // the first fetch failed.
    if (!m_fetchStarted) {
        m_fetchStarted = true;
        m_fetch.Start(m_settings, m_token, [this](service::ServiceListsReply reply) {
            OnListsArrived(std::move(reply));
        });
    }
    QDialog::showEvent(event);
}

void CDlgSelectServiceList::OnListsArrived(service::ServiceListsReply reply) {
    m_combo->clear();
    if (reply.outcome != lists::UserListsOutcome::kOk) {
        m_combo->setPlaceholderText(UiText::tr("リストを読み込めませんでした"));
        const QString text = ListsFailureText(reply);
        // The text is empty for a stopped fetch, which gets no message box.
        if (!text.isEmpty()) {
            m_ui.ShowMessage(this, text, {});
        }
        // Called directly because the index may have been -1 all along, and then no change signal
        // is sent.
        UpdateOkButton();
        return;
    }
    if (reply.lists.empty()) {
        m_combo->setPlaceholderText(UiText::tr("リストがありません"));
        m_noListsHint->setVisible(true);
        UpdateOkButton();
        return;
    }
    m_combo->setPlaceholderText(UiText::tr("リストを選んでください"));
    for (const service::ServiceList& list : reply.lists) {
        // The id travels as item data because titles need not be unique; OnOK and the preselection
        // both work with it.
        m_combo->addItem(QString::fromStdU16String(list.title), QString::fromStdString(list.id));
    }
    m_combo->setEnabled(true);
    // The list chosen last on this instance; without one, as the version-1
    // dialog does, only a single list is chosen in advance.
    int selected = m_combo->count() == 1 ? 0 : -1;
    // A remembered id wins only if it is still among the items. With three lists and the
    // remembered one at index 2, 2 is selected; if it has since gone, findData gives -1 and the
    // default stays, here -1 because there are three lists.
    if (const std::optional<std::string> last = ReadLastList(m_settings)) {
        const int found = m_combo->findData(QString::fromStdString(*last));
        if (found >= 0) {
            selected = found;
        }
    }
    // Set even when it is -1, so the selection does not depend on the index that adding items left
    // behind.
    m_combo->setCurrentIndex(selected);
    UpdateOkButton();
    m_combo->setFocus();
}

void CDlgSelectServiceList::UpdateOkButton() {
    m_okButton->setEnabled(m_combo->currentIndex() >= 0);
}

void CDlgSelectServiceList::OnOK() {
    const int index = m_combo->currentIndex();
    if (index < 0) {
        return;  // nothing chosen yet: the user picks a list or cancels
    }
    // m_chosen is filled before accept(), so it is complete when the caller sees the dialog end
    // with OK.
    m_chosen.id = m_combo->itemData(index).toString().toStdString();
    m_chosen.title = m_combo->itemText(index).toStdU16String();
    // Not remembering it only means the next dialog preselects nothing.
    RememberLastList(m_settings, m_chosen.id, m_combo->itemText(index).toStdString());
    accept();
}

void CDlgSelectServiceList::done(int result) {
    // The fetch is stopped before the base class hides the dialog and reports its end, so code
    // reacting to that end finds no fetch that could still call back.
    m_fetch.Stop();
    QDialog::done(result);
}
