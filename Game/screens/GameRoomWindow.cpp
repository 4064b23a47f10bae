// The game room's window: the rows, the host's controls, the logo list and the chat over the
// room's state (net/GameRoom), and the room's message boxes. The window draws its rows itself and
// answers clicks by the places it drew them at, laid out on a 1024 x 768 grid scaled to the screen,
// inside the page boxes that the menu background draws behind it.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "gui/GuiButton.h"
#include "gui/GuiManager.h"
#include "gui/GuiMessageBox.h"
#include "gui/GuiServices.h"
#include "gui/GuiTextInput.h"
#include "net/GameRoom.h"
#include "net/GameServer.h"
#include "net/MapDescription.h"
#include "platform/fs/Fs.h"
#include "render/Cr2D.h"
#include "render/CrFont.h"
#include "render/CrFrame.h"
#include "render/CrTexture.h"
#include "render/CrTextureCache.h"
#include "render/CrTransform.h"
#include "screens/MenuBackground.h"
#include "screens/ScreenServices.h"
#include "services/CLogManager.h"
#include "services/FileLibrary.h"
#include "services/TextDatabase.h"

namespace {

// constexpr, so that the page boxes shared with the menu background can feed the layout checks
// below at compile time.
constexpr GuiRect Grid(const MenuRect& r) { return {r.left, r.top, r.right, r.bottom}; }

// The page's boxes on the 1024 x 768 grid (the menu background draws them): the rows; the
// settings with the logo list and the buttons under them; the chat with its input at the bottom.
// Everything ends above the legal strip at the foot of the screen (0.92 of its height).
constexpr GuiRect kRowsBox = Grid(kGameRoomBoxes[0]);
constexpr GuiRect kSettingsBox = Grid(kGameRoomBoxes[1]);
constexpr GuiRect kChatBox = Grid(kGameRoomBoxes[2]);
// DrawChat stops its lines at the top of this box, so moving it up or down changes how many chat
// lines fit.
constexpr GuiRect kInputBox{36, 621, 579, 645};
constexpr GuiRect kStartButton{611, 617, 791, 657};
constexpr GuiRect kBackButton{803, 617, 983, 657};
// Row p starts at 114 + 38p, so the eighth (p = 7) starts at 380 and its 36 high logo ends at 416.
constexpr int kHeadY = 92, kRowTop = 114, kRowHeight = 38;
constexpr int kLogoListTop = 420;
constexpr int kLogosShown = 4;
// Eight rows (with their logos) in the rows' box; the buttons in the settings' box; nothing on the
// legal strip (from 0.92 x 768).
static_assert(kRowTop + 7 * kRowHeight + 36 <= kRowsBox.bottom);
static_assert(kStartButton.top > kSettingsBox.top && kBackButton.right < kSettingsBox.right &&
              kBackButton.bottom < kSettingsBox.bottom);
// 707 is 0.92 x 768 = 706.56 rounded up.
static_assert(kInputBox.bottom < kChatBox.bottom && kSettingsBox.bottom < 707);

const char* Text(const char* key) { return theTextDatabase().GetText(key); }

// Returns a reference to the one static pointer, so callers can both read and replace it; null
// means that no message box is known.
GuiMessageBox*& NetBox() {
  static GuiMessageBox* box = nullptr;
  return box;
}

// Falls back to the grid's own width when the manager reports no size. The result is therefore
// above zero, which OnMouseButton needs because it divides by it.
int ScreenW() {
  int w = 0, h = 0;
  GuiManager::ScreenSize(&w, &h);
  return w > 0 ? w : 1024;
}
int ScreenH() {
  int w = 0, h = 0;
  GuiManager::ScreenSize(&w, &h);
  return h > 0 ? h : 768;
}
// Grid to screen pixels, multiplying before dividing so that the integer division loses less than
// a pixel. On 1920 x 1080 kStartButton {611, 617, 791, 657} becomes {1145, 867, 1483, 923}.
GuiRect Scaled(const GuiRect& r) {
  const int w = ScreenW(), h = ScreenH();
  return {r.left * w / 1024, r.top * h / 768, r.right * w / 1024, r.bottom * h / 768};
}
// The right and bottom edges are outside, so rectangles that touch never both claim a point.
bool Inside(const GuiRect& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

class GameRoomView;
// The view now open, or null. Open, close and ForgetRoomWindows write through this reference.
GameRoomView*& TheView() {
  static GameRoomView* view = nullptr;
  return view;
}

// The room's windows go with all windows (the mission the room started loads).
void ForgetRoomWindows() {
  // Only forgets the pointers and removes nothing itself; the windows are already going with the
  // rest.
  TheView() = nullptr;
  NetBox() = nullptr;
}

class GameRoomView : public GuiWidget {
 public:
  // The view covers the whole screen. The input and the buttons get their scaled rectangles once,
  // here, while the rows, settings, logos and chat are scaled anew at each Draw.
  explicit GameRoomView(GameRoom* room) : GuiWidget(GuiRect{0, 0, ScreenW(), ScreenH()}), room_(room) {
    flags_ = crTGet("data\\layout", "flags", 1);
    // The logos of the archive and of the disk, as every other game file.
    FileLibrary& library = theFileLibrary();
    FileFindState* find = nullptr;
    while (library.FindFiles("data\\logos", "*.tga", &find)) logoFiles_.push_back(FileLibrary::FindName(find));
    // Sorted before the textures are loaded, so that logoTextures_[i] belongs to logoFiles_[i].
    // DrawLogoList and the click on a logo both rely on that shared index.
    std::sort(logoFiles_.begin(), logoFiles_.end());
    for (const std::string& file : logoFiles_) logoTextures_.push_back(LoadLogoTexture("data\\logos", file.c_str()));
    input_ = new GuiTextInput(Scaled(kInputBox));
    input_->SetCallback(&GameRoomView::OnChatEnter, this);
    AddChild(input_);
    // Only the host gets a start button; guests have just the way back.
    if (theGameServer().IsServer()) {
      auto* start = new GuiTextButton(Scaled(kStartButton), Text("lm_play"), 3);
      // The lambda captures nothing, as it serves as a plain callback; the view reaches it through
      // the data pointer given after it.
      start->SetClickCallback(
          [](GuiWidget*, void* data) {
            static_cast<GameRoomView*>(data)->room_->PressStart();
            return 1;
          },
          this);
      AddChild(start);
    }
    auto* back = new GuiTextButton(Scaled(kBackButton), Text("lm_back"), 3);
    back->SetClickCallback(
        [](GuiWidget*, void* data) {
          static_cast<GameRoomView*>(data)->room_->PressBack();
          return 1;
        },
        this);
    AddChild(back);
  }

  // Row rectangles of screen position p on the grid.
  static constexpr int RowTop(int p) { return kRowTop + p * kRowHeight; }
  // Name, flag, island and kick rectangles are 32 high in a 38 pitch, leaving 6 between rows. Draw
  // scales these rectangles and OnMouseButton tests the same ones unscaled, so moving one here
  // moves both the picture and its click area.
  static GuiRect NameRect(int p) { return {36, RowTop(p), 196, RowTop(p) + 32}; }
  static GuiRect FlagRect(int p) { return {204, RowTop(p), 248, RowTop(p) + 32}; }
  static GuiRect IslandRect(int p) { return {262, RowTop(p), 412, RowTop(p) + 32}; }
  static GuiRect LogoRect(int p) { return {420, RowTop(p), 456, RowTop(p) + 36}; }
  static GuiRect KickRect(int p) { return {474, RowTop(p), 578, RowTop(p) + 32}; }
  // The logo list under the settings.
  static GuiRect ListLogoRect(int i) { return {649 + i * 72, kLogoListTop, 713 + i * 72, kLogoListTop + 64}; }
  // The arrows are 32 square, centred on the 64 high logos. The fourth logo ends at 713 + 3 x 72 =
  // 929, 8 short of the right arrow, the same gap as after the left one.
  static GuiRect LeftArrow() { return {609, kLogoListTop + 16, 641, kLogoListTop + 48}; }
  static GuiRect RightArrow() { return {937, kLogoListTop + 16, 969, kLogoListTop + 48}; }

  int Draw(const GuiPoint*) override {
    if (!IsShown()) return 0;
    const bool host = theGameServer().IsServer();
    crTBind(-1, 0);
    SetFont(3);
    // Only the y of this flat rectangle matters; the x of each heading comes from the column of
    // row 0.
    const int headY = Scaled(GuiRect{0, kHeadY, 0, kHeadY}).top;
    Print(Scaled(NameRect(0)).left, headY, Text("lm_players"), 0xFFFFFFFFu);
    Print(Scaled(FlagRect(0)).left, headY, Text("lm_alliance"), 0xFFFFFFFFu);
    Print(Scaled(IslandRect(0)).left + 40 * ScreenW() / 1024, headY, Text("lm_island"), 0xFFFFFFFFu);
    // p is a place on the screen, not an index into room_->rows; RowAt translates between the two.
    for (int p = 0; p < GameRoom::kPositions; ++p) {
      const int row = RowAt(p);
      if (row < 0) {
        // Position 0 has no slot type to show, and the host can't change it by a click either.
        if (p == 0) continue;
        const int type = room_->slotTypes[p];
        const char* key = type == GameRoom::kAwaiting ? "lm_awaiting" : type == GameRoom::kComputer ? "lm_computer"
                                                                                                    : "lm_NotUsed";
        // Guests don't see unused slots. The host does, because a click on the name cycles the
        // slot back into use.
        if (!host && type == GameRoom::kNotUsed) continue;
        const GuiRect r = Scaled(NameRect(p));
        if (host) Box(r, 0x80203020u, 0xFF00A000u);
        Print(r.left + 4, r.top + 8, Text(key), 0xFFA0A0A0u);
        continue;
      }
      const GameRoom::Row& rw = room_->rows[row];
      const GuiRect name = Scaled(NameRect(p));
      // The green outline marks what can be clicked, here the host's way to change a computer
      // player's slot.
      if (host && p > 0 && rw.computer) Box(name, 0x80203020u, 0xFF00A000u);
      Print(name.left + 4, name.top + 8, HudLiteralText(rw.name.c_str()).c_str(),
            row == room_->ownRow ? 0xFF0CDDFFu : 0xFFFFFFFFu);
      const GuiRect flag = Scaled(FlagRect(p));
      crTBind(flags_, 0);
      // The flags texture holds two pictures side by side: u from 0 to 0.5 without the alliance,
      // 0.5 to 1 with it.
      DrawGuiQuad(float(flag.left), float(flag.top), float(flag.right), float(flag.bottom), 0xFFFFFFFFu,
                  rw.alliance ? 0.5f : 0.0f, 0.0f, rw.alliance ? 1.0f : 0.5f, 1.0f);
      crTBind(-1, 0);
      const GuiRect island = Scaled(IslandRect(p));
      // A player picks his own island until the islands are locked; the host also picks for the
      // computer players.
      const bool mayChoose = (row == room_->ownRow && !room_->islandsLocked) || (host && rw.computer);
      if (mayChoose) Box(island, 0x80203020u, 0xFF00A000u);
      const char* isle = theMapDescription().IslandName(rw.island);
      // The temporary string from HudLiteralText lives until the end of this whole statement, so
      // its c_str() is still valid inside Print.
      Print(island.left + 4, island.top + 8, isle ? HudLiteralText(isle).c_str() : Text("lm_TextNoIsle"),
            0xFFFFFFFFu);
      const GuiRect logo = Scaled(LogoRect(p));
      // The first Draw that meets a logo loads it; later frames find it in rowLogos_.
      const int texture = Logo(rw.logoDir + "\\" + rw.logoFile, rw.logoDir, rw.logoFile);
      if (texture >= 0) {
        crTBind(texture, 0);
        DrawGuiQuad(float(logo.left), float(logo.top), float(logo.right), float(logo.bottom), 0xFFFFFFFFu);
        crTBind(-1, 0);
      }
      // The kick button is shown to the host for other human players, not for himself or the
      // computer rows.
      if (host && !rw.computer && row != room_->ownRow) {
        const GuiRect kick = Scaled(KickRect(p));
        Box(kick, 0x88008800u, 0xFF00BB00u);
        Print(kick.left + 6, kick.top + 8, Text("lm_kick"), 0xFFFFFFFFu);
      }
    }
    DrawSettings();
    DrawLogoList();
    DrawChat();
    Box(Scaled(kInputBox), 0x80203020u, 0xFF00A000u);  // where the chat is typed
    const GuiPoint origin{0, 0};
    // The children come last so that the input's text and the buttons lie over the boxes drawn
    // above.
    for (int i = 0; i < GetChildCount(); ++i) GetChild(i)->Draw(&origin);
    return 0;
  }

  int OnMouseButton(int button, int down, int x, int y) override {
    // Only a press of button 0 is handled here; releases and the other buttons go to the base
    // class.
    if (button != 0 || !down) return GuiWidget::OnMouseButton(button, down, x, y);
    // Back on the grid.
    const int gx = x * 1024 / ScreenW(), gy = y * 768 / ScreenH();
    GameRoom* room = room_;
    const bool host = theGameServer().IsServer();
    // The arrows answer under the same conditions that DrawLogoList shows them. With 10 logos the
    // offset stops at 6, since 6 + 4 is no longer below 10.
    if (Inside(LeftArrow(), gx, gy) && logoOffset_ > 0) {
      --logoOffset_;
      return 1;
    }
    if (Inside(RightArrow(), gx, gy) && logoOffset_ + kLogosShown < int(logoFiles_.size())) {
      ++logoOffset_;
      return 1;
    }
    for (int i = 0; i < kLogosShown; ++i)
      if (Inside(ListLogoRect(i), gx, gy) && logoOffset_ + i < int(logoFiles_.size())) {
        room->ChooseLogo(logoFiles_[size_t(logoOffset_ + i)].c_str());
        return 1;
      }
    for (int p = 0; p < GameRoom::kPositions; ++p) {
      const int row = RowAt(p);
      if (row < 0) {
        // A slot without a row is addressed by its position p, since there is no row index to
        // give.
        if (host && p > 0 && Inside(NameRect(p), gx, gy)) room->SetSlotType(p, NextSlotType(room->slotTypes[p]));
        continue;
      }
      const GameRoom::Row& rw = room->rows[row];
      if (Inside(FlagRect(p), gx, gy)) {
        room->ToggleAlliance(row);
        return 1;
      }
      if (Inside(IslandRect(p), gx, gy)) {
        // Steps to the next island and wraps round: with maxPlayers 4, island 3 is followed by 0.
        // The max keeps the modulus from being zero.
        const int next = (rw.island + 1) % std::max(1, room->maxPlayers);
        if (row == room->ownRow)
          room->ChooseIsland(next);
        else if (host && rw.computer)
          room->ChooseComputerIsland(row, next);
        return 1;
      }
      if (host && Inside(KickRect(p), gx, gy)) {
        room->KickRow(row);
        return 1;
      }
      if (host && rw.computer && Inside(NameRect(p), gx, gy)) {
        // A computer's slot has a row, so its name click lands here rather than in the empty slot
        // branch above; its next type is kNotUsed.
        room->SetSlotType(p, NextSlotType(GameRoom::kComputer));
        return 1;
      }
    }
    return 1;
  }

  GameRoom* room_;

 private:
  // The cycle is awaiting, computer, not used and back to awaiting; a value outside these also
  // gives awaiting.
  static int NextSlotType(int type) { return type == GameRoom::kAwaiting ? GameRoom::kComputer
                                             : type == GameRoom::kComputer ? GameRoom::kNotUsed
                                                                           : GameRoom::kAwaiting; }
  int RowAt(int position) const {
    // Returns the index of the first valid row at this position, or -1 when nobody sits there.
    // Keep the two numbers apart: ToggleAlliance and KickRow take the row index, SetSlotType the
    // position.
    for (int r = 0; r < GameRoom::kRows; ++r)
      if (room_->rows[r].valid && room_->rows[r].position == position) return r;
    return -1;
  }
  // The rows' pictures, loaded once each (-1 stays: a missing file is not asked for every frame).
  int Logo(const std::string& key, const std::string& dir, const std::string& file) {
    // The key is directory and file together, so a player who changes his logo gets a new entry.
    // Old entries stay as long as the view does.
    for (const auto& [k, t] : rowLogos_)
      if (k == key) return t;
    rowLogos_.push_back({key, LoadLogoTexture(dir.c_str(), file.c_str())});
    return rowLogos_.back().second;
  }
  // The font and its scale are shared state, so both are set together; a scale left by other
  // drawing would otherwise carry over.
  static void SetFont(int slot) {
    crFontSelect(slot);
    crFontSetScale(1.0f, 1.0f, 0.0f);
  }
  static void Print(int x, int y, const char* text, uint32_t argb) {
    crFontSetColor(argb);
    crFontPrint(x, y, text, -1);
  }
  // The fill and outline calls take left, right, top, bottom, unlike GuiRect's left, top, right,
  // bottom. The texture is unbound first so that the box is plain colour.
  static void Box(const GuiRect& r, uint32_t fill, uint32_t outline) {
    crTBind(-1, 0);
    crFillRect(float(r.left) - 0.5f, float(r.right) - 0.5f, float(r.top) - 0.5f, float(r.bottom) - 0.5f, fill);
    crDrawRectOutline(float(r.left) - 0.5f, float(r.right) - 0.5f, float(r.top) - 0.5f, float(r.bottom) - 0.5f,
                      outline, -1.0f);
  }
  // Centres the text by its measured width; the 6 lifts it by about half a line. In a 32 wide
  // arrow a text of 8 starts 12 from the left.
  static void Button(const GuiRect& r, const char* text) {
    Box(r, 0x88008800u, 0xFF00BB00u);
    SetFont(3);
    const int tw = GuiTextWidth(text);
    Print(r.left + (r.right - r.left - tw) / 2, r.top + (r.bottom - r.top) / 2 - 6, text, 0xFFFFFFFFu);
  }
  // Prints in the font that Draw selected before calling it, and doesn't select one itself.
  void DrawSettings() const {
    const GameServer& server = theGameServer();
    const GuiRect box = Scaled(kSettingsBox);
    int y = box.top + 10;
    const int step = 22 * ScreenH() / 768;
    // Prints one label and value, then moves y down, so the order of the calls below is the order
    // on the screen and a skipped line leaves no gap.
    auto line = [&](const char* key, const std::string& value) {
      Print(box.left + 8, y, Text(key), 0xFFA0A0A0u);
      // The values line up in the box's second half, after a long label.
      const int x = std::max(box.left + 8 + (box.right - box.left) / 2, box.left + 16 + GuiTextWidth(Text(key)));
      Print(x, y, value.c_str(), 0xFFFFFFFFu);
      y += step;
    };
    const MapDescription& map = theMapDescription();
    // The server's mission name stands in while the map description has no name.
    line("lm_mission", HudLiteralText(map.mapName.empty() ? server.missionName : map.mapName.c_str()));
    line("lm_numberplayers", std::to_string(room_->PlayerCount()));
    line("lm_gamemode", Text(server.combatMode == 2 ? "mode_combat" : "mode_normal"));
    line("lm_turntimegener", Text(server.lobbyTurnMinutes > 0 ? "lm_ttlimityes" : "lm_ttlimitno"));
    if (server.lobbyTurnMinutes > 0) line("lm_turntime", std::to_string(server.lobbyTurnMinutes));
    line("lm_techlevel", Text(server.techLevel == 2 ? "lm_tllevel2" : server.techLevel == 1 ? "lm_tllevel1"
                                                                                           : "lm_tlbasic"));
  }
  void DrawLogoList() const {
    for (int i = 0; i < kLogosShown; ++i) {
      // With fewer than four files, or a logo that didn't load, the place stays empty and the
      // others keep theirs.
      const size_t k = size_t(logoOffset_ + i);
      if (k >= logoFiles_.size() || logoTextures_[k] < 0) continue;
      const GuiRect r = Scaled(ListLogoRect(i));
      crTBind(logoTextures_[k], 0);
      DrawGuiQuad(float(r.left), float(r.top), float(r.right), float(r.bottom), 0xFFFFFFFFu);
    }
    crTBind(-1, 0);
    // An arrow only where the list can move that way.
    if (logoOffset_ > 0) Button(Scaled(LeftArrow()), "<");
    if (logoOffset_ + kLogosShown < int(logoFiles_.size())) Button(Scaled(RightArrow()), ">");
  }
  void DrawChat() const {
    SetFont(3);
    const GuiRect box = Scaled(kChatBox);
    // The floor of 12 also keeps the division below from dividing by zero when the font gives no
    // height.
    const int lineHeight = std::max(12, GuiTextHeight("Ag"));
    // The newest lines that fit above the input.
    const int fit = std::max(1, (Scaled(kInputBox).top - box.top - 6) / lineHeight);
    const size_t first = room_->chat.size() > size_t(fit) ? room_->chat.size() - size_t(fit) : 0;
    int y = box.top + 4;
    for (size_t i = first; i < room_->chat.size(); ++i) {
      const GameRoom::ChatLine& line = room_->chat[i];
      // The line's colour gets full alpha here.
      Print(box.left + 6, y, HudLiteralText(line.text.c_str()).c_str(), 0xFF000000u | line.colour);
      y += lineHeight;
    }
  }
  static int OnChatEnter(GuiWidget*, void* data) {
    auto* view = static_cast<GameRoomView*>(data);
    if (view->input_->IsActive()) return 0;  // still typing
    // The text is copied before the input is cleared, then sent; an empty line only clears the
    // input.
    const std::string text = view->input_->Text();
    view->input_->SetText("");
    if (!text.empty()) view->room_->SendChat(text.c_str());
    return 0;
  }

  TextureSlot flags_ = -1;
  std::vector<std::string> logoFiles_;
  // Parallel to logoFiles_; a negative slot means that the logo has no texture and is not drawn.
  std::vector<TextureSlot> logoTextures_;
  // Index of the first logo in the list's four places, changed only by the arrows.
  int logoOffset_ = 0;
  std::vector<std::pair<std::string, TextureSlot>> rowLogos_;
  GuiTextInput* input_ = nullptr;
};

}  // namespace

void OpenGameRoomWindow(GameRoom* room) {
  GuiManager& gui = theGuiManager();
  gui.AddRemoveAllListener(ForgetRoomWindows);
  // At most one room view is kept: an earlier one goes first, but only if the manager still has
  // it.
  if (GameRoomView* old = TheView(); old && gui.HasWindow(old)) gui.RemoveWindow(old, 1);
  auto* view = new GameRoomView(room);
  TheView() = view;
  view->Show(true);
  gui.AddWindow(view);
  gui.BringToFront(view);
}

void CloseGameRoomWindow(GameRoom* room) {
  GameRoomView* view = TheView();
  // A room closes only its own view; a call for another room leaves the open one alone.
  if (!view || view->room_ != room) return;
  GuiManager& gui = theGuiManager();
  if (gui.HasWindow(view)) gui.RemoveWindow(view, 1);
  TheView() = nullptr;
}

void RedrawGameRoomWindow(GameRoom*) {
  // The window draws the room's state every frame.
}

// The pointer alone is not enough, as the manager may have dropped the window without
// CloseGameRoomWindow being called.
bool GameRoomPageOpen() { return TheView() != nullptr && theGuiManager().HasWindow(TheView()); }

void DrawGameRoomBoxes() {
  if (!GameRoomPageOpen()) return;
  const int w = ScreenW(), h = ScreenH();
  // On screen pixels and blended, also when the caller draws nothing else in 2D.
  crBegin2D();
  crSetRenderMode(1);
  crTBind(-1, 0);
  // These are the same boxes that kRowsBox, kSettingsBox and kChatBox come from, so the backs and
  // the window's contents share one layout.
  for (const MenuRect& box : kGameRoomBoxes) {
    const MenuRect r = ScalePageBox(box, w, h);
    const auto left = float(r.left), right = float(r.right), top = float(r.top), bottom = float(r.bottom);
    crFillRect(left, right, top, bottom, 0x80000000u);
    crDrawRectOutline(left, right, top, bottom, 0xFF00FF00u, -1.0f);
  }
  crEnd2D();
}

// In screen pixels, so it changes with the resolution; GameRoomTextWidth measures in the same
// unit.
int GameRoomChatWidth() { return Scaled(kChatBox).right - Scaled(kChatBox).left; }

int GameRoomTextWidth(const std::string& text) {
  // Measures in font 3, the one DrawChat prints with, and then selects the caller's font again. A
  // negative value means that there was none to go back to.
  const int previous = crFontSelected();
  crFontSelect(3);
  crFontSetScale(1.0f, 1.0f, 0.0f);
  const int width = static_cast<int>(crFontTextWidth(text.c_str()));
  if (previous >= 0) crFontSelect(previous);
  // Without the font (no display) every character counts 8 pixels.
  return width > 0 || text.empty() ? width : static_cast<int>(text.size()) * 8;
}

void ShowNetMessageBox(int index) {
  LogGeneral("ShowNetMessageBox: %d\n", index);
  GuiManager& gui = theGuiManager();
  GuiMessageBox*& box = NetBox();
  gui.AddRemoveAllListener(ForgetRoomWindows);
  // A new message replaces the one still open, so boxes don't pile up.
  if (box && gui.HasWindow(box)) gui.RemoveWindow(box, 1);
  box = nullptr;
  const int w = ScreenW(), h = ScreenH();
  char text[512];
  // A message too long for the buffer is cut at 511 characters and still terminated.
  std::snprintf(text, sizeof text, "%s %s ", "", NetMessageText(index));
  // The box takes the middle three sevenths of the screen each way: on 1024 x 768 from 292 to 731
  // across and from 219 to 548 down.
  box = new GuiMessageBox(GuiRect{2 * w / 7, 2 * h / 7, 5 * w / 7, 5 * h / 7}, text);
  box->Show(true);
  gui.AddWindow(box);
  gui.BringToFront(box);
}

int LoadLogoTexture(const char* directory, const char* file) {
  // crTPreload is global, so it is raised for this one load and then put back to whatever the
  // caller had. The slot returned may be negative, which callers must test before binding.
  const int previous = crTPreload;
  crTPreload = 1;
  const int slot = crTGet(directory, file, 1);
  crTPreload = previous;
  return slot;
}
