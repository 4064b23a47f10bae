// The lobby view: the tab window of the upper part of the main window, which tabs an update shows,
// the "&Admin" menu, the connection watch and the update check's start.
#include <wx/menu.h>
#include <wx/frame.h>

#include "channel/ChannelIni.h"
#include "channel/ChatFrame.h"
#include "channel/GameList.h"
#include "channel/HWGChanApp.h"
#include "channel/LobbyAbstract.h"
#include "channel/Resource.h"
#include "channel/TabWindow.h"
#include "channel/Texts.h"
#include "channel/WebView.h"
#include "platform/wxui/Wxui.h"

// In HWGChanApp.cpp until the self-update replaces it.
void RunUpdateCheck(CHWGChanDoc* doc);

namespace {
constexpr int kWatchTimer = 1;
constexpr int kUpdateCheckTimer = 2;

wxString T(int id) { return wxString::FromUTF8(channel::Text(id)); }

// The position is the tab index used everywhere in this view, so this order must match the class
// table in CreateView and the indexes of the lobby plan, such as kTabNews.
const int kTabTitles[channel::kLobbyTabs] = {IDS_TAB_HOME, IDS_TAB_NEWS, IDS_TAB_GAMES, IDS_TAB_FORUM, IDS_TAB_RANKINGS};
}  // namespace

CLobbyView::CLobbyView() = default;

// The timers go first, so no tick can reach a view that is half gone. The plug-in is detached
// while the tab window may still exist, and the window is destroyed last; the weak reference is
// null if its parent destroyed it earlier.
CLobbyView::~CLobbyView() {
  delete watch_;
  delete updateCheck_;
  if (CHWGChanDoc* doc = GetChanDoc())
    if (LobbyAbstract* lobby = doc->GetLobby()) lobby->detach();
  if (wxWindow* window = window_.get()) window->Destroy();
}

bool CLobbyView::CreateView(wxWindow* parent, CHWGChanDoc* doc) {
  auto* tabs = new TVisualTabWindow(parent, IDC_LOBBY_WINDOW);
  // Nothing else is ever stored here, which is what makes the static casts back to
  // TVisualTabWindow in the other methods valid.
  window_ = tabs;
  SetDocument(doc);
  const wxClassInfo* classes[channel::kLobbyTabs] = {wxCLASSINFO(CWebView), wxCLASSINFO(CNewsView), wxCLASSINFO(CGameList),
                                                     wxCLASSINFO(CWebView), wxCLASSINFO(CWebView)};
  for (int t = 0; t < channel::kLobbyTabs; ++t) tabs->AddView(T(kTabTitles[t]), classes[t], doc);
  // Both timers send their events to this view and are told apart by id in OnTimer. Neither runs
  // yet.
  watch_ = new wxTimer(this, kWatchTimer);
  updateCheck_ = new wxTimer(this, kUpdateCheckTimer);
  Bind(wxEVT_TIMER, &CLobbyView::OnTimer, this);
  return true;
}

CHWGChanDoc* CLobbyView::GetChanDoc() const { return static_cast<CHWGChanDoc*>(GetDocument()); }

// Runs again each time the application opens a document, so CreateView must have come before it.
// Attaching precedes the tabs' first update so that pages the plug-in adds while attaching are
// included in it.
void CLobbyView::OnInitialUpdate() {
  watch_->Start(1000);
  if (CHWGChanDoc* doc = GetChanDoc())
    if (LobbyAbstract* lobby = doc->GetLobby()) lobby->attach(this);
  // Every page's first update, as each view of the frame gets its own.
  if (auto* tabs = static_cast<TVisualTabWindow*>(window_.get())) tabs->InitialUpdate();
  OnUpdate(nullptr, nullptr);
}

// Collects the document's addresses, user key and rights, lets PlanLobby decide, and applies the
// result. Only the first kLobbyTabs indexes are touched; a page added later through AddTab keeps
// its state.
void CLobbyView::OnUpdate(wxView*, wxObject*) {
  auto* tabs = static_cast<TVisualTabWindow*>(window_.get());
  CHWGChanDoc* doc = GetChanDoc();
  if (!tabs || !doc) return;
  MetaClient& meta = doc->GetMetaClient();
  channel::LobbyInputs in;
  in.homeURL = doc->GetHomeURL();
  in.forumURL = doc->GetForumURL();
  in.rankingURL = doc->GetRankingURL();
  in.userKey = doc->GetChatClient().userKey().str();
  in.language = wxGetApp().GetLanguage();
  in.metaLoggedIn = meta.isLoggedIn();
  in.rights = meta.rights();
  const channel::LobbyPlan plan = channel::PlanLobby(in);
  // The update shows and hides tabs without choosing one: the player stays on the current tab
  // (the game list, the plug-in's room) unless it went away.
  for (int t = 0; t < channel::kLobbyTabs; ++t) {
    tabs->ShowTab(t, plan.shown[t]);
    if (!plan.shown[t]) continue;
    // The cast gives null for the news and game list pages, which therefore get no address.
    if (auto* web = dynamic_cast<CWebView*>(tabs->GetPage(t))) web->Navigate(plan.address[t]);
  }
  // Done after the loop, when every tab has its final state. If tab 3 was current and is now
  // hidden while tab 0 shows, tab 0 is selected.
  if (!tabs->IsTabVisible(tabs->GetCurrent())) tabs->SelectTab(tabs->GetStrip().FirstVisible());
  if (plan.shown[channel::kTabNews])
    if (auto* news = dynamic_cast<CNewsView*>(tabs->GetPage(channel::kTabNews))) {
      news->GetText()->SetColours(doc->GetColour(channel::kNewsTextFG), doc->GetColour(channel::kNewsTextBG));
      news->GetText()->SetText(meta.news().str());
    }
  UpdateAdminMenu(plan.admin);
  // Never set back, so reopening a document does not schedule a second check.
  if (firstUpdate_) {
    updateCheck_->StartOnce(5000);
    firstUpdate_ = false;
  }
}

