/*
 * Shows the meta server's games in a sortable list, from which the user can join one or create a
 * new one. Refresh fetches the games, passes their lags through the echo object, stores them in
 * games_ and calls Rebuild, which refills the rows in sorted order. Each row carries its game's
 * index in games_ as item data, so selection, activation and tips find the right game under
 * whichever sort order; rows and games_ must therefore change together. CreatePage has to run
 * first, since it makes the list, the tip and the echo object.
 */
#include "channel/GameList.h"

#include <wx/imaglist.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>

#include "channel/ChannelIni.h"
#include "channel/ChatFrame.h"
#include "channel/DataTip.h"
#include "channel/Resource.h"
#include "channel/Texts.h"
#include "platform/net/IcmpEcho.h"
#include "platform/wxui/Wxui.h"

wxIMPLEMENT_DYNAMIC_CLASS(CGameList, CLobbyPage);

namespace {
wxString T(int id) { return wxString::FromUTF8(channel::Text(id)); }
constexpr int kItemImage = 3;  // after the three header images

channel::GameRecord RecordOf(const MetaServer::Game& g) {
  channel::GameRecord r;
  r.name = g.name.str();
  r.address = g.address.str();
  r.port = g.port;
  r.lag = g.lag;
  r.players = g.players;
  r.maxPlayers = g.maxPlayers;
  return r;
}
}  // namespace

CGameList::CGameList() = default;
// Defined here, where IcmpEcho is a complete type: the header only declares it, and unique_ptr
// needs the full type to delete it.
CGameList::~CGameList() = default;

bool CGameList::CreatePage(wxWindow* parent, CHWGChanDoc* doc) {
  if (!CLobbyPage::CreatePage(parent, doc)) return false;
  list_ = new wxListCtrl(this, IDC_GAME_LIST, wxDefaultPosition, wxDefaultSize, wxLC_REPORT | wxLC_SINGLE_SEL);
  // Header images 0-2 (icons 148, 146, 147), then the item icon 143.
  auto* images = new wxImageList(16, 16, true);
  // The order sets the image indices: IDI_GAME comes fourth and so gets index 3, which is
  // kItemImage. An icon put in before it would shift that.
  for (int icon : {IDI_SORT_NONE, IDI_SORT_UP, IDI_SORT_DOWN, IDI_GAME}) {
    wxBitmap picture = MemberPicture(icon, 0x808080);
    picture.SetMask(new wxMask(picture, *wxBLACK));  // black is the pictures' background
    images->Add(picture);
  }
  // AssignImageList hands the images to the list, which deletes them; SetImageList would leave
  // that to this class.
  list_->AssignImageList(images, wxIMAGE_LIST_SMALL);
  const int titles[channel::kGameColumns] = {IDS_NAME_COLUMN, IDS_COLUMN_ADDRESS, IDS_COLUMN_LAG, IDS_COLUMN_PLAYERS};
  for (int c = 0; c < channel::kGameColumns; ++c) list_->AppendColumn(T(titles[c]));
  ShowHeaders();
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(list_, 1, wxEXPAND);
  SetSizer(sizer);
  echo_ = std::make_unique<pnet::IcmpEcho>();

  list_->Bind(wxEVT_LIST_COL_CLICK, &CGameList::OnColumnClick, this);
  list_->Bind(wxEVT_LIST_ITEM_ACTIVATED, &CGameList::OnActivated, this);
  list_->Bind(wxEVT_SIZE, &CGameList::OnSize, this);
  // The pointer's moves come to the list's children (rows and header), which hand them on to the
  // list in their own coordinates: they are taken at the children.
  for (wxWindow* child : list_->GetChildren()) child->Bind(wxEVT_MOTION, &CGameList::OnMotion, this);
  tip_ = new TFXDataTip(list_);
  // Each command is bound under two ids, its own and the one MenuId derives from it, with the same
  // handlers for both.
  for (int id : {ID_REFRESH_GAMES, MenuId(ID_REFRESH_GAMES)}) {
    Bind(wxEVT_MENU, &CGameList::OnRefresh, this, id);
    Bind(wxEVT_UPDATE_UI, &CGameList::OnUpdateRefresh, this, id);
  }
  for (int id : {ID_JOIN_GAME, MenuId(ID_JOIN_GAME)}) {
    Bind(wxEVT_MENU, &CGameList::OnJoin, this, id);
    Bind(wxEVT_UPDATE_UI, &CGameList::OnUpdateJoin, this, id);
  }
  for (int id : {ID_CREATE_GAME, MenuId(ID_CREATE_GAME)}) {
    Bind(wxEVT_MENU, &CGameList::OnCreate, this, id);
    Bind(wxEVT_UPDATE_UI, &CGameList::OnUpdateCreate, this, id);
  }
  return true;
}

