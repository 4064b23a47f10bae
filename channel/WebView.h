#pragma once
// The lobby's pages: the web page view of "Home", "Forum" and "Rankings", and the news.
#include <string>

#include "channel/LobbyAbstract.h"

class CRichText;
class wxHtmlWindow;

struct HwgcWebApi;

// Shows a web page; "Back" (32774), "Forward" (32775) and 32777 go back, forward and reload. The
// page is the web engine module's view (libhwgcweb.so); without the module, or with
// KORVANE_WEBVIEW=html, the toolkit's HTML window, which fetches http addresses itself.
class CWebView : public CLobbyPage {
 public:
  bool CreatePage(wxWindow* parent, CHWGChanDoc* doc) override;
  void Navigate(const std::string& address);
  const std::string& GetAddress() const { return address_; }

 private:
  void OnBack(wxCommandEvent&);
  void OnForward(wxCommandEvent&);
  void OnReload(wxCommandEvent&);
  void OnUpdateBack(wxUpdateUIEvent&);
  void OnUpdateForward(wxUpdateUIEvent&);
  void OnUpdateReload(wxUpdateUIEvent&);

  wxHtmlWindow* html_ = nullptr;
  wxWindow* engine_ = nullptr;  // the module's view, when there is one
  const HwgcWebApi* api_ = nullptr;
  std::string address_;
  wxDECLARE_DYNAMIC_CLASS(CWebView);
};

// The meta server's news in the chat's markup.
class CNewsView : public CLobbyPage {
 public:
  bool CreatePage(wxWindow* parent, CHWGChanDoc* doc) override;
  CRichText* GetText() const { return text_; }

 private:
  CRichText* text_ = nullptr;
  wxDECLARE_DYNAMIC_CLASS(CNewsView);
};