void CLobbyView::UpdateAdminMenu(bool admin) {
  auto* frame = dynamic_cast<wxFrame*>(wxGetTopLevelParent(window_.get()));
  wxMenuBar* bar = frame ? frame->GetMenuBar() : nullptr;
  if (!bar) return;
  const wxString label = T(IDS_ADMIN);
  if (admin) {
    // Every update comes through here, so a menu that is already there must not be added twice.
    if (bar->FindMenu(label) != wxNOT_FOUND) return;
    auto* menu = new wxMenu;  // menu 150
    menu->Append(MenuId(ID_SUBMIT_NEWS), T(IDS_SUBMIT_NEWS));
    bar->Append(menu, label);
    wxui::Note("admin menu: added");
    return;
  }
  bool removed = false;
  // Remove hands the menu to the caller, who must delete it, and shifts the later positions, hence
  // the new search each round.
  for (int at = bar->FindMenu(label); at != wxNOT_FOUND; at = bar->FindMenu(label)) {
    delete bar->Remove(size_t(at));
    removed = true;
  }
  if (removed) wxui::Note("admin menu: removed");
}

int CLobbyView::AddTab(const wxString& title, const wxClassInfo* viewClass, bool visible) {
  auto* tabs = static_cast<TVisualTabWindow*>(window_.get());
  if (!tabs) return -1;
  CLobbyPage* page = tabs->AddView(title, viewClass, GetChanDoc());
  if (!page) return -1;
  const int index = tabs->GetPageIndex(page);
  ShowTab(index, visible);
  return index;
}

// Unlike an update, which calls the tab window directly, this also selects the shown tab. An index
// outside 0 to count - 1 is ignored.
void CLobbyView::ShowTab(int index, bool show) {
  auto* tabs = static_cast<TVisualTabWindow*>(window_.get());
  if (!tabs || index < 0 || index >= tabs->GetCount()) return;
  tabs->ShowTab(index, show);
  if (show) tabs->SelectTab(index);
}

int CLobbyView::GetTabCount() const {
  auto* tabs = static_cast<TVisualTabWindow*>(window_.get());
  return tabs ? tabs->GetCount() : 0;
}

bool CLobbyView::IsTabShown(int index) const {
  auto* tabs = static_cast<TVisualTabWindow*>(window_.get());
  return tabs && tabs->IsTabVisible(index);
}

wxString CLobbyView::GetTabTitle(int index) const {
  auto* tabs = static_cast<TVisualTabWindow*>(window_.get());
  return tabs ? tabs->GetTitle(index) : wxString();
}

void CLobbyView::OnTimer(wxTimerEvent& event) {
  if (event.GetId() == kUpdateCheckTimer) {
    updateCheck_->Stop();
    RunUpdateCheck(GetChanDoc());
    return;
  }
  WatchConnections();
}

void CLobbyView::WatchConnections() {
  CHWGChanDoc* doc = GetChanDoc();
  if (!doc) return;
  ChatClient& chat = doc->GetChatClient();
  MetaClient& meta = doc->GetMetaClient();
  // Without a plug-in the chat connection alone decides; with one, the meta connection must be up
  // too.
  if (chat.isConnected() && (!doc->GetLobby() || meta.isConnected())) return;
  // The question runs its own event loop, in which further ticks would open a second box.
  watch_->Stop();
  wxWindow* frame = wxGetTopLevelParent(window_.get());
  const int answer = wxui::MessageBox(frame, T(IDS_LOST_CONNECTION), T(IDS_LOST_CONNECTION_CAPTION), wxui::kYesNo | wxui::kIconQuestion);
  if (answer != wxui::kIdYes) {
    if (frame) frame->Close();
    return;
  }
  // A failed step is silent: the watch asks again a second later.
  if (!chat.isConnected() && chat.open(doc->GetChatServer().c_str(), doc->GetChatPort())) {
    // The room is joined only after a login. Closing after a refused one makes the next tick see
    // the connection as lost.
    if (chat.login(doc->GetUserId().c_str(), doc->GetPassword().c_str()))
      chat.joinRoom(doc->GetChatRoom());
    else
      chat.close();
  }
  // Comes after chat because the login uses the chat client's user key.
  if (!doc->GetMetaServer().empty() && !meta.isConnected() && meta.open(doc->GetMetaServer().c_str(), doc->GetMetaPort()))
    if (!meta.login(chat.userKey().c_str())) meta.close();
  // Brings this view back to OnUpdate, so tabs and menu follow the new login state.
  doc->UpdateAllViews();
  watch_->Start(1000);
}
