#include "GamePlayer.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <set>

#include "core/GameState.h"
#include "core/PlayerTable.h"
#include "core/RunFrame.h"
#include "gui/CommandBarActions.h"
#include "gui/GuiListBox.h"
#include "gui/GuiEdgeList.h"
#include "gui/GuiManager.h"
#include "gui/GuiMessageBox.h"
#include "gui/GuiServices.h"
#include "gui/GuiWidget.h"
#include "net/GameServer.h"
#include "objects/Entity.h"
#include "platform/fs/Fs.h"
#include "scenario/BriefingPlayer.h"
#include "scenario/EndOfGame.h"
#include "scenario/GameStateStruct.h"
#include "scenario/MissionServices.h"
#include "scenario/UnitTemplate.h"
#include "screens/ScreenServices.h"
#include "screens/SlotMenus.h"
#include "support/GameHarness.h"
#include "terrain/Grid.h"

using namespace testsupport;

int64_t WallMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

namespace {

constexpr int kWidth = kPlayWidth, kHeight = kPlayHeight;

// DirectInput codes of the game's keys; the first ones are the keys a player uses most.
struct KeyUse {
  int code;
  int weight;
  bool hold;  // a camera key: held for a while
};
const KeyUse kKeys[] = {
    {1, 12, false},   {64, 3, false},   {65, 3, false},   {15, 4, false},  {34, 3, false},  {35, 3, false},
    {47, 4, false},   {25, 3, false},   {17, 4, true},    {30, 4, true},   {31, 4, true},   {32, 4, true},
    {200, 3, true},   {208, 3, true},   {203, 3, true},   {205, 3, true},  {75, 2, true},   {77, 2, true},
    {72, 2, true},    {80, 2, true},    {78, 2, true},    {74, 2, true},   {45, 2, true},   {46, 2, false},
    {44, 2, false},   {42, 2, true},    {57, 2, false},   {28, 2, false},  {14, 1, false},  {16, 1, false},
    {18, 1, false},   {20, 1, false},   {22, 1, false},   {23, 1, false},  {24, 1, false},  {33, 1, false},
    {37, 1, false},   {38, 1, false},   {48, 1, false},   {49, 1, false},  {50, 1, false},  {51, 1, false},
    {52, 1, false},   {53, 1, false},   {59, 1, false},   {60, 1, false},  {62, 1, false},  {67, 1, false},
    {68, 1, false},   {87, 1, false},   {88, 1, false},   {82, 1, false},  {156, 1, false}, {201, 1, false},
    {207, 1, true},   {209, 1, false},  {2, 1, false},    {3, 1, false},   {4, 1, false},   {11, 1, false},
};
constexpr int kCtrl = 29, kShift = 42, kAlt = 56, kB = 48, kM = 50, kP = 25, kBackspace = 14, kEsc = 1;
// The camera keys W, A, S, D.
constexpr int kCameraKeys[] = {17, 30, 31, 32};

bool InMission() {
  return theGameState == GS_InGame && !BriefingPlayer::IsActive() && theFrameDriver().firstFrameDone;
}
bool InMenu() { return theGameState == GS_MainMenu || theGameState == GS_MenuWeather; }
bool OwnTurn() { return theGameStateStruct().TurnAlliance() == thePlayerTable().LocalAlliance(); }
bool MissionEnding() { return theGameState == GS_MissionWon || theGameState == GS_MissionLost; }
const std::string& CurrentMission() { return theMissionLoader().currentMission; }

void Collect(GuiWidget* w, std::vector<GuiWidget*>* out) {
  if (!w || !w->IsShown()) return;
  out->push_back(w);
  for (int i = 0; i < w->GetChildCount(); ++i) Collect(w->GetChild(i), out);
}

// Whether the save slot of the load or save page's entry holds a game.
bool SlotUsed(int index) {
  const char* name = SaveSlotName(index);
  return name && pfs::Exists((std::string("save\\") + name + "\\generic_data").c_str());
}

}  // namespace