void CGameList::OnSize(wxSizeEvent& event) {
  event.Skip();
  // Two sixths, two sixths, one sixth, one sixth of the width; set after the toolkit's own layout,
  // since the column widths of a list that is being laid out would lay it out again.
  const int width = event.GetSize().x;
  // Only a new width sets the columns again. The initial -1 lets the first size event through.
  if (width == columnsWidth_) return;
  columnsWidth_ = width;
  CallAfter([this, width] {
    const int parts[channel::kGameColumns] = {2, 2, 1, 1};
    // Integer division rounds down: a width of 600 gives 200, 200, 100 and 100, while 605 gives
    // 201, 201, 100 and 100 and leaves 3 pixels over.
    for (int c = 0; c < channel::kGameColumns; ++c) list_->SetColumnWidth(c, width * parts[c] / 6);
  });
}

void CGameList::OnDocUpdate() {
  if (CHWGChanDoc* doc = GetChanDoc()) {
    const wxColour back = wxui::ColourFromRef(doc->GetColour(channel::kGameListBG));
    list_->SetBackgroundColour(back);
    list_->SetForegroundColour(wxui::ColourFromRef(doc->GetColour(channel::kGameListFG)));
    list_->SetTextColour(wxui::ColourFromRef(doc->GetColour(channel::kGameListFG)));
  }
  // This is the class's own Refresh, which hides the window's repaint of that name: a document
  // update fetches and pings the games again.
  Refresh();
}

void CGameList::Refresh() {
  CHWGChanDoc* doc = GetChanDoc();
  if (!doc) return;
  MetaClient& meta = doc->GetMetaClient();
  // One of the bits 0x10, 0x20 and 0x40 is enough: rights of 0x20 pass, 0x0f do not. Returning
  // here leaves the rows as they were.
  if (!meta.isLoggedIn() || (meta.rights() & 0x70) == 0) return;
  std::vector<MetaServer::Game> games;
  // Fetched into a local vector, so that after a failure games_ still matches the rows on screen.
  if (!meta.getGames(games)) {
    wxui::MessageBox(wxGetTopLevelParent(this), T(IDS_ERR_GAME_LIST), T(IDS_APP_TITLE));
    return;
  }
  // One echo per game on this thread: up to a second for each game that does not answer.
  std::vector<std::string> hosts;
  // hosts, lags and games run in parallel: position i is the same game in all three. The lags
  // start with the server's values.
  std::vector<int32_t> lags;
  for (const MetaServer::Game& g : games) {
    hosts.push_back(g.address.str());
    lags.push_back(g.lag);
  }
  echo_->Pass(hosts, &lags);
  for (size_t i = 0; i < games.size(); ++i) games[i].lag = lags[i];
  std::string sent;
  for (uint16_t s : echo_->SentSequences()) sent += " " + std::to_string(s);
  wxui::Note("ping sent:" + sent);
  games_ = std::move(games);
  Rebuild();
}

void CGameList::Rebuild() {
  std::vector<channel::GameRecord> records;
  for (const MetaServer::Game& g : games_) records.push_back(RecordOf(g));
  list_->DeleteAllItems();
  long row = 0;
  // Sort yields indices, not games: for 2, 0, 1 the top row shows games_[2] and stores 2 as its
  // item data.
  for (int index : order_.Sort(records)) {
    const channel::GameRow r = channel::FormatGameRow(records[size_t(index)], index);
    list_->InsertItem(row, wxString::FromUTF8(r.text[0]), kItemImage);
    for (int c = 1; c < channel::kGameColumns; ++c) list_->SetItem(row, c, wxString::FromUTF8(r.text[c]));
    list_->SetItemData(row, index);
    ++row;
  }
  ShowHeaders();
  wxui::Note("game list: " + std::to_string(row) + " rows");
}

