#include "channel/WebView.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

#include <wx/filesys.h>
#include <wx/gifdecod.h>
#include <wx/imagbmp.h>
#include <wx/imagpng.h>
#include <wx/html/htmlpars.h>
#include <wx/html/htmlproc.h>
#include <wx/html/htmlwin.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/sizer.h>
#include <wx/uri.h>

#include "channel/ChatFrame.h"
#include "channel/PageShape.h"
#include "channel/PictureSize.h"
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

// What the HTML window shows now: its file-system handler hands out these bytes and nothing else
// (the UI thread's alone, set while a page is put into the window).
const CWebView::Shown* g_showing = nullptr;

// A browser looks this far into a page for a <meta> that names its character set.
constexpr size_t kCharsetLookBytes = 1024;

// The type under which the window reads a page. Without a character set the window parses the whole
// page for a <meta> that names one, before the page's shape is checked: a page of unclosed comments
// held it for minutes. So a page of HTML always comes with one: the <meta>'s, looked for by the
// window's own parser where a browser looks for it, or the one the window takes without any.
wxString PageType(const std::string& type, const std::string& body, const wxString& where) {
  wxString t = wxString::FromUTF8(type);
  if (t.empty()) t = wxFileSystemHandler::GetMimeTypeFromExt(where);
  const wxString lower = t.Lower();
  if (!lower.StartsWith("text/html")) return t;
  wxString charset = lower.Contains("; charset=") ? t.AfterFirst(';').AfterFirst('=') : wxString();
  t = t.BeforeFirst(';');
  if (charset.empty()) {
    const wxString head(body.data(), wxConvISO8859_1, std::min(body.size(), kCharsetLookBytes));
    charset = wxHtmlParser::ExtractCharsetInformation(head);
  }
  // A page named UTF-8 that is not would show as nothing: its bytes one character each instead.
  const wxString name = charset.Lower();
  if ((name == "utf-8" || name == "utf8") && !channel::ReadsAsUtf8(body)) charset.clear();
  return t + "; charset=" + (charset.empty() ? wxString("iso-8859-1") : charset);
}

// The HTML window's http addresses: only what a fetch brought for the page being shown. The
// toolkit's own internet handler is taken out of the list, so that no address reaches the network
// from inside a page load (it waits for the server with the event loop running).
class ShownPageHandler : public wxFileSystemHandler {
 public:
  bool CanOpen(const wxString& location) override { return GetProtocol(location) == "http"; }

  wxFSFile* OpenFile(wxFileSystem&, const wxString& location) override {
    if (!g_showing) return nullptr;
    wxString where = location.BeforeLast('#');
    if (where.empty()) where = location;
    const std::string at(where.utf8_str());
    wxString type;
    const std::string* bytes = nullptr;
    if (at == g_showing->address) {
      bytes = &g_showing->body;
      type = PageType(g_showing->type, *bytes, where);
    } else if (auto it = g_showing->pictures.find(at); it != g_showing->pictures.end()) {
      type = wxString::FromUTF8(it->second.first);
      bytes = &it->second.second;
    } else {
      return nullptr;
    }
    return new wxFSFile(new wxMemoryInputStream(bytes->data(), bytes->size()), where, type, GetAnchor(location), wxDateTime::Now());
  }
};

struct FileSystemList : wxFileSystem {
  static wxList& Handlers() { return m_Handlers; }
};

void InstallPageHandler() {
  static const bool installed = [] {
    // The internet module only deletes its handler at exit when it finds it in the list, and looks
    // for it by its address alone.
    std::vector<wxFileSystemHandler*> network;
    for (wxList::compatibility_iterator node = FileSystemList::Handlers().GetFirst(); node; node = node->GetNext()) {
      auto* h = static_cast<wxFileSystemHandler*>(node->GetData());
      if (h->CanOpen("http://localhost/") || h->CanOpen("ftp://localhost/")) network.push_back(h);
    }
    for (wxFileSystemHandler* h : network) delete wxFileSystem::RemoveHandler(h);
    wxFileSystem::AddHandler(new ShownPageHandler);
    return true;
  }();
  (void)installed;
}

