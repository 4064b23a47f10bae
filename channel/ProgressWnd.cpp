/*
 * Shows a captioned window with one line of text while its owner is disabled, and undoes both in
 * the destructor. The constructor and SetText call Update to paint without waiting for the event
 * loop, which a caller in a slow step may not reach.
 */
#include "channel/ProgressWnd.h"

#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "channel/Resource.h"
#include "channel/Texts.h"

CProgressWnd::CProgressWnd(wxWindow* owner, const std::string& text) : owner_(owner) {
  if (owner_) {
    // Kept so that an owner that was already disabled stays disabled afterwards.
    ownerWasEnabled_ = owner_->IsEnabled();
    owner_->Disable();
  }
  window_ = new wxDialog(owner_, IDD_PROGRESS, wxString::FromUTF8(channel::Text(IDS_PROGRESS)), wxDefaultPosition,
                         wxSize(300, 80), wxCAPTION);
  line_ = new wxStaticText(window_, IDC_PROGRESS_TEXT, wxString::FromUTF8(text), wxDefaultPosition, wxDefaultSize,
                           wxALIGN_CENTRE_HORIZONTAL | wxST_NO_AUTORESIZE);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->AddStretchSpacer();
  sizer->Add(line_, 0, wxEXPAND | wxLEFT | wxRIGHT, 12);
  sizer->AddStretchSpacer();
  window_->SetSizer(sizer);
  window_->CentreOnScreen();
  window_->Show();
  window_->Update();
}

CProgressWnd::~CProgressWnd() {
  // This also destroys line_, a child of the dialog.
  if (window_) window_->Destroy();
  if (owner_ && ownerWasEnabled_) owner_->Enable();
}

void CProgressWnd::SetText(const std::string& text) {
  line_->SetLabel(wxString::FromUTF8(text));
  window_->Layout();
  window_->Update();
}