bool GamePlayer::Run(int64_t untilMs, int minActions, bool campaignFirst) {
  untilMs_ = untilMs;
  if (campaignFirst && !PlayCampaign()) return false;
  for (int n = 0; n < minActions || WallMs() < untilMs; ++n)
    if (!Act(true)) return false;
  return !ended();
}

bool GamePlayer::TimeUp() const { return WallMs() >= untilMs_; }

bool GamePlayer::Move(int x, int y) {
  lastX_ = x;
  lastY_ = y;
  return Send("move", {x, y});
}

bool GamePlayer::Click(int x, int y, int button) {
  // Only the exit path clicks Exit: a menu can open under a click aimed at the mission (an order
  // given as the mission ends), and the Lobby button hands the program to the channel client.
  if (!exitClick_ && Forbidden(x, y)) {
    d_.Comment("a click on Exit or Lobby left out");
    return Pass(1);
  }
  Move(x, y);
  Send("down", {button, x, y});
  Pass(1);
  Send("up", {button, x, y});
  return Pass(r_.Between(1, 3));
}

bool GamePlayer::Tap(int code, int holdPasses) {
  Send("key", {code, 1});
  Pass(holdPasses);
  Send("key", {code, 0});
  return Pass(1);
}

bool GamePlayer::Type(const char* text) {
  for (const char* c = text; *c; ++c) {
    Send("char", {static_cast<unsigned char>(*c)});
    Pass(1);
  }
  return !ended();
}

// Where a click would end the program or hand it to the lobby: left to the exit path.
bool GamePlayer::Forbidden(int x, int y) const {
  for (const char* text : {"Exit", "Lobby"}) {
    const GuiWidget* w = game().FindWidget(text);
    if (!w) continue;
    const GuiRect r = w->ScreenRect();
    if (x >= r.left - 2 && x <= r.right + 2 && y >= r.top - 2 && y <= r.bottom + 2) return true;
  }
  return false;
}

// A point on a widget the window list shows; false when none is there.
bool GamePlayer::WidgetPoint(Point* p) {
  std::vector<GuiWidget*> all;
  GuiManager& gui = theGuiManager();
  for (int i = 0; i < gui.WindowCount(); ++i) Collect(gui.GetWindow(i), &all);
  for (int tries = 0; tries < 8 && !all.empty(); ++tries) {
    const GuiWidget* w = all[static_cast<size_t>(r_.Below(static_cast<int>(all.size())))];
    GuiRect r = w->ScreenRect();
    r.left = std::max(r.left, 0);
    r.top = std::max(r.top, 0);
    r.right = std::min(r.right, kWidth - 1);
    r.bottom = std::min(r.bottom, kHeight - 1);
    if (r.right <= r.left || r.bottom <= r.top) continue;
    if (r_.Chance(50)) {
      p->x = (r.left + r.right) / 2;
      p->y = (r.top + r.bottom) / 2;
    } else {
      p->x = r_.Between(r.left, r.right);
      p->y = r_.Between(r.top, r.bottom);
    }
    if (!Forbidden(p->x, p->y)) return true;
  }
  return false;
}

std::vector<GamePlayer::Entry> GamePlayer::ListEntries() const {
  std::vector<Entry> out;
  std::vector<GuiWidget*> all;
  GuiManager& gui = theGuiManager();
  for (int i = 0; i < gui.WindowCount(); ++i) Collect(gui.GetWindow(i), &all);
  for (GuiWidget* w : all)
    if (auto* list = dynamic_cast<GuiListBox*>(w)) {
      const GuiListBox::Layout l = list->GetLayout();
      const GuiRect r = list->ScreenRect();
      for (int i = list->GetFirstVisible(); i < list->GetCount() && i < list->GetFirstVisible() + l.visible; ++i)
        out.push_back({{r.left + l.itemsWidth / 2, r.top + (i - list->GetFirstVisible()) * l.itemHeight + l.itemHeight / 2},
                       i,
                       list->GetCount()});
    }
  return out;
}

