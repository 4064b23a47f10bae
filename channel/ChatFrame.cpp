/*
 * Builds the chat page, with the chat text and member list side by side above an input line and
 * buttons, as well as the chat menu and the room dialogs. Both panes poll the document's chat
 * client by timer and take their colours from the document through a view that calls OnDocUpdate.
 * New chat text only marks the layout as stale; the next paint lays it out and draws it. Typed
 * lines go straight to the chat client, while menu commands travel up through the window parents
 * to the main frame.
 */
#include "channel/ChatFrame.h"

#include <mutex>

#include <wx/button.h>
#include <wx/dcbuffer.h>
#include <wx/dcmemory.h>
#include <wx/imaglist.h>
#include <wx/listbox.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/splitter.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "channel/ChannelIni.h"
#include "channel/ChatCommands.h"
#include "channel/LobbyAbstract.h"
#include "channel/ProgressWnd.h"
#include "channel/Resource.h"
#include "channel/Texts.h"
#include "platform/process/Process.h"
#include "platform/wxui/Wxui.h"

namespace {

constexpr int kChatTimer = 2, kChatTimerMs = 250;
constexpr int kMemberTimer = 3, kMemberTimerMs = 1000;

wxString T(int id) { return wxString::FromUTF8(channel::Text(id)); }

// FromUTF8 gives an empty string for bytes that aren't valid UTF-8. Such text is then taken one
// byte per character, so it still shows instead of vanishing.
wxString FromBytes(std::string_view text) {
  wxString s = wxString::FromUTF8(text.data(), text.size());
  if (s.empty() && !text.empty()) s = wxString::From8BitData(text.data(), text.size());
  return s;
}

// Measures with the same DC and fonts that OnPaint draws with, so the computed positions fit the
// drawn text. It keeps references only and must not outlive the paint that made it.
class DcMeasurer : public richtext::Measurer {
 public:
  DcMeasurer(wxDC& dc, const wxFont& normal, const wxFont& bold) : dc_(dc), normal_(normal), bold_(bold) {}
  void measure(std::string_view text, int weight, int* width, int* height) override {
    wxCoord w = 0, h = 0;
    dc_.GetTextExtent(FromBytes(text), &w, &h, nullptr, nullptr, weight >= richtext::kWeightBold ? &bold_ : &normal_);
    *width = w;
    *height = h;
  }

 private:
  wxDC& dc_;
  const wxFont &normal_, &bold_;
};


// Images 0 to 4 follow the numbering of channel::MemberImage; 5 to 9 are the same icons with the
// away sign. CPlayerList relies on that distance of 5. The caller takes ownership of the list.
wxImageList* MemberImages() {
  auto* list = new wxImageList(16, 16, false);
  const int icons[5] = {IDI_MEMBER_STAFF, IDI_MEMBER_FRIEND, IDI_MEMBER_REGISTERED, IDI_MEMBER_GUEST, IDI_MEMBER_OPERATOR};
  const uint32_t colours[5] = {0x00A0FF, 0x00FF00, 0xFFC000, 0xC0C0C0, 0x0000FF};
  std::vector<wxBitmap> base;
  for (int i = 0; i < 5; ++i) base.push_back(MemberPicture(icons[i], colours[i]));
  const wxBitmap away = MemberPicture(IDI_MEMBER_AWAY, 0x808080);
  for (const wxBitmap& b : base) list->Add(b);
  // Halved to 8x8 and drawn at (8, 8), the sign covers only the lower right quarter of the icon.
  wxImage overlay = away.ConvertToImage().Scale(8, 8);
  overlay.SetMaskColour(0, 0, 0);  // the black around the sign lets the icon show
  for (const wxBitmap& b : base) {
    wxBitmap both(b.ConvertToImage());
    wxMemoryDC dc(both);
    dc.DrawBitmap(wxBitmap(overlay), 8, 8, true);
    // The bitmap has to be released from the DC before the list takes its picture.
    dc.SelectObject(wxNullBitmap);
    list->Add(both);
  }
  return list;
}

std::string Utf8(const wxString& s) { return std::string(s.utf8_str()); }

}  // namespace

