// net_menu_peer: one player of a network game of two, the whole game in-process on the demo data
// (GameHarness: the program's start-up, run loop, frames and input) and driven through its own
// main menu and multiplayer pages as a player clicks them.
//   net_menu_peer --role host|guest --out DIR --map NAME [--phase start|play|resume|victory]
//                 [--players N] [--computers C] [--limit S]
// Its address is KORVANE_NET_ADDRESS; a guest finds the host by the scan of KORVANE_NET_SCAN. Its
// log is DIR/<role>-<phase>.log ("PEER: ..." lines and the game's log), its pictures go to DIR.
// Phases:
//  - start (both): the host creates a game of two players on the map ("Multiplayer", "Create a
//    game", the map, "Next", the player count, "Create a game"), the guest joins it ("Join a game",
//    "Scan", the host's entry, "Join") and takes island 1 in the second alliance, the host presses
//    "Start" once the room lets it; in the mission each says what it sees and draws its picture
//    DIR/<map>-<role>.png. With --players N the game is one of N players (a guest is only there
//    when N - C > 1); with --computers C the host makes the last C positions computer players by
//    clicking their names, each on the island of its position, the odd positions in the second
//    alliance, and in the mission each peer says which computer players it has.
//  - play (host): as start, then saves the game on every peer (Alt+F12), keeps its save in
//    DIR/host-save and leaves through the in-game menu's "Exit".
//  - victory (guest): as start with the mouse on its own headquarters, then the save, the host's
//    leave and its alliance's victory; Escape to the main menu, where nothing may point into the
//    ended mission any more; then it resumes the save ("Resume a game", the save, "Next", "Scan",
//    the host's entry, "Join") and goes into the mission again.
//  - resume (host): takes DIR/host-save back into its save folder and resumes it through "Resume a
//    game" and "Next"; it presses "Start" once the guest is in the room.
// Once in the mission (the last one of its phase) it says "PEER: in the mission" and runs frames
// until the test ends it with SIGTERM (exit 0) or the time limit (exit 1).
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "PeerArgs.h"
#include "PeerLog.h"
#include "core/EntityLookups.h"
#include "core/GameState.h"
#include "core/PlayerTable.h"
#include "core/RunFrame.h"
#include "gui/GuiButton.h"
#include "gui/GuiManager.h"
#include "gui/GuiOptionList.h"
#include "net/GameRoom.h"
#include "net/GameServer.h"
#include "net/NetSession.h"
#include "platform/net/NetStack.h"
#include "objects/Entity.h"
#include "scenario/EndOfGame.h"
#include "scenario/UnitTemplate.h"
#include "scenario/MissionServices.h"
#include "screens/GameView.h"
#include "screens/ScreenServices.h"
#include "screens/ViewInput.h"
#include "services/CLogManager.h"
#include "services/TextDatabase.h"
#include "support/GameHarness.h"
#include "support/TestSupport.h"
#include "terrain/Grid.h"