GamePlayer::Point GamePlayer::AnyPoint() { return {r_.Below(kWidth), r_.Below(kHeight)}; }

// A point on the map: often an entity drawn last frame, else anywhere.
GamePlayer::Point GamePlayer::MapPoint() {
  const int anchors = GetPickAnchorCount();
  PickAnchor a;
  if (anchors > 0 && r_.Chance(40) && GetPickAnchor(r_.Below(anchors), &a) && a.x >= 0 && a.y >= 0 && a.x < kWidth &&
      a.y < kHeight)
    return {a.x, a.y};
  return AnyPoint();
}

bool GamePlayer::Drag(Point from, Point to, int button) {
  Move(from.x, from.y);
  Send("down", {button, from.x, from.y});
  Pass(1);
  const int steps = r_.Between(2, 8);
  for (int i = 1; i <= steps; ++i) {
    Move(from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps);
    Pass(1);
  }
  // A menu button takes a release that began elsewhere: where Exit or Lobby came under the end of
  // the drag while it ran, the button is let go off them.
  if (Forbidden(to.x, to.y)) {
    d_.Comment("a release on Exit or Lobby moved off them");
    for (const Point p : {from, Point{kWidth - 1, kHeight - 1}, Point{0, kHeight - 1}, Point{kWidth - 1, 0}})
      if (!Forbidden(p.x, p.y)) {
        to = p;
        break;
      }
    Move(to.x, to.y);
    Pass(1);
  }
  Send("up", {button, to.x, to.y});
  return Pass(r_.Between(1, 3));
}

bool GamePlayer::Key() {
  int total = 0;
  for (const KeyUse& k : kKeys) total += k.weight;
  int pick = r_.Below(total);
  const KeyUse* k = kKeys;
  for (; pick >= k->weight; ++k) pick -= k->weight;
  d_.Comment("key " + std::to_string(k->code));
  const int modifier = r_.Chance(12) ? (r_.Chance(50) ? kCtrl : kShift) : 0;
  if (modifier) Send("key", {modifier, 1});
  Tap(k->code, k->hold ? r_.Between(1, 15) : 1);
  if (modifier) Send("key", {modifier, 0});
  return Pass(1);
}

bool GamePlayer::AltB() {
  d_.Comment("Alt+B");
  Send("syskey", {kAlt, 1});
  Send("syskey", {kB, 1});
  Pass(1);
  Send("syskey", {kB, 0});
  Send("syskey", {kAlt, 0});
  return Pass(1);
}

// ---- menu paths ----

bool GamePlayer::FindText(const char* text, Point* p) const { return game().FindText(text, &p->x, &p->y); }

// As a player clicks again a button that did not react. Each click's comment says what it is for.
bool GamePlayer::ClickUntil(MenuClick click) {
  Point p{};
  for (int i = 0; i < 3; ++i) {
    if (!d_.PassUntil(100, [&] { return FindText(click.button.c_str(), &p); })) return false;
    d_.Comment(MenuClickComment(click));
    MenuClickBegin(&click, game());
    Click(p.x, p.y);
    if (d_.PassUntil(60, [&] { return MenuClickAnswered(click, game()); })) return true;
  }
  return false;
}

bool GamePlayer::Resume() {
  const MenuClick key{"P", MenuClick::Goal::Runs};
  for (int i = 0; i < 3 && theGameState == GS_InGame; ++i) {
    // An open message box would take the key.
    if (CloseMessageBox()) Pass(2);
    d_.Comment(MenuClickComment(key));
    Tap(kP);
    if (d_.PassUntil(10, [&] { return MenuClickAnswered(key, game()); })) return true;
  }
  return false;
}

