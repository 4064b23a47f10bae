#pragma once
// The lobby's pages: the web page view of "Home", "Forum" and "Rankings", and the news.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <wx/timer.h>

#include "channel/LobbyAbstract.h"
#include "channel/PageFetch.h"

class CRichText;
class wxHtmlLinkEvent;
namespace channel_web {
class PageWindow;
class ShapeGuard;
}

struct HwgcWebApi;

// Shows a web page; "Back" (32774), "Forward" (32775) and 32777 go back, forward and reload. The
// page is the web engine module's view (libhwgcweb.so); without the module, or with
// KORVANE_WEBVIEW=html, the toolkit's HTML window. That one never fetches anything itself: a page
// and then its pictures come from a fetch on a thread (PageLoad), which the view polls, and are
// shown only while they are still what was asked for.
class CWebView : public CLobbyPage {
 public:
  CWebView();
  ~CWebView() override;
  bool CreatePage(wxWindow* parent, CHWGChanDoc* doc) override;
  void Navigate(const std::string& address);
  const std::string& GetAddress() const { return address_; }

  // A page and the pictures fetched for it; what the HTML window may open while it is shown.
  struct Shown {
    std::string address;
    std::string type, body;
    std::map<std::string, std::pair<std::string, std::string>> pictures;  // address: type, bytes
  };
  // How long a page and its pictures may take together.
  static constexpr int kDeadlineMs = 15000;

 private:
  friend class channel_web::PageWindow;
  friend class channel_web::ShapeGuard;
  // Shows the address in the HTML window; a new place in the history when record is set.
  void Go(const std::string& address, bool record);
  void OnPoll(wxTimerEvent&);
  void ShowPage();
  // The page again with the pictures that decoded, once their check is done or the deadline passed.
  void ShowPictures();
  // The window's parser was not given a page, or only its first part, for this reason.
  void Refused(const std::string& why, bool firstPart);
  // The HTML window asks for a picture of the page that it shows: true when it has its bytes.
  bool Picture(const std::string& address);
  void OnLink(wxHtmlLinkEvent& event);
  void OnBack(wxCommandEvent&);
  void OnForward(wxCommandEvent&);
  void OnReload(wxCommandEvent&);
  void OnUpdateBack(wxUpdateUIEvent&);
  void OnUpdateForward(wxUpdateUIEvent&);
  void OnUpdateReload(wxUpdateUIEvent&);

  channel_web::PageWindow* html_ = nullptr;
  wxWindow* engine_ = nullptr;  // the module's view, when there is one
  const HwgcWebApi* api_ = nullptr;
  std::string address_;  // what the lobby asked for last
  // The HTML window's history of http pages and the place in it.
  std::vector<std::string> history_;
  int place_ = -1;
  // The fetch under way (the page, then its pictures) and the deadline of the whole of it.
  std::unique_ptr<channel::PageLoad> load_;
  std::string loading_;
  bool loadingPictures_ = false;
  channel::PageClock::time_point deadline_;
  Shown shown_;
  std::vector<std::string> wanted_;  // pictures the shown page asked for and does not have
  // A fetched picture whose stated size passed, and what its decode on a thread found.
  struct Checked {
    std::string address, type, bytes;
    bool gif = false, bmp = false;
    bool decoded = false, late = false;
  };
  class PictureCheck;
  std::unique_ptr<PictureCheck> check_;
  wxTimer poll_;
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