// Takes the icon file beside the executable only if it is exactly 16x16, the size of the image
// list. Otherwise it draws a 12x12 square in the fallback colour on black. The colour has red in
// its low byte: 0x0000FF is red.
wxBitmap MemberPicture(int icon, uint32_t fallback) {
  wxImage image;
  const wxString file = wxString::FromUTF8(pproc::ExecutableDir() + "/icon" + std::to_string(icon) + ".bmp");
  if (wxFileExists(file) && image.LoadFile(file, wxBITMAP_TYPE_BMP) && image.GetWidth() == 16 && image.GetHeight() == 16)
    return wxBitmap(image);
  wxBitmap bitmap(16, 16);
  wxMemoryDC dc(bitmap);
  dc.SetBackground(*wxBLACK_BRUSH);
  dc.Clear();
  dc.SetBrush(wxBrush(wxui::ColourFromRef(fallback)));
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.DrawRectangle(2, 2, 12, 12);
  return bitmap;
}

// ---- CRichText

CRichText::CRichText(wxWindow* parent, wxWindowID id)
    : wxScrolledCanvas(parent, id, wxDefaultPosition, wxDefaultSize, wxVSCROLL | wxFULL_REPAINT_ON_RESIZE) {
  // wxAutoBufferedPaintDC requires this style, which leaves the background entirely to OnPaint.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  // The point font; where Verdana is missing the font system substitutes.
  normal_ = wxFont(wxFontInfo(10).FaceName("Verdana"));
  bold_ = normal_.Bold();
  // One scroll unit is one pixel vertically, so the heights from the layout can be used directly
  // as scroll positions. Horizontally nothing scrolls.
  SetScrollRate(0, 1);
  Bind(wxEVT_PAINT, &CRichText::OnPaint, this);
  Bind(wxEVT_ERASE_BACKGROUND, &CRichText::OnErase, this);
  Bind(wxEVT_SIZE, &CRichText::OnSize, this);
}

void CRichText::SetText(const std::string& text) {
  text_ = text;
  // The layout needs a DC for measuring, so it is only marked here and redone in OnPaint.
  layoutValid_ = false;
  Refresh();
}

void CRichText::SetColours(uint32_t text, uint32_t background) {
  // The text colour is passed into the layout and comes back in its runs, so a new one needs a new
  // layout. The background is only painted, and a repaint is enough.
  if (textColour_ != text) layoutValid_ = false;
  textColour_ = text;
  background_ = background;
  SetBackgroundColour(wxui::ColourFromRef(background));
  Refresh();
}

// Deliberately empty: OnPaint fills the whole visible area, and erasing beforehand would only add
// flicker.
void CRichText::OnErase(wxEraseEvent&) {}

// OnPaint notices a changed width by itself. Skip lets the base class's own size handling run too.
void CRichText::OnSize(wxSizeEvent& event) {
  Refresh();
  event.Skip();
}