// The main menu (or in a mission the in-game menu, which is the main menu over the mission):
// Escape closes what is open one item at a time and then opens it.
bool GamePlayer::ToMenu() {
  for (int i = 0; i < 30 && !ended(); ++i) {
    if (InMenu() && game().FindWidget("Single player")) return true;
    if (CloseMessageBox()) continue;
    if (InMenu() && game().FindWidget("Back")) {
      Point p{};
      FindText("Back", &p);
      Click(p.x, p.y);
    } else {
      Tap(kEsc);
    }
    Pass(2);
  }
  if (InMenu() && game().FindWidget("Single player")) return true;
  // Where the way back was not found, for a person who reads the log.
  d_.Comment("no main menu: game state " + std::to_string(static_cast<int>(theGameState)));
  return false;
}

// A message box holds the mouse until its close corner is clicked: Escape and clicks elsewhere
// do nothing while it is open.
bool GamePlayer::CloseMessageBox() {
  auto* box = dynamic_cast<GuiMessageBox*>(theGuiManager().GetCapture());
  if (!box) return false;
  d_.Comment("close the message box");
  const GuiRect r = box->ScreenRect();
  Click(r.right - GuiMessageBox::kCorner / 2, r.top + GuiMessageBox::kCorner / 2);
  return true;
}

bool GamePlayer::WaitForMission() {
  Send("step", {250});
  d_.PassUntil(400, [] { return InMission(); });
  Send("step", {40});
  return !ended();
}

bool GamePlayer::StartM1() {
  d_.Comment("path: start m1");
  if (!ToMenu()) return !ended();
  if (!ClickUntil({"Single player", MenuClick::Goal::Shows, "demo"})) return !ended();
  if (!ClickUntil({"demo", MenuClick::Goal::LeavesMenu, ""})) return !ended();
  return WaitForMission();
}

int GamePlayer::PickListEntry(bool slots, int prefer) {
  std::vector<Entry> entries;
  d_.PassUntil(60, [&] {
    entries = ListEntries();
    return !entries.empty();
  });
  if (entries.empty()) return -1;
  std::vector<Entry> choice = entries;
  if (slots) {
    // A player loads a game that is there: an empty slot now and then, a used one most of the time.
    std::vector<Entry> used;
    for (const Entry& e : entries)
      if (e.count == kSaveSlots && SlotUsed(e.index)) used.push_back(e);
    for (const Entry& e : used)
      if (e.index == prefer) used = {e};
    if (!used.empty() && r_.Chance(85)) choice = used;
  }
  const Entry e = choice[static_cast<size_t>(r_.Below(static_cast<int>(choice.size())))];
  Click(e.at.x, e.at.y);
  Pass(2);
  return e.index;
}

bool GamePlayer::SaveIntoSlot() {
  d_.Comment("path: save into a slot");
  // Only a single-player mission can be saved from the menu.
  if ((theGameState != GS_InGame && theGameState != GS_MenuWeather) || theGameServer().NetworkGameActive) return true;
  if (!ToMenu()) return !ended();
  if (theGameState != GS_MenuWeather) return Pass(1);
  if (!ClickUntil({"Save", MenuClick::Goal::ShowsList, ""})) return !ended();
  const int entry = PickListEntry(false);
  const char* slot = SaveSlotName(entry);
  if (!slot) return !ended();
  // A used slot asks before it is replaced.
  if (!ClickUntil({"Save", MenuClick::Goal::SavesOrAsks, "", slot})) return !ended();
  Point p{};
  if (d_.PassUntil(10, [&] { return FindText("Yes", &p); }) && !ClickUntil({"Yes", MenuClick::Goal::Saves, "", slot}))
    return !ended();
  lastSaved_ = entry;
  Pass(5);
  if (r_.Chance(50) && ToMenu() && FindText("Return to the mission", &p))
    ClickUntil({"Return to the mission", MenuClick::Goal::LeavesMenu});
  return Pass(2);
}

bool GamePlayer::LoadSlot(int prefer) {
  d_.Comment("path: load a slot");
  if (!ToMenu()) return !ended();
  if (!ClickUntil({"Load", MenuClick::Goal::ShowsList, ""})) return !ended();
  const int entry = PickListEntry(true, prefer);
  if (entry < 0) return !ended();
  if (!SlotUsed(entry)) {
    // The game refuses it and stays in the menu: nothing to judge of the button.
    d_.Comment("load an empty slot");
    Point p{};
    if (FindText("Load", &p)) Click(p.x, p.y);
    ++stats_.emptyLoads;
    return Pass(2);
  }
  if (!ClickUntil({"Load", MenuClick::Goal::LeavesMenu})) return !ended();
  if (!WaitForMission()) return false;
  if (InMission()) ++stats_.loads;
  return true;
}

