// The save, load and multiplayer pages in the program, in-process: a save from the in-game menu
// into a slot, the load page listing it and loading it back (and the in-game menu after it and
// after quick loads), and the create page of a network game.
// Pictures go to build/test-output/screens.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/GameState.h"
#include "core/PlayerTable.h"
#include "core/RunFrame.h"
#include "editor/EditorSaveDialog.h"
#include "net/GameRoom.h"
#include "net/GameServer.h"
#include "objects/Entity.h"
#include "scenario/BriefingPlayer.h"
#include "scenario/MissionServices.h"
#include "scenario/UnitTemplate.h"
#include "screens/GameView.h"
#include "support/GameHarness.h"
#include "support/TestSupport.h"

namespace {

bool InMission(const char* name) {
  return theGameState == GS_InGame && theMissionLoader().currentMission == name && !BriefingPlayer::IsActive() &&
         theFrameDriver().firstFrameDone;
}

std::string ReadHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

int Count(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

struct Program {
  testsupport::GameHarness game;
  int x = 0, y = 0;
  bool Shows(const char* text) { return game.PassesUntil(100, [&] { return game.FindText(text, &x, &y); }); }
  // Loading runs many frames: longer steps until the mission runs.
  bool Reaches(const char* mission) {
    game.stepMs = 250;
    const bool in = game.PassesUntil(400, [&] { return InMission(mission); });
    game.stepMs = 40;
    return in;
  }
  // F7, and m1 loaded once more from the quick save.
  bool QuickLoadsM1() {
    const int loads = Count(game.Log(), "LoadMission: m1 start");
    game.Tap(65);
    game.stepMs = 250;
    const bool in = game.PassesUntil(400, [&] { return Count(game.Log(), "LoadMission: m1 start") > loads && InMission("m1"); });
    game.stepMs = 40;
    return in;
  }
  // Escape until the in-game menu is open.
  bool OpensTheMenu() {
    return game.PassesUntil(30, [&] {
      if (theGameState == GS_InGame) game.Tap(1);
      return theGameState == GS_MenuWeather;
    });
  }
  bool Press(const char* text) {
    if (!Shows(text)) return false;
    game.Click(x, y);
    game.Passes(2);
    return true;
  }
  // Escape opens the in-game menu with its buttons, Escape closes it and the mission runs on; twice.
  void MenuOpensAndClosesTwice(const char* after) {
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(std::string(after) + ", round " + std::to_string(round + 1));
      ASSERT_TRUE(OpensTheMenu());
      EXPECT_TRUE(Shows("Return to the mission"));
      EXPECT_TRUE(Shows("Save"));
      EXPECT_TRUE(Shows("Load"));
      game.Tap(1);
      ASSERT_TRUE(game.PassesUntil(30, [] { return theGameState == GS_InGame; }));
      EXPECT_FALSE(game.FindText("Return to the mission", &x, &y));
      const float clock = GetGameClock();
      game.Passes(10);
      EXPECT_GT(GetGameClock(), clock) << "the mission does not run";
    }
  }
};

TEST(SaveMenuProgram, SaveIntoASlotAndLoadItBack) {
  Program p;
  testsupport::GameHarness& game = p.game;
  START_GAME_OR_SKIP(game, 800, 600);
  ASSERT_TRUE(game.PassesUntil(100, [&] { return game.FindWidget("Single player") != nullptr; })) << game.Log();
  game.Passes(3);
  ASSERT_TRUE(p.Press("Single player"));
  ASSERT_TRUE(p.Shows("demo"));
  ASSERT_TRUE(game.PassesUntil(10, [&] {
    if (theGameState != GS_MainMenu) return true;
    if (game.FindText("demo", &p.x, &p.y)) game.Click(p.x, p.y);
    return theGameState != GS_MainMenu;
  }));
  ASSERT_TRUE(p.Reaches("m1")) << game.Log();
  game.Passes(10);

  // Escape opens the in-game menu; its save page lists the slots; the first free one is save0001.
  ASSERT_TRUE(p.OpensTheMenu());
  ASSERT_TRUE(p.Press("Save"));
  ASSERT_TRUE(p.Shows("- empty -"));
  game.Click(p.x, p.y);
  game.Passes(2);
  const std::string nameFile = game.root() + "/save/save0001/name";
  ASSERT_TRUE(game.PassesUntil(20, [&] {
    if (!ReadHostFile(nameFile).empty()) return true;
    if (game.FindText("Save", &p.x, &p.y)) game.Click(p.x, p.y);
    return !ReadHostFile(nameFile).empty();
  })) << game.Log();
  const std::string title = ReadHostFile(nameFile);
  EXPECT_NE(title.find(" {g}{q22}{p}00:0"), std::string::npos) << title;
  // The page lists the new title at once.
  EXPECT_TRUE(p.Shows(title.c_str()));

  // Back in the menu, the load page lists it beside the autosave.
  ASSERT_TRUE(p.Press("Back"));
  ASSERT_TRUE(p.Press("Load"));
  ASSERT_TRUE(p.Shows(title.c_str()));
  // The mission's start was autosaved: that slot shows its title after its name; the quick save
  // holds nothing yet.
  const std::string autosave = ReadHostFile(game.root() + "/save/autosave1/name");
  EXPECT_FALSE(autosave.empty()) << "no autosave at the mission's start";
  EXPECT_TRUE(game.FindText(("Autosave: " + autosave).c_str(), &p.x, &p.y));
  EXPECT_TRUE(game.FindText("Quick save", &p.x, &p.y));
  game.Passes(2);
  game.Picture("load_page.png");

  // Loading the slot brings m1 back from the save.
  ASSERT_TRUE(p.Shows(title.c_str()));
  game.Click(p.x, p.y);
  game.Passes(2);
  ASSERT_TRUE(p.Press("Load"));
  ASSERT_TRUE(game.PassesUntil(50, [] { return theGameState != GS_MenuWeather; }));
  ASSERT_TRUE(p.Reaches("m1")) << game.Log();
  // The menu the load came from went with the mission's windows: Escape builds it anew.
  p.MenuOpensAndClosesTwice("the load from the menu");

  // F6 saves, F7 loads the quick save; the menu again opens and closes.
  game.Tap(64);
  ASSERT_TRUE(game.PassesUntil(50, [&] { return !ReadHostFile(game.root() + "/save/quicksave/name").empty(); }));
  ASSERT_TRUE(p.QuickLoadsM1()) << game.Log();
  p.MenuOpensAndClosesTwice("the quick load");
  // F7 from the open in-game menu.
  ASSERT_TRUE(p.OpensTheMenu());
  ASSERT_TRUE(p.QuickLoadsM1()) << game.Log();
  p.MenuOpensAndClosesTwice("the quick load from the in-game menu");
  EXPECT_EQ(game.Close(), 0);
}

// The units and buildings of the players by id: not the neutral player's markers, which come and
// go, nor the tube centres, which the tubes nets make anew after a load.
std::map<uint32_t, std::string> PlayersEntities() {
  std::map<uint32_t, std::string> out;
  PlayerTable& players = thePlayerTable();
  for (int pl = 0; pl < players.count; ++pl) {
    if (pl == kNeutralPlayer) continue;
    for (Entity* e = players.records[pl].first_entity; e; e = e->next)
      if (e->tmpl && (e->tmpl->kind == TEMPLATE_UNIT || e->tmpl->kind == TEMPLATE_BUILDING) && e->tmpl->name != "tubecenter")
        out[e->props.id] = e->tmpl->name;
  }
  return out;
}

// The tutorial, then the demo campaign from the in-game menu: the campaign's quick save names the
// campaign and its mission, and the quick load brings m1 back whole: the same units and buildings,
// read from the campaign's mission directory.
TEST(SaveMenuProgram, TheCampaignAfterTheTutorialSavesAndLoadsItsOwnMission) {
  Program p;
  testsupport::GameHarness& game = p.game;
  START_GAME_OR_SKIP(game, 800, 600);
  ASSERT_TRUE(game.PassesUntil(100, [&] { return game.FindWidget("Single player") != nullptr; })) << game.Log();
  game.Passes(3);
  ASSERT_TRUE(p.Press("Tutorial"));
  ASSERT_TRUE(p.Press("t1"));
  ASSERT_TRUE(p.Press("Play"));
  ASSERT_TRUE(p.Reaches("t1")) << game.Log();
  game.Passes(5);

  ASSERT_TRUE(p.OpensTheMenu());
  ASSERT_TRUE(p.Press("Single player"));
  ASSERT_TRUE(p.Shows("demo"));
  ASSERT_TRUE(game.PassesUntil(10, [&] {
    if (theGameState == GS_MenuWeather && game.FindText("demo", &p.x, &p.y)) game.Click(p.x, p.y);
    return theMissionLoader().currentMission != "t1";
  }));
  ASSERT_TRUE(p.Reaches("m1")) << game.Log();
  game.Passes(10);
  EXPECT_EQ(theMissionLoader().missionDir, "data\\scenarios\\demo\\m1");

  // F6: the quick save of the running mission.
  const std::string nameFile = game.root() + "/save/quicksave/name";
  ASSERT_TRUE(ReadHostFile(nameFile).empty());
  game.Key(64, true);
  const std::map<uint32_t, std::string> saved = PlayersEntities();
  game.Key(64, false);
  ASSERT_TRUE(game.PassesUntil(50, [&] { return !ReadHostFile(nameFile).empty(); })) << game.Log();
  const std::string generic = ReadHostFile(game.root() + "/save/quicksave/generic_data");
  EXPECT_EQ(generic.substr(0, generic.find('\n', generic.find('\n') + 1)), "demo\nm1") << generic;
  EXPECT_GT(saved.size(), 40u);

  // F7: m1 comes back from the campaign's mission directory, whole.
  const size_t logFrom = game.Log().size();
  ASSERT_TRUE(p.QuickLoadsM1()) << game.Log();
  EXPECT_EQ(theMissionLoader().missionDir, "data\\scenarios\\demo\\m1");
  EXPECT_EQ(PlayersEntities(), saved);
  const std::string loadLog = game.Log().substr(logFrom);
  EXPECT_EQ(loadLog.find("invalid res file"), std::string::npos) << loadLog;
  EXPECT_EQ(loadLog.find("FATAL"), std::string::npos) << loadLog;
  game.Passes(2);
  game.Picture("tutorial_then_campaign_loaded.png");
  EXPECT_EQ(game.Close(), 0);
}

// The create page lists the demo maps (the broken one left out); Create opens a host session and
// its game room with the host's row, and the room's Back ends the session in the main menu, whose
// pages open again.
TEST(SaveMenuProgram, TheCreatePageListsTheMapsAndCreateOpensTheRoom) {
  Program p;
  testsupport::GameHarness& game = p.game;
  START_GAME_OR_SKIP(game, 800, 600);
  {
    std::ofstream name(game.root() + "/save/config/playername", std::ios::binary);
    name.write("Tester", 7);
  }
  // The map descriptions lie loose beside the archive, as the game reads them; beside them a file
  // cut short inside its map set name, which the page leaves out.
  std::filesystem::copy(testsupport::RunDir() + "/data/map_desc", game.root() + "/data/map_desc",
                        std::filesystem::copy_options::recursive);
  {
    const std::vector<uint8_t> whole = MakeMapDescriptionFile("Broken Isles", "multi", 3, {"North", "South"});
    std::ofstream broken(game.root() + "/data/map_desc/broken.def", std::ios::binary);
    broken.write(reinterpret_cast<const char*>(whole.data()), 30);
  }
  ASSERT_TRUE(game.PassesUntil(100, [&] { return game.FindWidget("Single player") != nullptr; })) << game.Log();
  game.Passes(3);
  ASSERT_TRUE(p.Press("Multiplayer"));
  ASSERT_TRUE(p.Press("Create a game"));
  ASSERT_TRUE(p.Shows("Demo Isles"));
  for (const char* map : {"Eight Isles", "Skirmish"}) EXPECT_TRUE(p.Shows(map)) << map;
  EXPECT_FALSE(game.FindText("Broken Isles", &p.x, &p.y));
  game.Passes(2);
  game.Picture("mp_create.png");

  ASSERT_TRUE(p.Shows("Demo Isles"));
  game.Click(p.x, p.y);
  game.Passes(2);
  ASSERT_TRUE(p.Press("Next"));
  ASSERT_TRUE(p.Press("Create a game"));
  ASSERT_TRUE(game.PassesUntil(100, [&] { return theGameRoom() && theGameRoom()->FindRow(0) >= 0; })) << game.Log();
  const int own = theGameRoom()->FindRow(0);
  EXPECT_EQ(theGameRoom()->rows[own].name, "Tester");
  EXPECT_EQ(theGameRoom()->ownRow, own);
  EXPECT_EQ(theGameServer().NetworkGameActive, 1);
  game.Passes(3);
  game.Picture("mp_room.png");
  // The room's Back button: 803-983 x 617-657 of the room's 1024 x 768 grid.
  game.Click(893 * 800 / 1024, 637 * 600 / 768);
  ASSERT_TRUE(game.PassesUntil(100, [&] { return game.FindWidget("Single player") != nullptr; }));
  EXPECT_EQ(theGameRoom(), nullptr);
  EXPECT_EQ(theGameState, GS_MainMenu);
  EXPECT_EQ(theGameServer().NetworkGameActive, 0);
  game.Passes(3);
  game.Picture("mp_create_ended.png");
  // The menu the room took the screen from opened again: its pages still open and list the maps.
  ASSERT_TRUE(p.Press("Multiplayer"));
  ASSERT_TRUE(p.Press("Create a game"));
  EXPECT_TRUE(p.Shows("Demo Isles"));
  ASSERT_EQ(game.Close(), 0);
  // The game was made for the map's four players under the saved name.
  const std::string net = ReadHostFile(game.root() + "/logs/net.log");
  EXPECT_NE(net.find("creating a game of 4 players on \"Demo Isles\" (multi), combat mode 1"), std::string::npos)
      << net;
}

}  // namespace
