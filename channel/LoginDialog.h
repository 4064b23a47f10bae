#pragma once
// The login dialog ("HWGC Login"): user id from the ids typed before, password, "Remember Password".
// OK stores them in the profile (LoginStore.h); "&New Login" ends it with kNewLogin.
#include <string>

#include <wx/dialog.h>

class wxCheckBox;
class wxComboBox;
class wxTextCtrl;
class wxTextEntry;

class CLoginDialog : public wxDialog {
 public:
  static constexpr int kNewLogin = -2;
  explicit CLoginDialog(wxWindow* parent);
  const std::string& GetUserId() const { return userId_; }
  const std::string& GetPassword() const { return password_; }
  bool GetRemember() const { return remember_; }

 private:
  void OnLogin(wxCommandEvent&);
  void OnNewLogin(wxCommandEvent&);
  void OnFieldFocus(wxFocusEvent&);
  void OnFieldClick(wxMouseEvent&);
  wxTextEntry* Field(wxObject* object) const;

  wxComboBox* userIds_ = nullptr;
  wxTextCtrl* password_field_ = nullptr;
  wxCheckBox* rememberBox_ = nullptr;
  std::string userId_, password_;
  bool remember_ = false;
  wxObject* clickSelects_ = nullptr;  // the field whose next click selects its text
};
