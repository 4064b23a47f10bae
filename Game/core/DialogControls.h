#pragma once
// The controls of one dialog page, kept as the window system keeps them: combo box entries with a
// value per entry and a selection, check and radio states, enabled and shown flags, window texts.
// The page's rules work on this; the sheet hands it to the drawing layer as it is.
#include <string>
#include <vector>

#include "platform/ui/SheetUi.h"

// One control of a dialog template.
struct DialogItem {
  int id;
  pui::ControlKind kind;
  int x, y, w, h;  // dialog units
  const char* text;
  bool visible;
  bool enabled;
  int radioGroup;  // radio buttons of one group exclude each other; 0 for none
};

// The notification codes a page's command handler gets.
enum { BN_CLICKED = 0, CBN_SELCHANGE = 1 };
constexpr int CB_ERR = -1;

class DialogControls {
 public:
  DialogControls(const char* caption, int width, int height, const DialogItem* items, int count);

  // Combo boxes.
  void ResetContent(int id);
  int AddString(int id, const std::string& text, int data);  // the new entry's index
  int GetCount(int id) const;
  int SetCurSel(int id, int index);  // CB_ERR (and no selection) outside the list
  int GetCurSel(int id) const;       // CB_ERR without a selection
  int GetItemData(int id, int index) const;  // CB_ERR outside the list
  std::string GetLBText(int id, int index) const;  // empty outside the list
  // The first entry at or after start+1 whose text begins with the text, without case; CB_ERR.
  int FindString(int id, int start, const std::string& prefix) const;
  const std::vector<std::string>& Items(int id) const;

  // Buttons.
  void CheckDlgButton(int id, bool checked);
  bool IsDlgButtonChecked(int id) const;
  // Checks one button of first..last and clears the others; an id outside the range clears all.
  void CheckRadioButton(int first, int last, int id);

  void EnableWindow(int id, bool enable);
  bool IsWindowEnabled(int id) const;
  bool IsWindowVisible(int id) const;
  void SetWindowText(int id, const std::string& text);
  std::string GetWindowText(int id) const;
  bool Has(int id) const { return Find(id) != nullptr; }

  // What a user's action does to the control itself before the page hears of it: a check box
  // toggles, a radio button checks itself and clears its group, a combo box takes the entry.
  // False when the control is unknown, hidden or disabled (the action is then dropped).
  bool UserClick(int id);
  bool UserSelect(int id, int index);

  pui::Page ToPage() const;

 private:
  struct State {
    pui::Control control;
    std::vector<int> data;
    int radioGroup = 0;
  };
  State* Find(int id);
  const State* Find(int id) const;

  std::string caption_;
  int width_, height_;
  std::vector<State> controls_;
};