void CRichText::OnPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  DoPrepareDC(dc);
  const wxSize client = GetClientSize();
  // DoPrepareDC has shifted the DC by the scroll position, so the visible area doesn't start at 0:
  // scrolled down by 200 pixels, the fill must start at y = 200.
  const wxPoint origin = CalcUnscrolledPosition(wxPoint(0, 0));
  dc.SetBackground(wxBrush(wxui::ColourFromRef(background_)));
  dc.SetBrush(wxBrush(wxui::ColourFromRef(background_)));
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.DrawRectangle(origin.x, origin.y, client.x, client.y);
  if (!normal_.IsOk()) return;
  // Measuring is the costly part, so scrolling and plain repaints reuse the stored layout. Only
  // new text, a new text colour or another width calls for a new one.
  if (!layoutValid_ || layoutWidth_ != client.x) {
    DcMeasurer measurer(dc, normal_, bold_);
    layout_ = richtext::LayOut(text_, client.x, measurer, textColour_);
    layoutValid_ = true;
    layoutWidth_ = client.x;
  }
  const richtext::Layout& layout = layout_;
  dc.SetBackgroundMode(wxTRANSPARENT);
  for (const richtext::Run& run : layout.runs) {
    dc.SetFont(run.weight >= richtext::kWeightBold ? bold_ : normal_);
    dc.SetTextForeground(wxui::ColourFromRef(run.colour));
    dc.DrawText(FromBytes(run.text), run.x, run.y);
  }
  // The virtual size is set only when the height changes, not on every paint. The scroll to the
  // end waits in CallAfter until this paint is over; its target, the full height, lies past the
  // last position and is limited to the bottom. Text that fits the window scrolls to 0.
  if (layout.totalHeight != totalHeight_) {
    totalHeight_ = layout.totalHeight;
    SetVirtualSize(client.x, totalHeight_);
    // With auto-scroll the newest line stays in sight.
    if (autoScroll_) CallAfter([this] { Scroll(0, totalHeight_ > GetClientSize().y ? totalHeight_ : 0); Refresh(); });
  }
}

// ---- CChatText

CChatText::CChatText(wxWindow* parent, CHWGChanDoc* doc) : CRichText(parent, IDC_CHAT_TEXT), doc_(doc), timer_(this, kChatTimer) {
  SetAutoScroll(true);
  view_ = new CDocWindowView(doc, [this] { OnDocUpdate(); });
  Bind(wxEVT_TIMER, &CChatText::OnTimer, this, kChatTimer);
  Bind(wxEVT_SIZE, &CChatText::OnSized, this);
  timer_.Start(kChatTimerMs);
  // Called once by hand so that the colours are right before the document sends its first update.
  OnDocUpdate();
}

// The timer is stopped first so that no tick reaches a window being torn down. Deleting the view
// ends its callback, which captures this; if get() gives null, the delete does nothing.
CChatText::~CChatText() {
  timer_.Stop();
  delete view_.get();
}

void CChatText::OnDocUpdate() {
  SetColours(doc_->GetColour(channel::kChatTextFG), doc_->GetColour(channel::kChatTextBG));
}

void CChatText::OnTimer(wxTimerEvent&) {
  ChatClient& chat = doc_->GetChatClient();
  // Most of the work hangs on this test: without a change the tick ends here, and the text isn't
  // fetched and laid out again four times a second.
  if (!chat.chatChanged().signaled()) return;
  SetText(chat.getChat(false).str());
  // Paints at once instead of at the next idle moment, so the new text has been drawn before the
  // note below announces it.
  Update();
  size_t lines = 0;
  // Counts newline characters, so a last line without one isn't included.
  for (char c : GetText()) lines += c == '\n';
  wxui::Note("chat text: " + std::to_string(lines) + " lines");
}

void CChatText::OnSized(wxSizeEvent& event) {
  // Where the chat text lies in the main window's picture, for what looks at it.
  if (wxWindow* top = wxGetTopLevelParent(this)) {
    // Measured from the outer corner of the top-level window, so its title bar and border are part
    // of the offset.
    const wxPoint at = GetScreenPosition() - top->GetScreenPosition();
    const wxSize size = GetClientSize();
    wxui::Note("chat text rect: " + std::to_string(at.x) + " " + std::to_string(at.y) + " " + std::to_string(size.x) + " " +
               std::to_string(size.y));
  }
  event.Skip();
}

// ---- CPlayerList