bool GamePlayer::ReturnToMenu() {
  d_.Comment("path: return to the main menu");
  ToMenu();
  return Pass(2);
}

bool GamePlayer::ExitAndEnd() {
  d_.Comment("path: exit to the slideshow");
  if (!ToMenu()) return !ended();
  exitClick_ = true;
  const bool shown = ClickUntil({"Exit", MenuClick::Goal::Slideshow, ""});
  exitClick_ = false;
  // The click on Exit asked for the end, also when the program ends at once.
  if (ended()) {
    d_.MarkExit();
    return false;
  }
  if (!shown) return true;
  d_.MarkExit();
  // The slideshow shows one picture per key or click, then the program ends.
  for (int i = 0; i < 100 && !ended(); ++i) {
    if (r_.Chance(50)) Tap(57);
    else Click(r_.Below(kWidth), r_.Below(kHeight));
    Pass(2);
  }
  if (!ended()) {
    std::cerr << "random player: the program runs on after Exit and 100 keys or clicks in the slideshow\n";
    std::exit(1);
  }
  return false;
}

// ---- the campaign played on ----
//
// The demo campaign as a player goes through it. m1 is won by its two goals (a light weapon factory
// built, then a unit at the pumping station), which a player who does not know the game does not
// reach by chance; the game's cheat (the cheat word typed, then Alt+M) wins a mission for any
// player, and the campaign then goes on as after a won mission: m2 follows m1, and after m2 the
// campaign ends in the main menu. On the way the player gives its units orders, ends its turns
// and waits for the computer's, and saves and loads.

// A mission runs in game or behind the in-game menu.
bool GamePlayer::MissionBehind() const {
  return (theGameState == GS_InGame || theGameState == GS_MenuWeather) && theGrid && !CurrentMission().empty();
}

// Back to the running mission from its in-game menu, past its briefing; false when no mission runs.
bool GamePlayer::BackToMission() {
  for (int i = 0; i < 12 && !ended(); ++i) {
    if (theGameState == GS_InGame && BriefingPlayer::IsActive()) {
      d_.Comment("skip the briefing");
      Tap(kEsc);
      Pass(2);
      continue;
    }
    if (CloseMessageBox()) continue;
    if (theGameState == GS_InGame && theGameStateStruct().paused) {
      Resume();
      continue;
    }
    if (theGameState == GS_InGame) return true;
    if (!MissionBehind()) return false;
    Point p{};
    if (FindText("Return to the mission", &p)) ClickUntil({"Return to the mission", MenuClick::Goal::LeavesMenu});
    else Tap(kEsc);
    Pass(2);
  }
  return theGameState == GS_InGame && !BriefingPlayer::IsActive() && !theGameStateStruct().paused;
}

bool GamePlayer::PlayCampaign() {
  d_.Comment("path: play the campaign on");
  ++stats_.campaigns;
  if (!MissionBehind()) {
    if (r_.Chance(25)) {
      bool any = false;
      for (int i = 0; i < kSaveSlots; ++i) any = any || SlotUsed(i);
      if (any && !LoadSlot()) return false;
    }
    if (!MissionBehind() && !StartM1()) return false;
  }
  // Each mission a few turns, then its end; after m1 comes m2. The first play of a run takes one
  // turn a mission, so that a short run too sees m2 and the campaign's end.
  const bool first = stats_.campaigns == 1;
  for (int missions = 0; missions < 3 && !TimeUp(); ++missions) {
    if (!MissionBehind() || !BackToMission()) return !ended();
    const std::string mission = CurrentMission();
    const int turns = first ? 1 : r_.Between(1, 4);
    for (int t = 0; t < turns && !TimeUp(); ++t)
      if (!PlayTurn()) break;
    if (ended()) return false;
    if (MissionEnding()) {
      if (!FinishMission()) return false;
    } else if (!TimeUp() && !EndMission()) {
      return false;
    }
    if (CurrentMission().empty() || CurrentMission() == mission) break;
  }
  return !ended();
}