bool IsHttp(const std::string& address) { return address.size() > 7 && wxString::FromUTF8(address).Lower().StartsWith("http://"); }

}  // namespace

namespace channel_web {

// The toolkit's HTML window, asked before it opens any address: the page being shown and the
// pictures fetched for it open; every other picture is noted for the next fetch and left out.
// Every text on its way to the window's parser: one whose tags nest deeper than the parser's stack
// allows, or that would hold it for long, is shown as a short note instead; one that would only
// take its layout too long (a log, a dump) is shown up to there, with a line that says so.
class ShapeGuard : public wxHtmlProcessor {
 public:
  explicit ShapeGuard(CWebView* owner) : owner_(owner) {}
  wxString Process(const wxString& text) const override {
    const std::wstring_view page(text.wc_str(), text.length());
    std::string why;
    size_t cut = 0;
    switch (channel::FitPage(page, &cut, &why)) {
      case channel::PageFit::Whole:
        return text;
      case channel::PageFit::FirstPart:
        owner_->Refused(why, true);
        return channel::FirstPart(page, cut);
      case channel::PageFit::Refused:
        break;
    }
    owner_->Refused(why, false);
    return "<html><body><p>This page cannot be shown.</p></body></html>";
  }

 private:
  CWebView* owner_;
};

class PageWindow : public wxHtmlWindow {
 public:
  PageWindow(CWebView* owner, wxWindowID id)
      : wxHtmlWindow(owner, id, wxDefaultPosition, wxDefaultSize, wxHW_DEFAULT_STYLE), owner_(owner) {
    AddProcessor(new ShapeGuard(owner));
  }
  using wxHtmlWindow::ScrollToAnchor;

  wxHtmlOpeningStatus OnOpeningURL(wxHtmlURLType type, const wxString& url, wxString* redirect) const override {
    if (type == wxHTML_URL_PAGE) return wxHTML_OPEN;
    const std::string at(url.utf8_str());
    if (!owner_->Picture(at)) return wxHTML_BLOCK;
    // Once more under its whole address, so that the file system looks it up as such and not
    // beside the page's folder.
    if (redirected_ == url) {
      redirected_.clear();
      return wxHTML_OPEN;
    }
    redirected_ = url;
    *redirect = url;
    return wxHTML_REDIRECT;
  }

 private:
  CWebView* owner_;
  mutable wxString redirected_;
};

}  // namespace channel_web

namespace {
// How often a view looks whether its fetch is done.
constexpr int kPollMs = 50;
// At most this many pictures of one page are fetched.
constexpr size_t kMaxPictures = 64;
// Fetched at the same time, as browsers do with one server.
constexpr int kPicturesAtOnce = 6;

// The address without its fragment, and the fragment.
std::string PagePart(const std::string& address) { return address.substr(0, address.find('#')); }
std::string AnchorPart(const std::string& address) {
  const size_t at = address.find('#');
  return at == std::string::npos ? std::string() : address.substr(at + 1);
}
}  // namespace

// Decodes a page's pictures on a thread of its own, one after the other, all before the page's
// deadline, with decoders of its own (never the toolkit's shared list): the window is given only the
// pictures that decoded in time, and decodes those again itself, within the size bound. Destroying
// the object waits for the picture being decoded (bounded by the size bound), so that no decode runs
// on past the view or into the program's end.
class CWebView::PictureCheck {
 public:
  PictureCheck(std::vector<Checked> pictures, channel::PageClock::time_point deadline) : state_(std::make_shared<State>()) {
    state_->pictures = std::move(pictures);
    thread_ = std::thread([state = state_, deadline] { Run(*state, deadline); });
  }
  ~PictureCheck() {
    state_->cancel = true;
    thread_.join();
  }
  PictureCheck(const PictureCheck&) = delete;
  PictureCheck& operator=(const PictureCheck&) = delete;

