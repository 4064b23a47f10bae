#include "channel/WebView.h"

#include <cstdio>

#include <wx/filesys.h>
#include <wx/fs_inet.h>
#include <wx/html/htmlwin.h>
#include <wx/log.h>
#include <wx/sizer.h>

#include "channel/ChatFrame.h"
#include "channel/Resource.h"
#include "platform/wxui/Wxui.h"

wxIMPLEMENT_DYNAMIC_CLASS(CWebView, CLobbyPage);
wxIMPLEMENT_DYNAMIC_CLASS(CNewsView, CLobbyPage);

bool CWebView::CreatePage(wxWindow* parent, CHWGChanDoc* doc) {
  if (!CLobbyPage::CreatePage(parent, doc)) return false;
  // The html window fetches http addresses through the file system's internet handler.
  static const bool handler = [] {
    wxFileSystem::AddHandler(new wxInternetFSHandler);
    return true;
  }();
  (void)handler;
  html_ = new wxHtmlWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxHW_DEFAULT_STYLE);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(html_, 1, wxEXPAND);
  SetSizer(sizer);
  // Each command under its number and under its menu id.
  for (int id : {ID_BACK, MenuId(ID_BACK)}) {
    Bind(wxEVT_MENU, &CWebView::OnBack, this, id);
    Bind(wxEVT_UPDATE_UI, &CWebView::OnUpdateBack, this, id);
  }
  for (int id : {ID_FORWARD, MenuId(ID_FORWARD)}) {
    Bind(wxEVT_MENU, &CWebView::OnForward, this, id);
    Bind(wxEVT_UPDATE_UI, &CWebView::OnUpdateForward, this, id);
  }
  for (int id : {ID_REFRESH_PAGE, MenuId(ID_REFRESH_PAGE)}) {
    Bind(wxEVT_MENU, &CWebView::OnReload, this, id);
    Bind(wxEVT_UPDATE_UI, &CWebView::OnUpdateReload, this, id);
  }
  return true;
}

void CWebView::Navigate(const std::string& address) {
  if (!html_ || address == address_) return;
  address_ = address;
  // A page that cannot be fetched leaves the view empty and says so on stderr, never in a box.
  wxLogNull quiet;
  if (!html_->LoadPage(wxString::FromUTF8(address))) {
    std::fprintf(stderr, "HWGChan: cannot open the page %s\n", address.c_str());
    html_->SetPage("<html><body></body></html>");
  }
  wxui::Note("web page: " + address);
}

void CWebView::OnBack(wxCommandEvent&) {
  wxLogNull quiet;
  if (html_->HistoryBack()) wxui::Note("web page: " + std::string(html_->GetOpenedPage().utf8_str()));
}

void CWebView::OnForward(wxCommandEvent&) {
  wxLogNull quiet;
  if (html_->HistoryForward()) wxui::Note("web page: " + std::string(html_->GetOpenedPage().utf8_str()));
}

void CWebView::OnReload(wxCommandEvent&) {
  const wxString page = html_->GetOpenedPage();
  wxLogNull quiet;
  if (!page.empty()) html_->LoadPage(page);
}

void CWebView::OnUpdateBack(wxUpdateUIEvent& event) { event.Enable(html_->HistoryCanBack()); }
void CWebView::OnUpdateForward(wxUpdateUIEvent& event) { event.Enable(html_->HistoryCanForward()); }
void CWebView::OnUpdateReload(wxUpdateUIEvent& event) { event.Enable(!html_->GetOpenedPage().empty()); }

bool CNewsView::CreatePage(wxWindow* parent, CHWGChanDoc* doc) {
  if (!CLobbyPage::CreatePage(parent, doc)) return false;
  text_ = new CRichText(this, wxID_ANY);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(text_, 1, wxEXPAND);
  SetSizer(sizer);
  return true;
}