CPlayerList::CPlayerList(wxWindow* parent, CHWGChanDoc* doc)
    : wxListCtrl(parent, IDC_PLAYER_LIST, wxDefaultPosition, wxDefaultSize, wxLC_REPORT | wxLC_SINGLE_SEL),
      doc_(doc),
      timer_(this, kMemberTimer) {
  // AssignImageList, unlike SetImageList, makes the control the owner, so the list from
  // MemberImages is freed with it.
  AssignImageList(MemberImages(), wxIMAGE_LIST_SMALL);
  InsertColumn(0, T(IDS_NAME_COLUMN));
  view_ = new CDocWindowView(doc, [this] { OnDocUpdate(); });
  Bind(wxEVT_TIMER, &CPlayerList::OnTimer, this, kMemberTimer);
  Bind(wxEVT_SIZE, &CPlayerList::OnSized, this);
  timer_.Start(kMemberTimerMs);
  OnDocUpdate();
}

CPlayerList::~CPlayerList() {
  timer_.Stop();
  delete view_.get();
}

void CPlayerList::OnDocUpdate() {
  SetTextColour(wxui::ColourFromRef(doc_->GetColour(channel::kPlayerListFG)));
  SetBackgroundColour(wxui::ColourFromRef(doc_->GetColour(channel::kPlayerListBG)));
  Refresh();
}

void CPlayerList::OnSized(wxSizeEvent& event) {
  // The single column always fills the visible width.
  SetColumnWidth(0, GetClientSize().x);
  event.Skip();
}

void CPlayerList::OnTimer(wxTimerEvent&) {
  ChatClient& chat = doc_->GetChatClient();
  std::vector<channel::ListedMember> members;
  {
    // The channel library fills the list on its own thread.
    std::lock_guard<Tessera::Client> hold(chat);
    // Test, clear and copy happen under one lock. If the flag were cleared after the lock was
    // released, a change made in between would be lost until the next one.
    if (!chat.membersChanged().signaled()) return;
    chat.membersChanged().clear();
    int index = 0;
    // index is the member's place in the client's own list. Sorting moves the rows, so it is kept
    // with each member and stored as the row's item data.
    for (const ChatClient::Member& m : chat.members()) members.push_back({m.name.str(), m.flags, index++});
  }
  // From here on only the copy is used, so sorting and filling the control don't hold up the
  // channel library's thread.
  channel::SortMembers(&members);
  Freeze();
  // The rows are rebuilt from scratch, which also drops the selection: GetSelectedName is empty
  // until the user picks a member again.
  DeleteAllItems();
  std::string names;
  for (size_t i = 0; i < members.size(); ++i) {
    const channel::ListedMember& m = members[i];
    // Flags 0x14, an away friend, give 1 + 5 = 6, the friend icon with the away sign.
    const int image = channel::MemberImage(m.flags) + (channel::MemberAway(m.flags) ? 5 : 0);
    const long row = InsertItem(long(i), wxString::FromUTF8(m.name), image);
    SetItemData(row, m.index);
    names += (i ? " " : "") + m.name;
  }
  Thaw();
  wxui::Note("player list: " + names);
}

// An empty result means no selection, which channel::ChatLineFor treats as no member.
std::string CPlayerList::GetSelectedName() const {
  const long row = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
  return row < 0 ? std::string() : Utf8(GetItemText(row));
}

bool CPlayerList::HasSelection() const { return GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED) >= 0; }

// ---- CChatFrame