  bool done() const {
    std::lock_guard<std::mutex> hold(state_->mutex);
    return state_->done;
  }
  // Once done: the pictures, each marked.
  std::vector<Checked> take() {
    std::lock_guard<std::mutex> hold(state_->mutex);
    return std::move(state_->pictures);
  }

 private:
  struct State {
    std::mutex mutex;
    std::vector<Checked> pictures;
    bool done = false;
    std::atomic<bool> cancel{false};
  };

  static bool Decodes(const Checked& picture) {
    wxLogNull quiet;
    wxMemoryInputStream in(picture.bytes.data(), picture.bytes.size());
    if (picture.gif) {
      wxGIFDecoder decoder;
      return decoder.LoadGIF(in) == wxGIF_OK;
    }
    wxImage image;
    if (picture.bmp) {
      wxBMPHandler handler;
      return handler.LoadFile(&image, in, false) && image.IsOk();
    }
    wxPNGHandler handler;
    return handler.LoadFile(&image, in, false) && image.IsOk();
  }

  static void Run(State& state, channel::PageClock::time_point deadline) {
    // The bytes stay in the state: the caller takes them only once this is done.
    for (Checked& picture : state.pictures) {
      if (state.cancel || channel::PageClock::now() >= deadline) break;
      picture.decoded = Decodes(picture);
      picture.late = channel::PageClock::now() >= deadline;
    }
    std::lock_guard<std::mutex> hold(state.mutex);
    state.done = true;
  }

  std::shared_ptr<State> state_;
  std::thread thread_;
};

CWebView::CWebView() { poll_.SetOwner(this); }

CWebView::~CWebView() {
  poll_.Stop();
  check_.reset();
  if (g_showing == &shown_) g_showing = nullptr;
}

bool CWebView::CreatePage(wxWindow* parent, CHWGChanDoc* doc) {
  if (!CLobbyPage::CreatePage(parent, doc)) return false;
  api_ = WebEngine();
  engine_ = api_ ? api_->create(this) : nullptr;
  if (!engine_) {
    InstallPageHandler();
    html_ = new channel_web::PageWindow(this, IDC_WEB_PAGE);
    html_->Bind(wxEVT_HTML_LINK_CLICKED, &CWebView::OnLink, this);
    Bind(wxEVT_TIMER, &CWebView::OnPoll, this, poll_.GetId());
  }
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
    wxui::Note("web page: " + address);
    return;
  }
  Go(address, true);
}

void CWebView::Go(const std::string& address, bool record) {
  if (record) {
    history_.resize(size_t(place_ + 1));
    history_.push_back(address);
    place_ = int(history_.size()) - 1;
  }
  // Whatever was under way is no longer asked for.
  load_.reset();
  check_.reset();
  poll_.Stop();
  wanted_.clear();
  loading_.clear();
  if (!IsHttp(address)) {
    // A file of this machine opens at once; nothing else reaches the network.
    wxLogNull quiet;
    shown_ = Shown{};
    if (!html_->LoadPage(wxString::FromUTF8(address))) {
      std::fprintf(stderr, "HWGChan: cannot open the page %s\n", address.c_str());
      html_->SetPage("<html><body></body></html>");
    }
    html_->HistoryClear();
    wxui::Note("web page: " + address);
    return;
  }
  loading_ = address;
  loadingPictures_ = false;
  deadline_ = channel::PageClock::now() + std::chrono::milliseconds(kDeadlineMs);
  load_ = std::make_unique<channel::PageLoad>(std::vector<std::string>{PagePart(address)}, deadline_);
  poll_.Start(kPollMs);
}

