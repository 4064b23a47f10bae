// STUB: the least lobby view: it attaches the plug-in, keeps the pages that AddTab makes and shows
// the current one, without the tab band, the web pages, the news, the game list and the connection
// watch; "Lobby view: ..." replaces it with the tab window and its timers.
#include <wx/sizer.h>

#include "channel/LobbyAbstract.h"
#include "channel/Resource.h"

CLobbyView::CLobbyView() = default;

CLobbyView::~CLobbyView() {
  if (CHWGChanDoc* doc = GetChanDoc())
    if (LobbyAbstract* lobby = doc->GetLobby()) lobby->detach();
  tabs_.clear();
  if (wxPanel* window = window_.get()) window->Destroy();
}

bool CLobbyView::CreateView(wxWindow* parent, CHWGChanDoc* doc) {
  window_ = new wxPanel(parent, IDC_LOBBY_WINDOW);
  window_->SetBackgroundColour(*wxBLACK);
  window_->SetSizer(new wxBoxSizer(wxVERTICAL));
  SetDocument(doc);
  return true;
}

CHWGChanDoc* CLobbyView::GetChanDoc() const { return static_cast<CHWGChanDoc*>(GetDocument()); }

void CLobbyView::OnInitialUpdate() {
  if (CHWGChanDoc* doc = GetChanDoc())
    if (LobbyAbstract* lobby = doc->GetLobby()) lobby->attach(this);
  OnUpdate(nullptr, nullptr);
}

void CLobbyView::OnUpdate(wxView*, wxObject*) {}

int CLobbyView::AddTab(const wxString& title, const wxClassInfo* viewClass, bool visible) {
  if (!window_ || !viewClass) return -1;
  wxObject* object = viewClass->CreateObject();
  auto* page = dynamic_cast<CLobbyPage*>(object);
  if (!page) {
    delete object;
    return -1;
  }
  if (!page->CreatePage(window_, GetChanDoc())) {
    delete page;
    return -1;
  }
  page->Hide();
  window_->GetSizer()->Add(page, 1, wxEXPAND);
  tabs_.push_back(Tab{title, page, false});
  const int index = int(tabs_.size()) - 1;
  ShowTab(index, visible);
  return index;
}

void CLobbyView::ShowTab(int index, bool show) {
  if (index < 0 || index >= int(tabs_.size())) return;
  tabs_[size_t(index)].shown = show;
  if (show) {
    current_ = index;
  } else if (current_ == index) {
    current_ = -1;
    for (size_t i = 0; i < tabs_.size(); ++i)
      if (tabs_[i].shown) current_ = int(i);
  }
  Relayout();
}

bool CLobbyView::IsTabShown(int index) const { return index >= 0 && index < int(tabs_.size()) && tabs_[size_t(index)].shown; }

wxString CLobbyView::GetTabTitle(int index) const {
  return index >= 0 && index < int(tabs_.size()) ? tabs_[size_t(index)].title : wxString();
}

void CLobbyView::Relayout() {
  for (size_t i = 0; i < tabs_.size(); ++i) tabs_[i].page->Show(int(i) == current_);
  if (window_) window_->Layout();
}