namespace {

namespace fs = std::filesystem;

volatile sig_atomic_t stopRequested = 0;
void OnTerm(int) { stopRequested = 1; }

constexpr int kEscape = 0x01, kAlt = 0x38, kF12 = 0x58;
constexpr int kW = 800, kH = 600;

struct Options {
  std::string role, phase = "start", out, map;
  int players = 2, computers = 0;
  int limit = 600;
};
Options o;
uint64_t deadline = 0;

[[noreturn]] void Fail(const std::string& why) {
  Say("failed: " + why);
  std::fflush(logFile);
  _exit(1);
}

testsupport::GameHarness* game = nullptr;

// Passes until the condition holds; the time limit and SIGTERM end the program meanwhile.
template <class F>
bool Until(const char* what, F done, int passes = 3000) {
  for (int i = 0; i < passes; ++i) {
    if (done()) return true;
    if (stopRequested) Fail(std::string("ended while waiting for ") + what);
    if (RealMs() > deadline) Fail(std::string("time limit while waiting for ") + what);
    if (!game->Passes(1)) Fail(std::string("the program ended while waiting for ") + what);
  }
  if (done()) return true;
  Fail(std::string("no ") + what);
}

// The first shown widget of the window tree that the test accepts, or null.
GuiWidget* FindShown(const std::function<bool(GuiWidget*)>& accept) {
  std::vector<GuiWidget*> stack;
  GuiManager& gui = theGuiManager();
  for (int i = 0; i < gui.WindowCount(); ++i) stack.push_back(gui.GetWindow(i));
  while (!stack.empty()) {
    GuiWidget* w = stack.back();
    stack.pop_back();
    if (!w || !w->IsShown()) continue;
    if (accept(w)) return w;
    for (int i = 0; i < w->GetChildCount(); ++i) stack.push_back(w->GetChild(i));
  }
  return nullptr;
}

// Where a text shows: a label, a tooltip, a list entry (the harness's search) or a text button
// (the game room's).
bool Locate(const char* text, int* x, int* y) {
  if (game->FindText(text, x, y)) return true;
  GuiWidget* button = FindShown([text](GuiWidget* w) {
    auto* b = dynamic_cast<GuiTextButton*>(w);
    return b && b->GetText() && std::strcmp(b->GetText(), text) == 0;
  });
  if (button) testsupport::GameHarness::Centre(button, x, y);
  return button != nullptr;
}

// Clicks the text of a button or list entry until what it should bring about holds.
void Press(const char* text, std::function<bool()> done) {
  int x = 0, y = 0;
  for (int round = 0; round < 5; ++round) {
    Until(text, [&] { return Locate(text, &x, &y); });
    game->Click(x, y);
    for (int i = 0; i < 60; ++i) {
      if (done()) return;
      game->Passes(1);
    }
  }
  Fail(std::string("\"") + text + "\" did nothing");
}

// One click on the text (a list entry that only becomes selected).
void ClickText(const char* text) {
  int x = 0, y = 0;
  Until(text, [&] { return Locate(text, &x, &y); });
  game->Click(x, y);
  game->Passes(2);
}

bool Shows(const char* text) {
  int x = 0, y = 0;
  return Locate(text, &x, &y);
}

// The cycling choice of the page whose entries begin with the given one (the player count: "2").
GuiOptionList* CycleWithFirst(const char* first) {
  return static_cast<GuiOptionList*>(FindShown([first](GuiWidget* w) {
    auto* c = dynamic_cast<GuiCycleButton*>(w);
    return c && c->GetCount() > 0 && std::strcmp(c->GetItem(0), first) == 0;
  }));
}

bool InMission() {
  return theGameState == GS_InGame && theGameServer().missionRunning && theFrameDriver().firstFrameDone;
}

void ToMainMenu() {
  Until("the main menu", [] { return Shows("Multiplayer"); });
  game->Passes(3);
}

void CreateGame() {
  ToMainMenu();
  Press("Multiplayer", [] { return Shows("Create a game"); });
  Press("Create a game", [] { return Shows(o.map.c_str()); });
  ClickText(o.map.c_str());
  Press("Next", [] { return CycleWithFirst("2") != nullptr; });
  GuiOptionList* players = CycleWithFirst("2");
  const std::string wanted = std::to_string(o.players);
  for (int i = 0; i < 10 && players->GetItem(players->GetSelection()) != wanted; ++i) {
    int x = 0, y = 0;
    testsupport::GameHarness::Centre(players, &x, &y);
    game->Click(x, y);
    game->Passes(2);
  }
  if (players->GetItem(players->GetSelection()) != wanted) Fail("the player count does not become " + wanted);
  Press("Create a game", [] { return theGameRoom() != nullptr; });
  Say("listening on " + o.map);
}

void ResumeAsHost() {
  const std::string saved = o.out + "/host-save";
  std::error_code ec;
  fs::copy(saved, game->root() + "/save/network", fs::copy_options::recursive | fs::copy_options::overwrite_existing,
           ec);
  if (ec) Fail("cannot take the saved game back: " + ec.message());
  ToMainMenu();
  Press("Multiplayer", [] { return Shows("Resume a game"); });
  Press("Resume a game", [] { return Shows(o.map.c_str()); });
  ClickText(o.map.c_str());
  Press("Next", [] { return theGameRoom() != nullptr; });
  Say("listening on the saved " + o.map);
}

// The join page's scan finds the host; its entry gives the address, "Join" the room.
void JoinFromPage() {
  int x = 0, y = 0;
  const char* host = "Host";
  for (int round = 0; !game->FindText(host, &x, &y); ++round) {
    if (round == 100) Fail("the scan finds no host");
    ClickText("Scan");
    game->Passes(10);
  }
  ClickText(host);
  Press("Join", [] { return theGameRoom() != nullptr; });
  Say("joined");
}

void JoinGame() {
  ToMainMenu();
  Press("Multiplayer", [] { return Shows("Join a game"); });
  Press("Join a game", [] { return Shows("Scan"); });
  JoinFromPage();
}

// A click at a point of the room's 1024 x 768 layout grid: the middle of a position's name (116),
// flag (226) or island (337) at 130 + 38 * position.
void ClickRoom(int gx, int gy) {
  game->Click(gx * kW / 1024, gy * kH / 768);
  game->Passes(2);
}

int ComputerRowAt(int position) {
  const GameRoom* room = theGameRoom();
  for (int r = 0; r < GameRoom::kRows; ++r)
    if (room->rows[r].valid && room->rows[r].computer && room->rows[r].position == position) return r;
  return -1;
}

void MakeComputerPlayers() {
  GameRoom* room = theGameRoom();
  for (int p = o.players - o.computers; p < o.players; ++p) {
    const int y = 130 + 38 * p;
    for (int i = 0; i < 5 && room->slotTypes[p] != GameRoom::kComputer; ++i) ClickRoom(116, y);
    const int row = ComputerRowAt(p);
    if (row < 0) Fail("position " + std::to_string(p) + " does not become a computer player");
    for (int i = 0; i < 8 && room->rows[row].island != p; ++i) ClickRoom(337, y);
    if (room->rows[row].alliance != p % 2) ClickRoom(226, y);
    if (room->rows[row].island != p || room->rows[row].alliance != p % 2)
      Fail("the computer player of position " + std::to_string(p) + " keeps island " +
           std::to_string(room->rows[row].island) + ", alliance " + std::to_string(room->rows[row].alliance));
  }
  Say("computer players in the room: " + std::to_string(o.computers));
}

// Every row in the room (the host's computer players, the guest on island 1 in the second
// alliance); the host then starts.
void PlayTheRoom(bool resumed) {
  if (o.role == "host" && o.computers > 0) {
    Until("the own row", [] { return theGameRoom() && theGameRoom()->ownRow >= 0; });
    MakeComputerPlayers();
  }
  Until("every row", [] {
    GameRoom* room = theGameRoom();
    return room && room->OccupiedRows() == o.players && room->ownRow >= 0;
  });
  GameRoom* room = theGameRoom();
  if (o.role == "guest" && !resumed) {
    room->ChooseIsland(1);
    room->ToggleAlliance(room->ownRow);
  }
  if (o.role == "host") {
    Until("a room that may start", [] { return !theGameRoom() || theGameRoom()->CanStart() == 0; });
    game->Passes(3);
    game->Picture(fs::path(o.out).filename().string() + "-room.png");
    Press("Start", [] { return !theGameRoom(); });
  }
  game->stepMs = 250;  // the mission's clock runs on while the frames are drawn slowly
  Until("the mission", [] { return InMission(); }, 20000);
  game->stepMs = 40;
  game->Passes(20);
}

// What this player sees of the mission, and its picture.
void SayMission(const std::string& picture) {
  PlayerTable& players = thePlayerTable();
  const int own = players.local_player;
  int entities = 0;
  for (const Entity* e = players.get(own) ? players.get(own)->first_entity : nullptr; e; e = e->next) ++entities;
  // The camera starts at the own headquarters: the entities around it are drawn (each leaves its
  // pick anchor in the frame).
  const int drawn = GetPickAnchorCount();
  const int clusters = theGrid ? theGrid->loaded_cluster_count() : 0;
  game->Picture(picture);
  fs::copy_file(testsupport::TestOutputDir("screens") + "/" + picture, o.out + "/" + picture,
                fs::copy_options::overwrite_existing);
  Say("mission " + theMissionLoader().currentMission + " as player " + std::to_string(own) + ": " +
      std::to_string(entities) + " entities, " + std::to_string(clusters) + " clusters, " + std::to_string(drawn) +
      " entities drawn");
  // "PEER: computer players: P (E entities) ...": the server's own players of the session.
  std::string computers = "computer players:";
  for (int id : theGameServer().computerPlayers) {
    if (id < 0) break;
    int n = 0;
    for (const Entity* e = players.get(id) ? players.get(id)->first_entity : nullptr; e; e = e->next) ++n;
    computers += " " + std::to_string(id) + " (" + std::to_string(n) + " entities)";
  }
  Say(computers);
}

std::string SaveFolder() { return game->root() + "/save/network/" + o.map; }

// The mouse rests on one of the player's own entities in view: the cursor's pick names it.
void HoverOwnEntity() {
  PlayerTable& players = thePlayerTable();
  const PlayerRecord* rec = players.get(players.local_player);
  for (const Entity* e = rec ? rec->first_entity : nullptr; e; e = e->next) {
    int x = 0, y = 0;
    if (!testsupport::GameHarness::EntityBox(e, &x, &y)) continue;
    game->MouseTo(x, y);
    Until("the entity under the mouse", [&] { return thePickResults().HoverEntity != nullptr; }, 200);
    Say(std::string("the mouse is on an entity of its own: ") + (thePickResults().HoverEntity->tmpl
                                                                     ? thePickResults().HoverEntity->tmpl->name.c_str()
                                                                     : "?"));
    return;
  }
  Fail("no entity of its own in view");
}

void SaveTogether() {
  const std::string control = SaveFolder() + "/control";
  if (o.role == "host") {
    game->Key(kAlt, true);
    game->Key(kF12, true);
    game->Key(kF12, false);
    game->Key(kAlt, false);
  }
  Until("the network save", [&] { return fs::exists(control) && theGameState == GS_InGame; }, 6000);
  Say("saved");
  // The host leaves once the test has seen the guest's save too.
  if (o.role == "host") Until("the test's word to leave", [] { return fs::exists(o.out + "/host-may-leave"); }, 100000);
}

void LeaveThroughExit() {
  Until("the in-game menu", [] {
    if (theGameState == GS_InGame) game->Tap(kEscape);
    return theGameState == GS_MenuWeather && Shows("Exit");
  });
  Press("Exit", [] { return game->ended(); });
  Say("left");
}

// The guest after the host has gone: its victory, and the menu without the ended mission.
void SeeTheVictory() {
  Until("the victory", [] { return theGameState == GS_Statistics; }, 20000);
  game->Passes(5);
  Say("statistics: " + EndOfGameText());
  if (EndOfGameText() != theTextDatabase().GetText("st_allwon")) Fail("no victory");
  game->Picture(fs::path(o.out).filename().string() + "-victory.png");
  Until("the main menu", [] {
    if (theGameState == GS_Statistics) game->Tap(kEscape);
    return theGameState == GS_MainMenu && Shows("Multiplayer");
  });
  // The menu's frames pick and draw the cursor: nothing may still point at the freed entities.
  game->Passes(20);
  const bool forgotten = !theViewInput().SelectedEntity && !thePickResults().HoverEntity &&
                         !thePickResults().TargetEntity && !thePickResults().lastHovered;
  Say(std::string("main menu after the victory: the ended mission's entities ") +
      (forgotten ? "forgotten" : "still pointed at"));
  if (!forgotten) Fail("pointers into the ended mission");
}

void ResumeAsGuest() {
  Press("Multiplayer", [] { return Shows("Resume a game"); });
  Press("Resume a game", [] { return Shows(o.map.c_str()); });
  ClickText(o.map.c_str());
  Press("Next", [] { return Shows("Scan"); });
  JoinFromPage();
}

}  // namespace