void CWebView::OnPoll(wxTimerEvent&) {
  // Never inside a page that is being put into a window.
  if (g_showing) return;
  if (check_) {
    ShowPictures();
    return;
  }
  if (!load_ || !load_->done()) return;
  poll_.Stop();
  std::vector<channel::FetchedPage> pages = load_->take();
  load_.reset();
  if (!loadingPictures_) {
    channel::FetchedPage& page = pages.front();
    if (page.result != channel::FetchedPage::Result::Ok) {
      // A page that cannot be fetched leaves the view empty and says so on stderr, never in a box.
      std::fprintf(stderr, "HWGChan: cannot open the page %s: %s\n", loading_.c_str(), page.error.c_str());
      shown_ = Shown{};
      html_->SetPage("<html><body></body></html>");
      wxui::Note("web page failed: " + loading_);
      loading_.clear();
      return;
    }
    shown_ = Shown{PagePart(loading_), std::move(page.type), std::move(page.body), {}};
    ShowPage();
    const std::string anchor = AnchorPart(loading_);
    if (!anchor.empty()) html_->ScrollToAnchor(wxString::FromUTF8(anchor));
    wxui::Note("web page: " + loading_);
    if (wanted_.empty()) {
      loading_.clear();
      return;
    }
    // Its pictures, within what is left of the page's time.
    std::vector<std::string> fetch;
    for (const std::string& picture : wanted_) fetch.push_back(std::string(wxURI(wxString::FromUTF8(picture)).BuildURI().utf8_str()));
    loadingPictures_ = true;
    load_ = std::make_unique<channel::PageLoad>(std::move(fetch), deadline_, kPicturesAtOnce);
    poll_.Start(kPollMs);
    return;
  }
  // What each picture states, before anything decodes it; those that pass are decoded on a thread.
  std::vector<Checked> check;
  uint64_t pixels = 0;
  for (size_t i = 0; i < pages.size() && i < wanted_.size(); ++i) {
    if (pages[i].result != channel::FetchedPage::Result::Ok) {
      std::fprintf(stderr, "HWGChan: cannot fetch the picture %s: %s\n", wanted_[i].c_str(), pages[i].error.c_str());
      continue;
    }
    channel::PictureSize size;
    std::string why;
    if (channel::ReadPictureSize(pages[i].body, &size, &why) && pixels + size.pixels > channel::kMaxPagePixels)
      why = "the page's pictures would state more than " + std::to_string(channel::kMaxPagePixels) + " pixels";
    if (!why.empty()) {
      std::fprintf(stderr, "HWGChan: the picture %s is not shown: %s\n", wanted_[i].c_str(), why.c_str());
      wxui::Note("web picture refused: " + wanted_[i]);
      continue;
    }
    pixels += size.pixels;
    if (size.kind == channel::PictureSize::Kind::Gif) channel::HoldGifDelays(&pages[i].body);
    check.push_back({wanted_[i], std::move(pages[i].type), std::move(pages[i].body), size.kind == channel::PictureSize::Kind::Gif,
                     size.kind == channel::PictureSize::Kind::Bmp});
  }
  wanted_.clear();
  if (!check.empty()) {
    check_ = std::make_unique<PictureCheck>(std::move(check), deadline_);
    poll_.Start(kPollMs);
    return;
  }
  ShowPictures();
}

void CWebView::ShowPictures() {
  if (check_) {
    if (!check_->done() && channel::PageClock::now() < deadline_) return;
    poll_.Stop();
    const bool done = check_->done();
    std::vector<Checked> checked = done ? check_->take() : std::vector<Checked>{};
    check_.reset();
    if (!done) std::fprintf(stderr, "HWGChan: the pictures of %s did not decode in time\n", loading_.c_str());
    for (Checked& c : checked) {
      if (c.decoded && !c.late) {
        shown_.pictures[c.address] = {std::move(c.type), std::move(c.bytes)};
        continue;
      }
      std::fprintf(stderr, "HWGChan: the picture %s is not shown: %s\n", c.address.c_str(),
                   c.decoded ? "it did not decode in time" : "it does not decode");
      wxui::Note("web picture refused: " + c.address);
    }
  }
  loading_.clear();
  loadingPictures_ = false;
  if (shown_.pictures.empty()) return;
  // The page again with its pictures, where the user had it.
  int x = 0, y = 0;
  html_->GetViewStart(&x, &y);
  ShowPage();
  wanted_.clear();  // what did not come is not asked for again
  html_->Scroll(x, y);
  wxui::Note("web page pictures: " + std::to_string(shown_.pictures.size()));
}