void CGameList::ShowHeaders() {
  for (int c = 0; c < channel::kGameColumns; ++c) {
    wxListItem item;
    list_->GetColumn(c, item);
    // The mask limits the write to text and image, so the column keeps its width.
    item.SetMask(wxLIST_MASK_TEXT | wxLIST_MASK_IMAGE);
    item.SetImage(order_.HeaderImage(c));
    list_->SetColumn(c, item);
  }
}

void CGameList::OnColumnClick(wxListEvent& event) {
  // Sorts the games already held, without a new fetch or ping.
  order_.Click(event.GetColumn());
  Rebuild();
}

// The pointer leads into games_ and is good only until the next Refresh replaces that vector. Null
// means that no row is selected.
const MetaServer::Game* CGameList::SelectedGame() const {
  const long row = list_->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
  if (row < 0) return nullptr;
  const size_t index = size_t(list_->GetItemData(row));
  return index < games_.size() ? &games_[index] : nullptr;
}

void CGameList::OnActivated(wxListEvent& event) {
  const size_t index = size_t(list_->GetItemData(event.GetIndex()));
  LobbyAbstract* lobby = GetChanDoc() ? GetChanDoc()->GetLobby() : nullptr;
  if (lobby && index < games_.size()) lobby->join(games_[index]);
}

void CGameList::OnRefresh(wxCommandEvent&) { Refresh(); }

void CGameList::OnJoin(wxCommandEvent&) {
  LobbyAbstract* lobby = GetChanDoc() ? GetChanDoc()->GetLobby() : nullptr;
  if (const MetaServer::Game* game = SelectedGame(); lobby && game) lobby->join(*game);
}

void CGameList::OnCreate(wxCommandEvent&) {
  if (LobbyAbstract* lobby = GetChanDoc() ? GetChanDoc()->GetLobby() : nullptr) lobby->create();
}

// Enabled even without a login, in which case Refresh returns without doing anything.
void CGameList::OnUpdateRefresh(wxUpdateUIEvent& event) { event.Enable(true); }

void CGameList::OnUpdateJoin(wxUpdateUIEvent& event) {
  LobbyAbstract* lobby = GetChanDoc() ? GetChanDoc()->GetLobby() : nullptr;
  const MetaServer::Game* game = SelectedGame();
  event.Enable(lobby && game && lobby->canJoin(*game));
}

void CGameList::OnUpdateCreate(wxUpdateUIEvent& event) {
  LobbyAbstract* lobby = GetChanDoc() ? GetChanDoc()->GetLobby() : nullptr;
  event.Enable(lobby && lobby->canCreate());
}

void CGameList::OnMotion(wxMouseEvent& event) {
  event.Skip();
  // Over a row: its game's name and description; away from the rows the tip is off.
  auto* from = dynamic_cast<wxWindow*>(event.GetEventObject());
  // The position is relative to the child that sent the event, so it goes through screen
  // coordinates before it is used for another window.
  const wxPoint screen = (from ? from : list_)->ClientToScreen(event.GetPosition());
  // Picks the tallest child as the window of the rows, the header being a low strip. Without
  // children the list itself stays.
  wxWindow* rows = list_;
  for (wxWindow* child : list_->GetChildren())
    if (rows == list_ || child->GetSize().y > rows->GetSize().y) rows = child;
  int flags = 0;
  const long row = list_->HitTest(rows->ScreenToClient(screen), flags);
  // Off the rows the index becomes games_.size(), which the check below rejects just like a stale
  // index.
  const size_t index = row >= 0 ? size_t(list_->GetItemData(row)) : games_.size();
  if (index >= games_.size()) {
    tip_->EnableTip(false);
    return;
  }
  tip_->EnableTip(true);
  tip_->SetTip(list_->ScreenToClient(screen), games_[index].name.str() + "\n\n" + games_[index].description.str());
}