// Waits, with the longer step, until the turn is the player's again; false when the mission no
// longer runs in game (it ended, or an input of the turn left it).
bool GamePlayer::WaitForOwnTurn() {
  if (!BackToMission()) return false;
  if (OwnTurn()) return true;
  d_.Comment("wait for the own turn");
  Send("step", {r_.Chance(50) ? 250 : 400});
  // The watch fails the run when the turn stays away beyond all reason; this waits on.
  d_.PassUntil(1 << 20, [&] {
    if (theGameState == GS_InGame && theGameStateStruct().paused) Resume();
    return OwnTurn() || theGameState != GS_InGame || TimeUp();
  });
  Send("step", {40});
  return theGameState == GS_InGame && OwnTurn();
}

bool GamePlayer::PlayTurn() {
  if (!WaitForOwnTurn()) return false;
  const int actions = r_.Between(3, 10);
  for (int i = 0; i < actions && !TimeUp(); ++i) {
    if (!BackToMission()) return false;
    const int roll = r_.Below(100);
    if (roll < 55) Order();
    else if (roll < 90) Act(false);
    else if (roll < 96) SaveAndLoadBack();
    else {
      d_.Comment(roll < 98 ? "quick save" : "quick load");
      Tap(roll < 98 ? 64 : 65);
      WaitForMission();
    }
    if (ended()) return false;
  }
  return EndTurn();
}

void GamePlayer::Anchors(std::vector<Point>* own, std::vector<Point>* enemies) const {
  own->clear();
  enemies->clear();
  // The anchors of the last frame that ran in game name entities that live: checked against the
  // players' lists all the same.
  if (theGameState != GS_InGame || !theGrid) return;
  std::set<const Entity*> live;
  PlayerTable& players = thePlayerTable();
  for (int k = 0; k < players.count; ++k)
    for (Entity* e = players.records[k].first_entity; e; e = e->next) live.insert(e);
  PickAnchor a;
  for (int i = 0; i < GetPickAnchorCount(); ++i) {
    if (!GetPickAnchor(i, &a) || !live.count(a.entity) || !a.entity->tmpl) continue;
    if (a.x < 0 || a.y < 0 || a.x >= kWidth || a.y >= kHeight) continue;
    const int relation = Entity::GetRelationToLocal(a.entity->props.owner), kind = a.entity->tmpl->kind;
    if (relation == 0 && kind == TEMPLATE_UNIT) own->push_back({a.x, a.y});
    if (relation == 1 && (kind == TEMPLATE_UNIT || kind == TEMPLATE_BUILDING)) enemies->push_back({a.x, a.y});
  }
}

