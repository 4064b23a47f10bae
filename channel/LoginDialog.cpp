/*
 * Builds the login dialog from what LoadLogin remembers, hands the entered values back through
 * StoreLogin, and keeps them for the getters. The constructor fills and lays out the fields first
 * and binds the handlers last. The focus and click handlers share clickSelects_, which names the
 * field whose next click may select its text. OnLogin and OnNewLogin each end the modal loop with
 * a code of their own, by which the caller tells them apart.
 */
#include "channel/LoginDialog.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "channel/LoginStore.h"
#include "channel/Resource.h"
#include "channel/Texts.h"

namespace {
wxString T(int id) { return wxString::FromUTF8(channel::Text(id)); }
}  // namespace

CLoginDialog::CLoginDialog(wxWindow* parent) : wxDialog(parent, IDD_LOGIN, T(IDS_LOGIN_TITLE)) {
  const channel::LoginMemory memory = channel::LoadLogin();
  userIds_ = new wxComboBox(this, IDC_USER_ID, wxString::FromUTF8(memory.previousUID), wxDefaultPosition, wxSize(200, -1), 0,
                            nullptr, wxCB_DROPDOWN);
  for (const std::string& id : memory.userIds) userIds_->Append(wxString::FromUTF8(id));
  userIds_->SetValue(wxString::FromUTF8(memory.previousUID));
  password_field_ = new wxTextCtrl(this, IDC_PASSWORD, wxString(), wxDefaultPosition, wxSize(200, -1), wxTE_PASSWORD);
  rememberBox_ = new wxCheckBox(this, IDC_REMEMBER_PW, T(IDS_LOGIN_REMEMBER));
  // A stored password that did not open arrives here empty, so the box is then ticked beside an
  // empty field.
  if (memory.rememberPW) {
    password_field_->SetValue(wxString::FromUTF8(memory.password));
    rememberBox_->SetValue(true);
  }
  auto* grid = new wxFlexGridSizer(2, 6, 8);
  grid->Add(new wxStaticText(this, wxID_ANY, T(IDS_LOGIN_USER)), 0, wxALIGN_CENTRE_VERTICAL);
  grid->Add(userIds_, 1, wxEXPAND);
  grid->Add(new wxStaticText(this, wxID_ANY, T(IDS_LOGIN_PASSWORD)), 0, wxALIGN_CENTRE_VERTICAL);
  grid->Add(password_field_, 1, wxEXPAND);
  grid->AddSpacer(0);
  grid->Add(rememberBox_);
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  auto* login = new wxButton(this, wxID_OK, T(IDS_LOGIN_OK));
  login->SetDefault();
  buttons->Add(login, 0, wxRIGHT, 6);
  buttons->Add(new wxButton(this, IDC_NEW_LOGIN, T(IDS_LOGIN_NEW)), 0, wxRIGHT, 6);
  buttons->Add(new wxButton(this, wxID_CANCEL, T(IDS_CANCEL)));
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(grid, 1, wxEXPAND | wxALL, 10);
  top->Add(buttons, 0, wxALIGN_RIGHT | wxLEFT | wxRIGHT | wxBOTTOM, 10);
  SetSizerAndFit(top);
  CentreOnScreen();
  // A remembered name or password is replaced by what is typed, not added to: a field that takes
  // the focus selects its text, and so does the first click into it (the dialog opens with the
  // focus in the name, and a click places the caret after the focus came).
  for (wxWindow* field : {static_cast<wxWindow*>(userIds_), static_cast<wxWindow*>(password_field_)}) {
    field->Bind(wxEVT_SET_FOCUS, &CLoginDialog::OnFieldFocus, this);
    field->Bind(wxEVT_LEFT_UP, &CLoginDialog::OnFieldClick, this);
  }
  clickSelects_ = userIds_;
  Bind(wxEVT_BUTTON, &CLoginDialog::OnLogin, this, wxID_OK);
  Bind(wxEVT_BUTTON, &CLoginDialog::OnNewLogin, this, IDC_NEW_LOGIN);
}

void CLoginDialog::OnLogin(wxCommandEvent&) {
  // The entries are copied out of the controls here, so the getters give the typed values only
  // after the dialog ended with wxID_OK.
  userId_ = std::string(userIds_->GetValue().utf8_str());
  password_ = std::string(password_field_->GetValue().utf8_str());
  remember_ = rememberBox_->GetValue();
  std::vector<std::string> ids;
  for (unsigned i = 0; i < userIds_->GetCount(); ++i) ids.push_back(std::string(userIds_->GetString(i).utf8_str()));
  channel::StoreLogin(ids, userId_, remember_, password_);
  EndModal(wxID_OK);
}

void CLoginDialog::OnNewLogin(wxCommandEvent&) { EndModal(kNewLogin); }

// Turns the event's object into the text interface of one of the two fields; other objects, and
// null, give null.
wxTextEntry* CLoginDialog::Field(wxObject* object) const {
  if (object == userIds_) return userIds_;
  if (object == password_field_) return password_field_;
  return nullptr;
}

void CLoginDialog::OnFieldFocus(wxFocusEvent& event) {
  event.Skip();
  wxObject* field = event.GetEventObject();
  clickSelects_ = field;
  // The selection waits until the current event is handled, since the toolkit's own focus handling
  // may still move the caret. By then the focus may have gone elsewhere, hence the second check.
  CallAfter([this, field] {
    if (wxTextEntry* entry = Field(field); entry && FindFocus() == field) entry->SelectAll();
  });
}

void CLoginDialog::OnFieldClick(wxMouseEvent& event) {
  event.Skip();
  wxObject* field = event.GetEventObject();
  if (field != clickSelects_) return;
  // Cleared before selecting, so a second click in the same field places the caret as usual.
  clickSelects_ = nullptr;
  long from = 0, to = 0;
  // A range that the click dragged out stays.
  if (wxTextEntry* entry = Field(field)) {
    entry->GetSelection(&from, &to);
    if (from == to) entry->SelectAll();
  }
}
