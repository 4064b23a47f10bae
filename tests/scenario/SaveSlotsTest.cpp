// Loading a slot: only the save slots are taken, a slot that an interrupted save set aside is put
// back first, and nothing is requested unless the copy and its generic_data are whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "core/GameState.h"
#include "core/PlayerTable.h"
#include "gui/MessageLines.h"
#include "platform/fs/Fs.h"
#include "scenario/MissionServices.h"
#include "scenario/SaveGame.h"
#include "services/TextDatabase.h"
#include "support/EntityLists.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

class SaveSlots : public ::testing::Test {
 protected:
  void TearDown() override {
    MissionLoaderState& ml = theMissionLoader();
    ml.startRequested = false;
    ml.scenario.clear();
    ml.mission.clear();
    ml.saveName.clear();
  }
  // A slot as a save leaves it, of a mission whose res file names an isle with its terrain.
  void Slot(const std::string& rel, const char* mission) {
    dir.WriteFile(rel + "/generic_data", std::string("demo\n") + mission + "\n0.000000\n10\n-1");
    dir.WriteFile(rel + "/name", mission);
    dir.WriteFile(std::string("data/scenarios/demo/") + mission + "/res", "resource {\n\tadd_isle \"data\\isles\\t\" 0;\n}\n");
    dir.WriteFile("data/isles/t/xcl8080", std::string());
  }
  bool Exists(const std::string& rel) const { return fs::exists(dir.path() + "/" + rel); }
  testsupport::TempProgramDir dir;
  testsupport::LogCapture capture;
};

TEST_F(SaveSlots, OnlySlotDirectoriesAreLoaded) {
  struct Case {
    const char* dir;
    bool slot;
  } cases[] = {
      {"save\\quicksave", true},         {"Save/AutoSave1", true},           {"save\\save0001", true},
      {"save\\save0010", true},          {"save\\crashsave", true},          {"save\\network\\duel", true},
      {"save\\work", false},             {"save\\save0011", false},          {"save\\save0000", false},
      {"save", false},                   {"data\\scenarios\\demo\\m1", false}, {"save\\network\\a\\b", false},
      {"save\\network\\..", false},      {"save\\network\\", false},         {"save\\quicksave\\..\\..\\x", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dir);
    EXPECT_EQ(IsSaveSlotDir(c.dir), c.slot);
  }
  Slot("save/work", "m1");
  Slot("data/notaslot", "m2");
  EXPECT_EQ(LoadGame("data\\notaslot"), -1);
  EXPECT_FALSE(theMissionLoader().startRequested);
  EXPECT_NE(capture.text.find("LoadGame: data\\notaslot is not a save slot"), std::string::npos);
  EXPECT_EQ(dir.ReadFile("save/work/name"), "m1");

  // A slot without a usable generic_data is copied but asks for nothing.
  dir.WriteFile("save/save0002/generic_data", "demo\nm1\n");
  EXPECT_EQ(LoadGame("save\\save0002"), -3);
  EXPECT_FALSE(theMissionLoader().startRequested);

  // A save of a mission whose files are gone is refused before anything changes: save\work keeps
  // the last game, no load is asked for, and a running mission (here F7's case) says why.
  Slot("save/save0005", "m5");
  std::filesystem::remove_all(dir.path() + "/data/scenarios/demo/m5");
  theGameState = GS_InGame;
  EXPECT_EQ(LoadGame("save\\save0005"), -4);
  theGameState = GS_MainMenu;
  EXPECT_FALSE(theMissionLoader().startRequested);
  EXPECT_EQ(dir.ReadFile("save/work/name"), "m1");
  EXPECT_NE(capture.text.find("LoadGame: the mission of save\\save0005 cannot start (data\\scenarios\\demo\\m5\\res is missing), nothing loaded"),
            std::string::npos)
      << capture.text;
  const std::vector<std::string> lines = theMessageLines().Lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), theTextDatabase().GetText("lm_missionfiles")), lines.end());

  Slot("save/save0003", "m3");
  ASSERT_EQ(LoadGame("save\\save0003"), 0);
  EXPECT_TRUE(theMissionLoader().startRequested);
  EXPECT_EQ(theMissionLoader().mission, "m3");
  EXPECT_EQ(theMissionLoader().saveName, "save\\work");
  EXPECT_EQ(dir.ReadFile("save/work/name"), "m3");
}

// The states a save can stop in between its renames, each repaired by the next load.
TEST_F(SaveSlots, AnInterruptedSwapIsRepairedByTheNextLoad) {
  struct Case {
    const char* name;
    bool slotDir, slotFull, aside, fresh;
    const char* loaded;  // the mission the load asks for
  } cases[] = {
      {"old set aside, new missing", false, false, true, false, "old"},
      {"old set aside, the start-up made an empty slot", true, false, true, false, "old"},
      {"old set aside, new copied but not renamed", false, false, true, true, "old"},
      {"new in place, old not yet deleted", true, true, true, false, "slot"},
      {"copy stopped half way", true, true, false, true, "slot"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir.path() + "/save");
    if (c.aside) Slot("save/save0004.old", "old");
    if (c.fresh) dir.WriteFile("save/save0004.new/generic_data", "demo\nhalf");
    if (c.slotDir) fs::create_directories(dir.path() + "/save/save0004");
    if (c.slotFull) Slot("save/save0004", "slot");
    theMissionLoader().startRequested = false;
    ASSERT_EQ(LoadGame("save\\save0004"), 0);
    EXPECT_TRUE(theMissionLoader().startRequested);
    EXPECT_EQ(theMissionLoader().mission, c.loaded);
    EXPECT_EQ(dir.ReadFile("save/save0004/name"), c.loaded);
    EXPECT_FALSE(Exists("save/save0004.old"));
    EXPECT_FALSE(Exists("save/save0004.new"));
  }
}

TEST_F(SaveSlots, AWonMissionLeavesOnlyWhatTheNextOneTakesOver) {
  testsupport::ResetPlayers();
  PlayerTable& players = thePlayerTable();
  players.get(0)->mission_flags[0] = MF_INIT_GAME_DATA;
  players.get(2)->mission_flags[0] = MF_ERASE_INFRASTRUCTURE;
  const char* kept[] = {"demo.p00", "no_isle.p02", "eaipaths0", "eaiitm2", "generic_data", "ctrl_group.1",
                        "CameraPos0"};
  const char* gone[] = {"goals.def", "event_flags.def", "state.bin", "TaiSave", "player_stocks.def", "game_data.def",
                        "demo.p11", "no_isle.p12", "eaipaths2", "eaipthpl2", "eaibldpl2"};
  for (const char* f : kept) dir.WriteFile(std::string("save/work/") + f, "x");
  for (const char* f : gone) dir.WriteFile(std::string("save/work/") + f, "x");
  DeleteMissionSaveFiles("save\\work");
  for (const char* f : kept) EXPECT_TRUE(Exists(std::string("save/work/") + f)) << f;
  for (const char* f : gone) EXPECT_FALSE(Exists(std::string("save/work/") + f)) << f;
  players.get(0)->mission_flags[0] = 0;
  players.get(2)->mission_flags[0] = 0;
}

}  // namespace