CChatFrame::CChatFrame(wxWindow* parent, CHWGChanDoc* doc) : wxPanel(parent, wxID_ANY), doc_(doc) {
  split_ = new wxSplitterWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSP_NOBORDER | wxSP_LIVE_UPDATE);
  split_->SetSashInvisible(true);
  text_ = new CChatText(split_, doc);
  players_ = new CPlayerList(split_, doc);
  split_->SplitVertically(text_, players_);
  // With gravity 1.0 extra width goes to the chat text on the left; OnSized then sets the exact
  // position.
  split_->SetSashGravity(1.0);

  auto* bar = new wxBoxSizer(wxHORIZONTAL);
  line_ = new wxTextCtrl(this, IDC_CHAT_LINE, wxString(), wxDefaultPosition, wxDefaultSize, wxTE_PROCESS_ENTER);
  auto* send = new wxButton(this, IDC_SEND, T(IDS_SEND));
  send->SetDefault();
  bar->Add(line_, 1, wxALIGN_CENTRE_VERTICAL | wxRIGHT, 4);
  bar->Add(send, 0, wxRIGHT, 4);
  bar->Add(new wxButton(this, IDC_HELP, T(IDS_HELP)), 0, wxRIGHT, 4);
  bar->Add(new wxButton(this, IDC_ROOMS, T(IDS_ROOMS)));
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(split_, 1, wxEXPAND);
  sizer->Add(bar, 0, wxEXPAND | wxALL, 3);
  SetSizer(sizer);

  // The button and the Enter key share one handler. Enter only arrives as an event because the
  // input line has wxTE_PROCESS_ENTER.
  Bind(wxEVT_BUTTON, &CChatFrame::OnSend, this, IDC_SEND);
  Bind(wxEVT_TEXT_ENTER, &CChatFrame::OnSend, this, IDC_CHAT_LINE);
  Bind(wxEVT_BUTTON, &CChatFrame::OnHelp, this, IDC_HELP);
  Bind(wxEVT_BUTTON, &CChatFrame::OnRooms, this, IDC_ROOMS);
  Bind(wxEVT_CONTEXT_MENU, &CChatFrame::OnContextMenu, this);
  // Bound on the splitter, not on this panel, so the event carries the width that the sash
  // divides.
  split_->Bind(wxEVT_SIZE, &CChatFrame::OnSized, this);
}

void CChatFrame::OnSized(wxSizeEvent& event) {
  // The member list keeps a sixth of the width.
  const int width = event.GetSize().x;
  // At a width of 600 the sash goes to 500 and leaves 100 for the members. A width of 0, before
  // the first real layout, is passed over.
  if (width > 0) split_->SetSashPosition(width - width / 6);
  event.Skip();
}

void CChatFrame::PutInChatLine(const std::string& text) {
  line_->SetFocus();
  // With everything selected, WriteText replaces the old line and leaves the cursor behind the new
  // text, so typing can go on after a prepared "/whisper 'Bob' ".
  line_->SelectAll();
  line_->WriteText(wxString::FromUTF8(text));
}

void CChatFrame::OnSend(wxCommandEvent&) {
  const std::string text = Utf8(line_->GetValue());
  // An empty line sends nothing. Otherwise the line is cleared and gets the focus back for the
  // next message.
  if (text.empty()) return;
  doc_->GetChatClient().sendChat(text.c_str());
  line_->Clear();
  line_->SetFocus();
}

void CChatFrame::OnHelp(wxCommandEvent&) { doc_->GetChatClient().sendChat("/?"); }

void CChatFrame::OnRooms(wxCommandEvent&) {
  CRoomsDialog dialog(this, doc_);
  // FillRooms has already shown the error when it returns false, so the dialog just doesn't open.
  if (dialog.FillRooms()) wxui::ShowModal(dialog);
}

void CChatFrame::OnContextMenu(wxContextMenuEvent&) {
  wxMenu* menu = MakeChatMenu();
  // Its commands go to the main frame (through the parents).
  PopupMenu(menu);
  // PopupMenu returns once the menu is closed and doesn't take ownership, so the menu is deleted
  // here.
  delete menu;
}

