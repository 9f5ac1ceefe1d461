// The keyboard-shortcuts sheet (ヘルプ › キーボード ショートカット, F1, "?" on
// the stage): every key of the stage and the menus with what it does, as
// key_table.h reads them from the bindings. A window beside the main one,
// not modal: it shows no result and waits for no answer, and the user can
// keep it open while trying the keys on the stage. Closed with its button or
// Escape; the frame keeps one and shows it again.
#pragma once

#include "shell/key_table.h"

#include <QDialog>

#include <vector>

class QTableWidget;

class CKeysSheet : public QDialog {
    Q_OBJECT

  public:
    explicit CKeysSheet(QWidget* parent = nullptr);

    // Shows these sections (a title row each, then its keys).
    void ShowTable(const std::vector<KeyTableSection>& sections);
    // What the sheet shows, for inspection: a title row has empty keys.
    std::vector<KeyTableRow> Rows() const;

  private:
    QTableWidget* m_table;
};
