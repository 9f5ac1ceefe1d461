#include "lists/dlg_select_list.h"

#include "core/lists/list_file.h"
#include "lists/dlg_find_list.h"
#include "platform/app_data.h"
#include "platform/ui_text.h"
#include "ui/ok_cancel_row.h"
#include "ui/ui_services.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

CDlgSelectList::CDlgSelectList(const platform::Settings& settings, UiServices& ui, QWidget* parent)
    : QDialog(parent),
      m_path(platform::AppDataFolder(settings.folders)),
      m_settings(settings),
      m_ui(ui) {
    setWindowTitle(UiText::tr("リストを選択"));

    auto* label = new QLabel(UiText::tr("リスト"), this);
    m_combo = new QComboBox(this);
    m_combo->setObjectName(QStringLiteral("listCombo"));
    m_combo->setEditable(false);
    m_combo->setInsertPolicy(QComboBox::InsertAtBottom);
    auto* add = new QPushButton(UiText::tr("追加"), this);
    add->setObjectName(QStringLiteral("addButton"));
    add->setAutoDefault(false);
    const OkCancelRow row = MakeOkCancelRow(this);

    connect(add, &QPushButton::clicked, this, &CDlgSelectList::OnAdd);
    connect(row.ok, &QPushButton::clicked, this, &CDlgSelectList::OnOK);
    connect(row.cancel, &QPushButton::clicked, this, &CDlgSelectList::reject);

    auto* grid = new QGridLayout(this);
    grid->addWidget(label, 0, 0);
    grid->addWidget(m_combo, 0, 1, 1, 2);
    grid->addWidget(add, 0, 3);
    grid->addWidget(row.box, 1, 1, 1, 2);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(2, 1);
    setMinimumWidth(360);
}

void CDlgSelectList::showEvent(QShowEvent* event) {
    // Show events come each time the dialog is shown. Without the flag a second one would append
    // the file name to m_path again and list every entry twice.
    if (!m_initialised) {
        m_initialised = true;
        OnInitDialog();
    }
    QDialog::showEvent(event);
}

void CDlgSelectList::OnInitDialog() {
    // From here on m_path names a file, so CreateSubfolder must not be called any more: it would
    // try to make a folder below that file name.
    m_path /= lists::kListFileName;
    for (const std::u16string& entry : lists::ReadListFile(m_path)) {
        m_combo->addItem(QString::fromStdU16String(entry));
    }
    // A combo box selects its first item by itself; only a single saved list
    // is chosen in advance.
    m_combo->setCurrentIndex(m_combo->count() == 1 ? 0 : -1);
}

void CDlgSelectList::OnAdd() {
    CDlgFindList finder(m_settings, m_ui, this);
    if (finder.exec() != QDialog::Accepted) {
        return;
    }
    const std::u16string entry = lists::MakeListEntry(finder.m_owner, finder.m_list);
    const QString text = QString::fromStdU16String(entry);
    // The whole entry text is compared, owner included. A match is only selected, and the return
    // keeps it from being written to the file a second time.
    for (int i = 0; i < m_combo->count(); ++i) {
        if (m_combo->itemText(i) == text) {
            m_combo->setCurrentIndex(i);
            return;
        }
    }
    // Read before addItem, after which the count is at least 1. An entry added to a box that
    // already had some leaves the selection as it was, so the user still has to pick it.
    const bool wasEmpty = m_combo->count() == 0;
    m_combo->addItem(text);
    if (wasEmpty) {
        m_combo->setCurrentIndex(0);
    }
    if (!lists::AppendListEntry(m_path, entry)) {
        // The entry stays in the combo box, so it can still be chosen now.
        m_ui.ShowMessage(
            this,
            UiText::tr("リストをファイルに保存できませんでした。今回に限り選べます。\n") +
                QString::fromStdString(m_path.string()),
            {});
    }
}

void CDlgSelectList::OnOK() {
    const int index = m_combo->currentIndex();
    if (index < 0) {
        return;  // nothing chosen yet: the user picks an entry or cancels
    }
    lists::ListEntryParts parts = lists::SplitListEntry(m_combo->itemText(index).toStdU16String());
    m_owner = std::move(parts.owner);
    m_list = std::move(parts.list);
    // m_owner and m_list are already overwritten at this point, so a caller must go by the
    // dialog's result and not by whether they hold text.
    if (m_owner.empty() || m_list.empty()) {
        reject();
        return;
    }
    m_result = 0;
    accept();
}

void CDlgSelectList::reject() {
    // Stored again instead of relying on the initial 2, because an earlier OK on the same object
    // would have left 0.
    m_result = 2;
    QDialog::reject();
}

// m_path keeps the new name even when creation fails, which lets the caller show the folder
// concerned. `name` must be relative: appending an absolute path with /= would replace everything
// before it.
bool CreateSubfolder(CDlgSelectList& dialog, std::u16string_view name) {
    dialog.m_path /= std::filesystem::path(std::u16string(name));
    return platform::CreateFolder(dialog.m_path);
}