// The caller owns the returned menu; its submenus are freed with it. The ids, wrapped by MenuId,
// are those of the table in channel::ChatCommands, plus ID_CHAT_WHISPER, which has no row there.
wxMenu* MakeChatMenu() {
  auto* menu = new wxMenu;
  const struct {
    int id;
    const char* text;
  } first[] = {{ID_CHAT_CLAP, "/Clap"}, {ID_CHAT_GIGGLE, "/Giggle"}, {ID_CHAT_HUG, "/Hug"},   {ID_CHAT_KISS, "/Kiss"},
               {ID_CHAT_LAUGH, "/Laugh"}, {ID_CHAT_NOD, "/Nod"},     {ID_CHAT_SLAP, "/Slap"}, {ID_CHAT_SMILE, "/Smile"},
               {ID_CHAT_WINK, "/Wink"},   {ID_CHAT_WAVE, "/Wave"},   {ID_CHAT_AWAY, "/Away"}};
  for (const auto& item : first) menu->Append(MenuId(item.id), item.text);
  auto* colours = new wxMenu;
  const char* colourNames[] = {"Blue", "Green", "Red", "Cyan", "Gray", "Light Gray", "Magenta", "Orange", "Pink", "Yellow",
                               "White", "Coral", "Gold", "Tan", "Khaki", "Lavender", "Hotpink", "Plum", "Aquamarine", "Skyblue"};
  const int colourIds[] = {ID_COLOR_BLUE,   ID_COLOR_GREEN,  ID_COLOR_RED,      ID_COLOR_CYAN,    ID_COLOR_GRAY,
                           ID_COLOR_LIGHTGRAY, ID_COLOR_MAGENTA, ID_COLOR_ORANGE, ID_COLOR_PINK,    ID_COLOR_YELLOW,
                           ID_COLOR_WHITE,  ID_COLOR_CORAL,  ID_COLOR_GOLD,     ID_COLOR_TAN,     ID_COLOR_KHAKI,
                           ID_COLOR_LAVENDER, ID_COLOR_HOTPINK, ID_COLOR_PLUM,  ID_COLOR_AQUAMARINE, ID_COLOR_SKYBLUE};
  // Names and ids are paired by position and the loop runs over the ids, so a new colour must go
  // into both arrays at the same place.
  for (size_t i = 0; i < std::size(colourIds); ++i) colours->Append(MenuId(colourIds[i]), colourNames[i]);
  menu->AppendSubMenu(colours, "/Color");
  menu->Append(MenuId(ID_CHAT_FRIEND), "/Friend");
  menu->Append(MenuId(ID_CHAT_IGNORE), "/Ignore");
  auto* languages = new wxMenu;
  languages->Append(MenuId(ID_LANGUAGE_ENGLISH), "English");
  languages->Append(MenuId(ID_LANGUAGE_GERMAN), "German");
  menu->AppendSubMenu(languages, "/Language");
  const struct {
    int id;
    const char* text;
  } last[] = {{ID_CHAT_WHISPER, "/Whisper"}, {ID_CHAT_WHO, "/Who"}, {ID_CHAT_DISCONNECT, "/Disconnect"},
              {ID_CHAT_MUTE, "/Mute"},       {ID_CHAT_OP, "/Op"},   {ID_CHAT_PUSH, "/Push"}};
  for (const auto& item : last) menu->Append(MenuId(item.id), item.text);
  return menu;
}

// ---- Rooms

CRoomsDialog::CRoomsDialog(wxWindow* parent, CHWGChanDoc* doc) : wxDialog(parent, IDD_ROOMS, T(IDS_ROOMS_TITLE)), doc_(doc) {
  rooms_ = new wxListBox(this, IDC_ROOM_LIST, wxDefaultPosition, wxSize(240, 160));
  auto* buttons = new wxBoxSizer(wxVERTICAL);
  auto* join = new wxButton(this, IDC_JOIN, T(IDS_JOIN));
  join->SetDefault();
  buttons->Add(join, 0, wxBOTTOM, 4);
  buttons->Add(new wxButton(this, IDC_CREATE, T(IDS_CREATE)), 0, wxBOTTOM, 4);
  buttons->Add(new wxButton(this, wxID_CANCEL, T(IDS_CANCEL)));
  auto* sizer = new wxBoxSizer(wxHORIZONTAL);
  sizer->Add(rooms_, 1, wxEXPAND | wxALL, 8);
  sizer->Add(buttons, 0, wxALL, 8);
  SetSizerAndFit(sizer);
  CentreOnParent();
  Bind(wxEVT_BUTTON, &CRoomsDialog::OnJoin, this, IDC_JOIN);
  Bind(wxEVT_LISTBOX_DCLICK, &CRoomsDialog::OnJoin, this, IDC_ROOM_LIST);
  Bind(wxEVT_BUTTON, &CRoomsDialog::OnCreate, this, IDC_CREATE);
}

