/*
 * Builds a dialog around a read-only, two-column table and fills it from the sections handed in.
 * The constructor makes an empty table with its close button; ShowTable then replaces the whole
 * content on each call, and Rows reads it back from the cells. Both rely on one convention: a
 * title row has an item in column 0 only.
 */
#include "shell/keys_sheet.h"

#include "platform/ui_text.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The flags leave out Qt::ItemIsEditable. The caller owns the item until setItem hands it to the
// table.
QTableWidgetItem* ReadOnlyItem(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

}  // namespace

CKeysSheet::CKeysSheet(QWidget* parent) : QDialog(parent) {
    setWindowTitle(UiText::tr("キーボード ショートカット"));
    setModal(false);
    m_table = new QTableWidget(0, 2, this);
    m_table->setObjectName(QStringLiteral("keysTable"));
    m_table->setAccessibleName(UiText::tr("キーボード ショートカット"));
    m_table->setHorizontalHeaderLabels({UiText::tr("キー"), UiText::tr("動作")});
    m_table->verticalHeader()->setVisible(false);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setShowGrid(false);
    m_table->setWordWrap(false);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* close = buttons->addButton(UiText::tr("閉じる"), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("closeButton"));
    // reject() hides the dialog without deleting it, so the same object can be filled and shown
    // again.
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_table);
    layout->addWidget(buttons);
}

void CKeysSheet::ShowTable(const std::vector<KeyTableSection>& sections) {
    m_table->clearSpans();
    // Dropping the old rows makes a repeated call replace the content, not append to it.
    m_table->setRowCount(0);
    for (const KeyTableSection& section : sections) {
        const int titleRow = m_table->rowCount();
        m_table->insertRow(titleRow);
        QTableWidgetItem* title = ReadOnlyItem(section.title);
        QFont bold = title->font();
        bold.setBold(true);
        title->setFont(bold);
        m_table->setItem(titleRow, 0, title);
        // The title covers both columns, and column 1 gets no item. A section of three keys
        // starting at row 0 fills rows 0 to 3, so the next title lands on row 4.
        m_table->setSpan(titleRow, 0, 1, 2);
        for (const KeyTableRow& row : section.rows) {
            const int at = m_table->rowCount();
            m_table->insertRow(at);
            m_table->setItem(at, 0, ReadOnlyItem(row.keys));
            m_table->setItem(at, 1, ReadOnlyItem(row.does));
        }
    }
    // Sizes are settled before the header lengths are read below.
    m_table->resizeColumnsToContents();
    m_table->resizeRowsToContents();
    m_table->horizontalHeader()->setStretchLastSection(true);
    // Wide enough for both columns, tall enough for every row up to most of a screen.
    const int width = m_table->horizontalHeader()->length() + m_table->frameWidth() * 2 + 24;
    const int height = m_table->verticalHeader()->length() +
                       m_table->horizontalHeader()->height() + m_table->frameWidth() * 2 + 4;
    m_table->setMinimumWidth(std::min(width, 900));
    // A content height of 300 is kept as the minimum; 1200 is capped at 640 and the table scrolls.
    m_table->setMinimumHeight(std::min(height, 640));
    adjustSize();
}

std::vector<KeyTableRow> CKeysSheet::Rows() const {
    std::vector<KeyTableRow> rows;
    for (int row = 0; row < m_table->rowCount(); ++row) {
        const QTableWidgetItem* does = m_table->item(row, 1);
        // No item in column 1 means a title, returned in `does` with empty keys. Column 0 needs no
        // check because ShowTable fills it in every row.
        if (does == nullptr) {
            rows.push_back({{}, m_table->item(row, 0)->text()});
        } else {
            rows.push_back({m_table->item(row, 0)->text(), does->text()});
        }
    }
    return rows;
}