// An own unit selected, then sent to a point of the ground or against an enemy in view.
bool GamePlayer::Order() {
  std::vector<Point> own, enemies;
  Anchors(&own, &enemies);
  if (own.empty()) {
    // The minimap or the lists of units at the screen's edges bring the camera to them.
    std::vector<GuiWidget*> guides;
    HudWindows& hud = theHud();
    if (hud.minimap && hud.minimap->IsShown()) guides.push_back(hud.minimap);
    for (GuiEdgeList* w : hud.edgeLists)
      if (w && w->IsShown()) guides.push_back(w);
    if (!guides.empty() && r_.Chance(60)) {
      d_.Comment("look for own units: the minimap or an edge list");
      const GuiRect r = guides[static_cast<size_t>(r_.Below(static_cast<int>(guides.size())))]->ScreenRect();
      return Click(std::clamp(r_.Between(r.left, r.right), 0, kWidth - 1), std::clamp(r_.Between(r.top, r.bottom), 0, kHeight - 1));
    }
    d_.Comment("look for own units");
    return Tap(kCameraKeys[r_.Below(4)], r_.Between(3, 20));
  }
  d_.Comment("order: select an own unit");
  const Point unit = own[static_cast<size_t>(r_.Below(static_cast<int>(own.size())))];
  const bool add = r_.Chance(15);
  if (add) Send("key", {kCtrl, 1});
  Click(unit.x, unit.y);
  if (add) Send("key", {kCtrl, 0});
  // The unit camera glides to the unit.
  Pass(r_.Between(3, 15));
  Anchors(&own, &enemies);
  Point to{};
  if (!enemies.empty() && r_.Chance(40)) {
    d_.Comment("order: attack an enemy");
    to = enemies[static_cast<size_t>(r_.Below(static_cast<int>(enemies.size())))];
  } else {
    d_.Comment("order: move");
    to = {r_.Between(40, kWidth - 40), r_.Between(60, kHeight * 3 / 4)};
  }
  Click(to.x, to.y);
  ++stats_.orders;
  return Pass(r_.Between(5, 40));
}

bool GamePlayer::EndTurn() {
  if (!BackToMission() || !OwnTurn()) return !ended();
  GuiWidget* button = theHud().bottomBar ? GameHarness::FindById(theHud().bottomBar, kBarButtonEndTurn) : nullptr;
  int x = 0, y = 0;
  if (button) {
    GameHarness::Centre(button, &x, &y);
    Move(x, y);
    Pass(1);
  }
  // The button, unless a window lies over it: then its key.
  if (button && theGuiManager().GetHovered() == button && r_.Chance(75)) {
    d_.Comment("end the turn: its button");
    Click(x, y);
  } else {
    d_.Comment("end the turn: Backspace");
    Tap(kBackspace);
  }
  if (d_.PassUntil(20, [] { return !OwnTurn() || theGameState != GS_InGame; }) && theGameState == GS_InGame)
    ++stats_.turnsEnded;
  return !ended();
}

// A save into a slot of the in-game menu's Save page, and most of the time its load at once.
bool GamePlayer::SaveAndLoadBack() {
  lastSaved_ = -1;
  if (!SaveIntoSlot()) return false;
  if (lastSaved_ < 0 || !r_.Chance(70)) return !ended();
  return LoadSlot(lastSaved_);
}

bool GamePlayer::EndMission() {
  if (!BackToMission()) return !ended();
  d_.Comment("path: end the mission: the cheat word, then Alt+M");
  // Typed again when the word switched cheats off.
  for (int i = 0; i < 2 && !CheatModeOn(); ++i) Type(CheatWord());
  Send("syskey", {kAlt, 1});
  Send("syskey", {kM, 1});
  Pass(1);
  Send("syskey", {kM, 0});
  Send("syskey", {kAlt, 0});
  if (!d_.PassUntil(10, [] { return MissionEnding(); })) return Pass(1);
  return FinishMission();
}

// The end panel, then on: the campaign's next mission, the statistics or the main menu.
bool GamePlayer::FinishMission() {
  const std::string mission = CurrentMission();
  ++stats_.missionsEnded;
  d_.Comment("the mission's end panel");
  Send("step", {250});
  Pass(r_.Between(8, 30));
  Send("step", {40});
  for (int i = 0; i < 3 && MissionEnding(); ++i) {
    if (r_.Chance(70)) Click(kWidth / 2, kHeight / 2);
    else Tap(kEsc);
    d_.PassUntil(10, [] { return !MissionEnding(); });
  }
  Send("step", {250});
  d_.PassUntil(400, [] { return InMission() || InMenu() || theGameState == GS_Statistics; });
  Send("step", {40});
  if (theGameState == GS_Statistics) {
    Pass(r_.Between(2, 20));
    Tap(kEsc);
  }
  if (InMission() && mission == "m1" && CurrentMission() == "m2") ++stats_.m2Reached;
  if (InMenu() && mission == "m2") ++stats_.campaignEnds;
  return !ended();
}

// ---- one action ----

