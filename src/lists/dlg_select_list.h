// The list selection dialog ("リストを選択"): the user picks one of the lists
// saved in the list file, or adds one through the list finder ("追加").
//
// Lifecycle of m_path: the settings' data folder after construction; the
// caller appends the data folders (CreateSubfolder); the first show appends
// "Lists.TL", after which m_path is the list file.
#pragma once

#include "platform/settings.h"

#include <QDialog>

#include <cstdint>
#include <filesystem>
#include <string>

class QComboBox;
class QShowEvent;
class UiServices;

class CDlgSelectList : public QDialog {
    Q_OBJECT

  public:
    // `ui` shows the boxes (and must outlive the dialog).
    CDlgSelectList(const platform::Settings& settings, UiServices& ui, QWidget* parent = nullptr);

    std::filesystem::path m_path;
    std::u16string m_owner;  // the chosen entry's owner part, set by OK
    std::u16string m_list;   // the chosen entry's list part, set by OK
    int32_t m_result = 2;    // 0 when OK chose a list, 2 otherwise
    QComboBox* m_combo;      // control 3001: not editable, not sorted

    // Runs once, when the dialog is first shown: loads the list file into the
    // combo box and selects the entry when there is exactly one.
    void OnInitDialog();

    // "追加": runs the finder; a new entry is added to the combo box and
    // appended to the list file, an existing one is selected.
    void OnAdd();

    // OK: without a selection the dialog stays open. Otherwise the selected
    // entry is split into m_owner and m_list; when both are non-empty the
    // dialog ends with OK (m_result 0), otherwise as Cancel (m_result 2).
    void OnOK();

    // Cancel, Escape or closing the window: m_result 2.
    void reject() override;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    platform::Settings m_settings;
    UiServices& m_ui;
    bool m_initialised = false;
};

// Appends `name` to the dialog's m_path and creates that folder (mode 0700).
// True when it was created or already existed.
bool CreateSubfolder(CDlgSelectList& dialog, std::u16string_view name);