int main(int argc, char** argv) {
  const bool known = peerargs::Parse(argc, argv,
                                     {{"--role", nullptr, &o.role},
                                      {"--phase", nullptr, &o.phase},
                                      {"--out", nullptr, &o.out},
                                      {"--map", nullptr, &o.map},
                                      {"--players", &o.players},
                                      {"--computers", &o.computers},
                                      {"--limit", &o.limit}});
  if (!known || o.out.empty() || o.map.empty() || (o.role != "host" && o.role != "guest") || o.players < 2 ||
      o.computers < 0 || o.computers >= o.players) {
    std::fprintf(stderr,
                 "usage: net_menu_peer --role host|guest --out DIR --map NAME [--phase start|play|resume|victory] "
                 "[--players N] [--computers C] [--limit S]\n");
    return 2;
  }
  logFile = std::fopen((o.out + "/" + o.role + "-" + o.phase + ".log").c_str(), "w");
  if (!logFile) return 2;
  signal(SIGTERM, OnTerm);
  deadline = RealMs() + uint64_t(o.limit) * 1000u;
  // The game's own log lines go into this log too.
  theLogManager().SetDebuggerSink([](const char* text) {
    std::fputs(text, logFile);
    std::fflush(logFile);
  });
  // The network keeps real time: a peer waiting at a loading barrier runs no passes of the harness.
  theNetSession().stack.SetClock([] { return static_cast<uint32_t>(RealMs()); });

  testsupport::GameHarness harness;
  game = &harness;
  std::string why;
  if (!harness.Start(kW, kH, &why)) Fail("no start: " + why);
  {
    std::ofstream name(harness.root() + "/save/config/playername", std::ios::binary);
    const std::string player = o.role == "host" ? "Host" : "Guest";
    name.write(player.c_str(), static_cast<std::streamsize>(player.size() + 1));
  }
  std::error_code ec;
  fs::copy(testsupport::RunDir() + "/data/map_desc", harness.root() + "/data/map_desc",
           fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
  if (ec) Fail("cannot copy the map descriptions: " + ec.message());

  const std::string tag = o.map + "-" + o.role;
  if (o.phase == "resume") {
    ResumeAsHost();
    PlayTheRoom(true);
  } else {
    if (o.role == "host") CreateGame();
    else JoinGame();
    PlayTheRoom(false);
  }
  if (o.phase == "victory") HoverOwnEntity();
  if (o.phase == "play" || o.phase == "victory") SaveTogether();
  if (o.phase == "play") {
    fs::create_directories(o.out + "/host-save", ec);
    fs::copy(SaveFolder(), o.out + "/host-save/" + o.map, fs::copy_options::recursive | fs::copy_options::overwrite_existing,
             ec);
    if (ec) Fail("cannot keep the saved game: " + ec.message());
    LeaveThroughExit();
    return 0;
  }
  if (o.phase == "victory") {
    SeeTheVictory();
    ResumeAsGuest();
    PlayTheRoom(true);
  }
  SayMission(tag + (o.phase == "start" ? "" : "-" + o.phase) + ".png");
  Say("in the mission");
  while (!stopRequested) {
    if (RealMs() > deadline) Fail("time limit");
    if (!game->Passes(1)) Fail("the program ended");
    peerargs::Sleep(5);
  }
  Say("ended: ok");
  return 0;
}