bool GamePlayer::Act(bool menuPaths) {
  const bool inGame = theGameState == GS_InGame;
  const bool mainMenu = theGameState == GS_MainMenu;
  const int roll = r_.Below(menuPaths ? 1000 : 930);
  Point p{};
  if (roll < 300) {
    if (!WidgetPoint(&p)) return Pass(1);
    d_.Comment("widget click");
    const bool ctrl = r_.Chance(5);
    if (ctrl) Send("key", {kCtrl, 1});
    Click(p.x, p.y, r_.Chance(85) ? 0 : 1);
    if (ctrl) Send("key", {kCtrl, 0});
    return Pass(1);
  }
  if (roll < 380) {
    const std::vector<Entry> entries = ListEntries();
    if (entries.empty()) return Pass(1);
    d_.Comment("list entry click");
    p = entries[static_cast<size_t>(r_.Below(static_cast<int>(entries.size())))].at;
    return Click(p.x, p.y);
  }
  if (roll < 500) {
    p = inGame ? MapPoint() : AnyPoint();
    if (Forbidden(p.x, p.y)) return Pass(1);
    d_.Comment("map click");
    const bool mod = r_.Chance(15);
    const int modifier = r_.Chance(50) ? kCtrl : kShift;
    if (mod) Send("key", {modifier, 1});
    Click(p.x, p.y, r_.Chance(75) ? 0 : 1);
    if (mod) Send("key", {modifier, 0});
    return Pass(1);
  }
  if (roll < 580) {
    Point from = inGame && r_.Chance(60) ? MapPoint() : (WidgetPoint(&p) ? p : AnyPoint());
    Point to = r_.Chance(50) ? AnyPoint() : Point{std::clamp(from.x + r_.Between(-120, 120), 0, kWidth - 1),
                                                  std::clamp(from.y + r_.Between(-120, 120), 0, kHeight - 1)};
    if (Forbidden(from.x, from.y) || Forbidden(to.x, to.y)) return Pass(1);
    d_.Comment("drag");
    return Drag(from, to, r_.Chance(70) ? 0 : 1);
  }
  if (roll < 600) {
    if (Forbidden(lastX_, lastY_)) return Pass(1);
    d_.Comment("double click");
    const int b = r_.Chance(80) ? 0 : 1;
    Click(lastX_, lastY_, b);
    Send("dbl", {b, lastX_, lastY_});
    Pass(1);
    Send("up", {b, lastX_, lastY_});
    return Pass(1);
  }
  if (roll < 770) return Key();
  if (roll < 780) return AltB();
  if (roll < 820) {
    d_.Comment("wheel");
    Move(lastX_, lastY_);
    for (int n = r_.Between(1, 4); n > 0; --n) {
      Send("wheel", {r_.Chance(50) ? 120 : -120});
      Pass(1);
    }
    return Pass(1);
  }
  if (roll < 860) {
    d_.Comment("mouse moves");
    for (int n = r_.Between(1, 6); n > 0; --n) {
      const Point q = AnyPoint();
      Move(q.x, q.y);
      Pass(1);
    }
    return true;
  }
  if (roll < 875) {
    d_.Comment("focus away and back");
    Send("focus", {0});
    Pass(r_.Between(1, 20));
    Send("focus", {1});
    return Pass(1);
  }
  if (roll < 895) {
    d_.Comment("typing");
    for (int n = r_.Between(1, 8); n > 0; --n) {
      Send("char", {r_.Chance(10) ? 8 : r_.Between(32, 126)});
      Pass(1);
    }
    return true;
  }
  if (roll < 930) {
    d_.Comment("idle");
    return Pass(r_.Between(5, 40));
  }
  // Menu paths.
  if (roll < 945) return PlayCampaign();
  if (mainMenu && roll < 990) return StartM1();
  if (roll < 950) return StartM1();
  if (roll < 965) return SaveIntoSlot();
  if (roll < 980) return LoadSlot();
  if (roll < 997) return ReturnToMenu();
  return ExitAndEnd();
}
