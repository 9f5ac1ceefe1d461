// Command numbers of the menu, the accelerator and the view.
#pragma once

namespace command {
inline constexpr int kSelectList = 32772;  // "リストを選択 (&L)"
inline constexpr int kUpdateNow = 32773;   // "今すぐ更新 (&N)", also F5
inline constexpr int kOAuth = 32774;       // "OAuth 認証 (&A)"
inline constexpr int kChooseFont = 32775;  // card font (no menu item)
inline constexpr int kStop = 32776;        // "停止 (&S)"
inline constexpr int kResume = 32777;      // "再開 (&R)"
inline constexpr int kReload = 32778;      // "読み直し (&R)"
inline constexpr int kFollow = 32779;      // "自動送り (&F)", checkable
inline constexpr int kKeys = 32790;        // "キーボード ショートカット (&K)", also F1 and "?"
inline constexpr int kAbout = 57664;       // "About Kalvex (&A)"
inline constexpr int kExit = 57665;        // "終了 (&X)"

// "サーバーとアカウント… (&S)"
inline constexpr int kServerAndAccount = 32780;
// "このリストを忘れる (&G)": what is kept of the list playing is removed
inline constexpr int kForgetList = 32781;
}  // namespace command
