#include "channel/WebView.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <memory>

#include <wx/filesys.h>
#include <wx/html/htmlwin.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/protocol/protocol.h>
#include <wx/sizer.h>
#include <wx/url.h>

#include "channel/ChatFrame.h"
#include "channel/Resource.h"
#include "channel/WebModule.h"
#include "platform/process/Process.h"
#include "platform/wxui/Wxui.h"

wxIMPLEMENT_DYNAMIC_CLASS(CWebView, CLobbyPage);

namespace {
// The web engine module beside the program, loaded once; null without it or when it is not wanted.
const HwgcWebApi* WebEngine() {
  static const HwgcWebApi* api = [] () -> const HwgcWebApi* {
    if (const char* want = std::getenv("KORVANE_WEBVIEW"); want && std::strcmp(want, "html") == 0) return nullptr;
    const std::string path = pproc::ExecutableDir() + "/" + kHwgcWebModule;
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
      std::fprintf(stderr, "HWGChan: no web engine (%s); pages in the HTML window\n", dlerror());
      return nullptr;
    }
    auto entry = reinterpret_cast<HwgcWebApiFn>(dlsym(module, kHwgcWebEntry));
    const HwgcWebApi* table = entry ? entry() : nullptr;
    return table && table->version == kHwgcWebApiVersion ? table : nullptr;  // the module stays for the run
  }();
  return api;
}

// The html window's http pages and pictures, fetched with a blocking socket. The toolkit's own
// internet handler waits for the server with the event loop running, so that a click that came
// meanwhile (a channel switch, which destroys the lobby's pages) ran inside the fetch, and the fetch
// went on in a window that was gone.
class PageFetchHandler : public wxFileSystemHandler {
 public:
  static constexpr int kTimeoutSeconds = 15;
  static constexpr size_t kMaxBytes = 8u << 20;  // far above any page of the channel

  bool CanOpen(const wxString& location) override { return GetProtocol(location) == "http"; }

  wxFSFile* OpenFile(wxFileSystem&, const wxString& location) override {
    wxString where = location.BeforeLast('#');
    if (where.empty()) where = location;
    wxURL url(where);
    if (url.GetError() != wxURL_NOERR) return nullptr;
    url.GetProtocol().SetFlags(wxSOCKET_BLOCK);
    url.GetProtocol().SetTimeout(kTimeoutSeconds);
    std::unique_ptr<wxInputStream> in(url.GetInputStream());
    if (!in) return nullptr;
    wxMemoryOutputStream body;
    char block[16384];
    while (!in->Eof()) {
      const size_t n = in->Read(block, sizeof block).LastRead();
      if (n == 0) break;
      if (body.GetSize() + n > kMaxBytes) {
        std::fprintf(stderr, "HWGChan: the page %s is larger than %zu bytes\n", std::string(where.utf8_str()).c_str(), kMaxBytes);
        return nullptr;
      }
      body.Write(block, n);
    }
    wxString type = url.GetProtocol().GetContentType().BeforeFirst(';');
    type.Trim();
    return new wxFSFile(new wxMemoryInputStream(body), where, type, GetAnchor(location), wxDateTime::Now());
  }
};

}  // namespace
wxIMPLEMENT_DYNAMIC_CLASS(CNewsView, CLobbyPage);

bool CWebView::CreatePage(wxWindow* parent, CHWGChanDoc* doc) {
  if (!CLobbyPage::CreatePage(parent, doc)) return false;
  // The html window fetches http addresses through the file system's handler.
  static const bool handler = [] {
    wxFileSystem::AddHandler(new PageFetchHandler);
    return true;
  }();
  (void)handler;
  api_ = WebEngine();
  engine_ = api_ ? api_->create(this) : nullptr;
  if (!engine_) html_ = new wxHtmlWindow(this, IDC_WEB_PAGE, wxDefaultPosition, wxDefaultSize, wxHW_DEFAULT_STYLE);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(engine_ ? engine_ : static_cast<wxWindow*>(html_), 1, wxEXPAND);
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
  if ((!html_ && !engine_) || address == address_) return;
  address_ = address;
  if (engine_) {
    api_->navigate(engine_, address.c_str());
  } else {
    // A page that cannot be fetched leaves the view empty and says so on stderr, never in a box.
    wxLogNull quiet;
    if (!html_->LoadPage(wxString::FromUTF8(address))) {
      std::fprintf(stderr, "HWGChan: cannot open the page %s\n", address.c_str());
      html_->SetPage("<html><body></body></html>");
    }
  }
  wxui::Note("web page: " + address);
}

void CWebView::OnBack(wxCommandEvent&) {
  wxLogNull quiet;
  if (engine_) {
    api_->back(engine_);
    wxui::Note("web page: back");
  } else if (html_->HistoryBack()) {
    wxui::Note("web page: " + std::string(html_->GetOpenedPage().utf8_str()));
  }
}

void CWebView::OnForward(wxCommandEvent&) {
  wxLogNull quiet;
  if (engine_) {
    api_->forward(engine_);
    wxui::Note("web page: forward");
  } else if (html_->HistoryForward()) {
    wxui::Note("web page: " + std::string(html_->GetOpenedPage().utf8_str()));
  }
}

void CWebView::OnReload(wxCommandEvent&) {
  wxLogNull quiet;
  if (engine_) {
    api_->reload(engine_);
    return;
  }
  const wxString page = html_->GetOpenedPage();
  if (!page.empty()) html_->LoadPage(page);
}

void CWebView::OnUpdateBack(wxUpdateUIEvent& event) { event.Enable(engine_ ? api_->canBack(engine_) : html_->HistoryCanBack()); }
void CWebView::OnUpdateForward(wxUpdateUIEvent& event) {
  event.Enable(engine_ ? api_->canForward(engine_) : html_->HistoryCanForward());
}
void CWebView::OnUpdateReload(wxUpdateUIEvent& event) { event.Enable(engine_ || !html_->GetOpenedPage().empty()); }

bool CNewsView::CreatePage(wxWindow* parent, CHWGChanDoc* doc) {
  if (!CLobbyPage::CreatePage(parent, doc)) return false;
  text_ = new CRichText(this, wxID_ANY);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(text_, 1, wxEXPAND);
  SetSizer(sizer);
  return true;
}
