#pragma once
// The skinned dialogs: a frame of tiled bitmaps around a black body, owner-drawn buttons and boxes,
// and the installer's five dialogs (options 106, about 132, browser 116, progress 101, newer file 102).
#include <functional>
#include <string>
#include <vector>

#include <wx/control.h>
#include <wx/dialog.h>

#include "platform/wxui/DialogUnits.h"

class wxTextCtrl;

namespace installer {

// A push button (or, with `check`, a push-like check box) painted by the skin. A press captures the
// mouse; a release inside sends the button's command to its parent.
class SkinButton : public wxControl {
 public:
  SkinButton(wxWindow* parent, int id, const wxString& label, const wxPoint& pos, const wxSize& size, bool check = false);
  bool IsChecked() const { return checked_; }
  void SetChecked(bool checked);
  bool IsPressed() const { return pressed_; }
  void Paint(wxDC& dc);
  // The mouse, in the control's own coordinates.
  void Press(const wxPoint& p);
  void Move(const wxPoint& p);
  void Release(const wxPoint& p);

 protected:
  wxSize DoGetBestSize() const override { return GetSize(); }
  bool AcceptsFocus() const override { return true; }

 private:
  bool Inside(const wxPoint& p) const;
  void DrawCaption(wxDC& dc, wxRect r);
  bool check_;
  bool checked_ = false;
  bool pressed_ = false;
  bool held_ = false;
};

// A progress bar on black, 0..100.
class SkinProgress : public wxControl {
 public:
  SkinProgress(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size);
  void SetValue(int percent);
  int GetValue() const { return value_; }

 private:
  int value_ = 0;
};

// The base of every skinned dialog: pop-up without caption or border, centred, laid out in dialog
// units of "MS Sans Serif" 8; controls go through Add*, commands (a painted button, or a script's
// "command") to OnCommand.
class SkinnedDialog : public wxDialog {
 public:
  SkinnedDialog(int dialogId, int widthDu, int heightDu, bool chained = true);
  wxRect Du(int x, int y, int w, int h) const;
  wxWindow* AddStatic(int id, const wxString& text, int x, int y, int w, int h, bool visible = true);
  SkinButton* AddButton(int id, const wxString& label, int x, int y, int w, int h);
  SkinButton* AddCheck(int id, const wxString& label, int x, int y, int w, int h, bool visible);
  wxTextCtrl* AddEdit(int id, int x, int y, int w, int h);
  wxWindow* AddIcon(int id, const wxBitmap& icon, int x, int y, bool visible = true);
  // A command of a control of the dialog; the base ends the dialog with the id.
  virtual void OnCommand(int id);

 protected:
  virtual void PaintBody(wxDC& dc);
  wxui::DialogBase base_;
  bool chained_;

 private:
  void DispatchCommand(wxCommandEvent& event);
  wxPoint dragFrom_;
};

// The options dialog (106). Returns IDOK (Install) or IDCANCEL with the destination and options
// stored in the installer's state. `browse` is the folder browser (title, chosen folder).
class OptionsDialog : public SkinnedDialog {
 public:
  OptionsDialog();
  void OnCommand(int id) override;
  std::function<bool(const std::string& title, std::string* folder)> browse;

 private:
  void PaintBody(wxDC& dc) override;
};

// The destination as the options dialog stores it: at most 259 characters, one trailing separator
// removed ("/" stays "/").
std::string StoredDestination(const std::string& typed);
// The default destination: $HOME/Harwick/HWGC/.
std::string DefaultDestination();
// The About box's text with the four parts of the version.
std::string AboutText(const std::string& ownPath);

class AboutBox : public SkinnedDialog {
 public:
  explicit AboutBox(const std::string& ownPath);
};

// The browser download dialog (116): the web engine is missing.
class BrowserDialog : public SkinnedDialog {
 public:
  BrowserDialog();
  void OnCommand(int id) override;
  // The page that tells how to install the web engine (KORVANE_WEBENGINE_HELP_URL, else ours).
  static std::string HelpPage();
};

class ProgressDialog : public SkinnedDialog {
 public:
  ProgressDialog(const std::string& title, const std::string& text);
  void OnCommand(int id) override;
  void SetValue(int percent);

 private:
  SkinProgress* bar_;
};

class NewerFileDialog : public SkinnedDialog {
 public:
  NewerFileDialog(const std::string& text, const std::string& heading);
};

}  // namespace installer