// To be called once before the dialog is shown. Messages and progress belong to the parent because
// the dialog itself isn't visible yet.
bool CRoomsDialog::FillRooms() {
  ChatClient& chat = doc_->GetChatClient();
  bool ok;
  {
    // Lives only in this block, so the progress window is gone before an error box can appear.
    CProgressWnd progress(GetParent() ? wxGetTopLevelParent(GetParent()) : nullptr, channel::Text(IDS_GETTING_ROOMS));
    ok = chat.getRooms();
  }
  if (!ok) {
    wxui::MessageBox(GetParent(), T(IDS_ERR_ROOM_LIST), T(IDS_APP_TITLE));
    return false;
  }
  // The room's id itself is stored in the client data pointer, not an address: room 7 is the
  // pointer value 7. Nothing has to be freed, and OnJoin casts it back.
  for (const ChatClient::Room& room : chat.rooms())
    rooms_->Append(wxString::FromUTF8(room.name.str()), reinterpret_cast<void*>(intptr_t(room.id)));
  return true;
}

void CRoomsDialog::OnJoin(wxCommandEvent&) {
  const int row = rooms_->GetSelection();
  // Join without a selected room leaves the dialog open.
  if (row == wxNOT_FOUND) return;
  doc_->GetChatClient().joinRoom(int(reinterpret_cast<intptr_t>(rooms_->GetClientData(unsigned(row)))));
  EndModal(wxID_OK);
}

void CRoomsDialog::OnCreate(wxCommandEvent&) {
  ChatClient& chat = doc_->GetChatClient();
  std::string name = channel::Text(IDS_ROOM_OF);
  const size_t at = name.find("%s");
  // Only the placeholder is replaced: "Room of %s" would become "Room of Bob" for the user Bob. A
  // text without "%s" is offered unchanged.
  if (at != std::string::npos) name.replace(at, 2, chat.userName().str());
  CCreateRoomDialog create(this, name);
  // Cancelling, or confirming an empty name below, returns to the room list; only a created room
  // closes both dialogs.
  if (wxui::ShowModal(create) != wxID_OK) return;
  const std::string chosen = create.GetRoomName();
  if (chosen.empty()) return;
  chat.createRoom(0, chosen.c_str());
  EndModal(wxID_OK);
}

CCreateRoomDialog::CCreateRoomDialog(wxWindow* parent, const std::string& name)
    : wxDialog(parent, IDD_CREATEROOM, T(IDS_CREATEROOM_TITLE)) {
  name_ = new wxTextCtrl(this, IDC_ROOM_NAME, wxString::FromUTF8(name), wxDefaultPosition, wxSize(260, -1));
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(new wxStaticText(this, wxID_ANY, T(IDS_CREATEROOM_PROMPT)), 0, wxALL, 8);
  sizer->Add(name_, 0, wxEXPAND | wxLEFT | wxRIGHT, 8);
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  auto* ok = new wxButton(this, wxID_OK, "OK");
  ok->SetDefault();
  buttons->Add(ok, 0, wxRIGHT, 4);
  buttons->Add(new wxButton(this, wxID_CANCEL, T(IDS_CANCEL)));
  sizer->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 8);
  SetSizerAndFit(sizer);
  CentreOnParent();
}

// Reads the control, so it works after ShowModal has returned, as long as the dialog object still
// exists. OnCreate keeps it on the stack for that.
std::string CCreateRoomDialog::GetRoomName() const { return Utf8(name_->GetValue()); }