void CWebView::ShowPage() {
  wxLogNull quiet;
  g_showing = &shown_;
  const bool shown = html_->LoadPage(wxString::FromUTF8(shown_.address));
  g_showing = nullptr;
  html_->HistoryClear();
  if (!shown) html_->SetPage("<html><body></body></html>");
}

void CWebView::Refused(const std::string& why, bool firstPart) {
  const std::string& address = g_showing == &shown_ ? shown_.address : address_;
  if (firstPart) {
    std::fprintf(stderr, "HWGChan: the page %s is shown up to where %s\n", address.c_str(), why.c_str());
    wxui::Note("web page shortened: " + address);
    return;
  }
  std::fprintf(stderr, "HWGChan: the page %s cannot be shown: %s\n", address.c_str(), why.c_str());
  wxui::Note("web page refused: " + address);
}

bool CWebView::Picture(const std::string& address) {
  if (shown_.pictures.count(address)) return true;
  // Asked for while the page is put in: fetched next.
  if (g_showing == &shown_ && !loadingPictures_ && wanted_.size() < kMaxPictures && IsHttp(address) &&
      std::find(wanted_.begin(), wanted_.end(), address) == wanted_.end())
    wanted_.push_back(address);
  return false;
}

void CWebView::OnLink(wxHtmlLinkEvent& event) {
  const wxString href = event.GetLinkInfo().GetHref();
  if (href.StartsWith("#")) {
    html_->ScrollToAnchor(href.Mid(1));
    return;
  }
  wxURI target(href);
  if (target.IsReference() && !shown_.address.empty()) target.Resolve(wxURI(wxString::FromUTF8(shown_.address)));
  Go(std::string(target.BuildURI().utf8_str()), true);
}

void CWebView::OnBack(wxCommandEvent&) {
  if (engine_) {
    api_->back(engine_);
    wxui::Note("web page: back");
  } else if (place_ > 0) {
    --place_;
    Go(history_[size_t(place_)], false);
  }
}

void CWebView::OnForward(wxCommandEvent&) {
  if (engine_) {
    api_->forward(engine_);
    wxui::Note("web page: forward");
  } else if (place_ + 1 < int(history_.size())) {
    ++place_;
    Go(history_[size_t(place_)], false);
  }
}

void CWebView::OnReload(wxCommandEvent&) {
  if (engine_)
    api_->reload(engine_);
  else if (place_ >= 0)
    Go(history_[size_t(place_)], false);
}

void CWebView::OnUpdateBack(wxUpdateUIEvent& event) { event.Enable(engine_ ? api_->canBack(engine_) : place_ > 0); }
void CWebView::OnUpdateForward(wxUpdateUIEvent& event) {
  event.Enable(engine_ ? api_->canForward(engine_) : place_ + 1 < int(history_.size()));
}
void CWebView::OnUpdateReload(wxUpdateUIEvent& event) { event.Enable(engine_ || place_ >= 0); }

wxIMPLEMENT_DYNAMIC_CLASS(CNewsView, CLobbyPage);

bool CNewsView::CreatePage(wxWindow* parent, CHWGChanDoc* doc) {
  if (!CLobbyPage::CreatePage(parent, doc)) return false;
  text_ = new CRichText(this, wxID_ANY);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(text_, 1, wxEXPAND);
  SetSizer(sizer);
  return true;
}
