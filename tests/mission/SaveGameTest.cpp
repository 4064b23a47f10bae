// Saving the running demo mission m1: a write that fails anywhere fails the save and leaves the
// previous slot as it was, a save into save\work itself copies nothing, and the campaign hand-over
// keeps only what the next mission takes over. The table of the injected failures goes to
// build/test-output/saves/write_failures.txt.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>

#include "buildings/BHQEconomyMode.h"
#include "core/GameState.h"
#include "core/PlayerTable.h"
#include "core/RunFrame.h"
#include "gui/MessageLines.h"
#include "net/GameServer.h"
#include "objects/Bullet.h"
#include "objects/Entity.h"
#include "objects/SightManager.h"
#include "platform/d3d7/GlSystem.h"
#include "platform/fs/Fs.h"
#include "scenario/MissionServices.h"
#include "scenario/SaveFiles.h"
#include "scenario/SaveGame.h"
#include "scenario/UnitTemplate.h"
#include "screens/GameView.h"
#include "services/CLogManager.h"
#include "support/DemoDevice.h"
#include "support/DemoMission.h"
#include "support/NetHostAlone.h"
#include "support/ResultJudge.h"
#include "support/TestSupport.h"
#include "units/UnitBase.h"

namespace {

namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;

// Every file and directory below a host directory (but skip) with its bytes.
Files Snapshot(const std::string& hostDir, const std::string& skip = "") {
  Files out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(hostDir, ec); it != fs::recursive_directory_iterator(); ++it) {
    const std::string rel = fs::relative(it->path(), hostDir).string();
    if (rel == skip) {
      it.disable_recursion_pending();
      continue;
    }
    if (it->is_directory()) {
      out[rel] = "(directory)";
      continue;
    }
    std::ifstream in(it->path(), std::ios::binary);
    out[rel] = std::string(std::istreambuf_iterator<char>(in), {});
  }
  return out;
}

// The entities of the players' lists that are not found by their ids, and how many registry
// entries belong to no such entity.
std::pair<int, int> UnregisteredAndStale() {
  int missing = 0, listed = 0;
  PlayerTable& players = thePlayerTable();
  for (int p = 0; p < players.count; ++p)
    for (Entity* e = players.records[p].first_entity; e; e = e->next) {
      if (e->props.id > 0xCFFFFFFFu) continue;
      ++listed;
      if (e->props.is_dead == 0.0f && theGameServer().FindEntityById(e->props.id) != e) ++missing;
    }
  return {missing, theGameServer().RegisteredEntityCount() - listed};
}

bool Shown(const char* text) {
  const std::vector<std::string> lines = theMessageLines().Lines();
  return std::find(lines.begin(), lines.end(), text) != lines.end();
}

// The log files count as writes too: the injected failures are meant for the save.
void LogFilesOff() {
  for (int ch = 0; ch < CLogManager::kChannels; ++ch) theLogManager().SetToFile(ch, false);
}

struct SaveSession {
  testsupport::TempProgramDir dir{true};  // in memory: the table saves m1 hundreds of times
  bool mounted = testsupport::MountDemoArchive();
  std::string log;
  testsupport::DemoMission m1{d3d7::GlSystem(d3d7::GlMode::Headless), &log, 640, 480};
};

TEST(SaveGame, AFailedWriteAnywhereKeepsThePreviousSlot) {
  SaveSession s;
  ASSERT_TRUE(s.mounted) << "run `make build` first";
  ASSERT_TRUE(s.m1.started);
  testsupport::RunFrames(8, &s.m1.time, 0.25f);
  LogFilesOff();
  const std::string slot = s.dir.path() + "/save/save0001";

  theMessageLines().Clear();
  pfs::FailNthWrite(0);
  ASSERT_EQ(SaveGame("save\\save0001", false, false), 0);
  const int writes = pfs::WriteCount();
  EXPECT_TRUE(Shown("Game saved"));
  const Files before = Snapshot(slot);
  for (const char* name : {"generic_data", "name", "savegame.ini", "game_data.def", "state.bin", "no_isle.p00",
                           "event_flags.def", "goals.def", "TaiSave", "player_stocks.def"})
    EXPECT_EQ(before.count(name), 1u) << name;
  EXPECT_EQ(s.dir.ReadFile("save/save0001/generic_data").substr(0, 8), "demo\nm1\n");
  ASSERT_GT(writes, 20);

  // Every write of the small files and of the slot copy at the end, and every seventh of the long
  // runs before (player files, clusters, economy files).
  std::string table = testsupport::Format("%d writes and closes in a save of m1; these failed once:\n", writes);
  for (int n = 1; n <= writes; n += n <= 4 || n > writes - 120 ? 1 : 7) {
    SCOPED_TRACE(n);
    theMessageLines().Clear();
    const size_t logStart = s.log.size();
    pfs::FailNthWrite(n);
    const int rc = SaveGame("save\\save0001", false, false);
    pfs::FailNthWrite(0);
    EXPECT_LT(rc, 0);
    EXPECT_FALSE(Shown("Game saved"));
    EXPECT_TRUE(Shown("Game not saved"));
    EXPECT_EQ(Snapshot(slot), before);
    EXPECT_FALSE(fs::exists(slot + ".new"));
    EXPECT_FALSE(fs::exists(slot + ".old"));
    // The log names what failed.
    const size_t at = s.log.find("SaveGame: writing ", logStart);
    EXPECT_NE(at, std::string::npos);
    if (at != std::string::npos)
      table += testsupport::Format("%4d: %d, %s\n", n, rc, s.log.substr(at, s.log.find('\n', at) - at).c_str());
  }
  std::ofstream(testsupport::TestOutputDir("saves") + "/write_failures.txt") << table;

  // And a save after all that still works and replaces the slot.
  theMessageLines().Clear();
  EXPECT_EQ(SaveGame("save\\save0001", false, false), 0);
  EXPECT_TRUE(Shown("Game saved"));
  EXPECT_EQ(Snapshot(slot).size(), before.size());
}

// A shot in flight holds the entities it will hit; a load frees them, so the shot must not land
// in the loaded game (it would damage freed units).
TEST(SaveGame, ALoadDuringAFightDropsTheShotsInFlight) {
  SaveSession s;
  ASSERT_TRUE(s.mounted) << "run `make build` first";
  ASSERT_TRUE(s.m1.started);
  testsupport::RunFrames(4, &s.m1.time, 0.25f);
  ASSERT_EQ(SaveGame("save\\quicksave", false, false), 0);

  // The computer's tank comes beside one of the player's units, which fires at it.
  Entity* target = nullptr;
  for (Entity* e = thePlayerTable().records[1].first_entity; e && !target; e = e->next)
    if (e->tmpl && e->tmpl->name == "demo_tank") target = e;
  ASSERT_NE(target, nullptr);
  UnitBase* shooter = nullptr;
  for (Entity* e = thePlayerTable().records[0].first_entity; e && !shooter; e = e->next) {
    auto* unit = dynamic_cast<UnitBase*>(e);
    if (!unit || !IsArmed(unit) || unit->props.transp_id != -1) continue;
    for (int d = 30; d <= 90 && !shooter; d += 30)
      for (const auto& [dx, dy] : {std::pair{-d, 0}, {0, d}, {d, 0}, {0, -d}}) {
        target->SetPosition(unit->props.x + dx, unit->props.y + dy, target->props.height, true, true);
        SightManager::RecomputeAll();
        unit->ComputeMoveRange();
        unit->ScanAttackTargetsHere();
        if (unit->CanAttack(target)) {
          shooter = unit;
          break;
        }
      }
  }
  ASSERT_NE(shooter, nullptr) << "no unit of the player can fire at the tank";
  theGameServer().OrderAttack(shooter, target, nullptr);
  for (int i = 0; i < 200 && !theBulletList().Head(); ++i) testsupport::RunFrames(1, &s.m1.time, 0.02f);
  ASSERT_NE(theBulletList().Head(), nullptr) << "no shot in flight";

  ASSERT_EQ(LoadGame("save\\quicksave"), 0);
  testsupport::RunFrames(1, &s.m1.time, 0.02f);
  ASSERT_EQ(theGameState, GS_InGame);
  EXPECT_EQ(theBulletList().Head(), nullptr);
  // The loaded entities are found by their ids, and the ones the load freed are not.
  EXPECT_EQ(UnregisteredAndStale(), std::make_pair(0, 0));
  testsupport::RunFrames(100, &s.m1.time, 0.05f);  // where the shot would have landed
  EXPECT_EQ(theGameState, GS_InGame);
}

// Every entity of the players' lists by owner, template and place.
std::map<std::string, int> EntitiesByPlace() {
  std::map<std::string, int> out;
  PlayerTable& players = thePlayerTable();
  for (int p = 0; p < players.count; ++p)
    for (const Entity* e = players.records[p].first_entity; e; e = e->next)
      ++out[std::to_string(p) + " " + (e->tmpl ? e->tmpl->name : "?") + " " + std::to_string(e->props.x) + "," +
            std::to_string(e->props.y)];
  return out;
}

// m1 as its mission files place it comes back whole from a save: its units, buildings, scenery
// and the tube centres the tubes net puts back.
TEST(SaveGame, TheMissionComesBackWholeFromASlot) {
  SaveSession s;
  ASSERT_TRUE(s.mounted) << "run `make build` first";
  ASSERT_TRUE(s.m1.started);
  testsupport::RunFrames(4, &s.m1.time, 0.25f);
  const std::map<std::string, int> saved = EntitiesByPlace();
  ASSERT_GT(saved.size(), 100u);
  ASSERT_EQ(SaveGame("save\\save0001", false, false), 0);
  ASSERT_EQ(LoadGame("save\\save0001"), 0);
  testsupport::RunFrames(1, &s.m1.time, 0.02f);
  ASSERT_EQ(theGameState, GS_InGame);
  const std::map<std::string, int> loaded = EntitiesByPlace();
  for (const auto& [what, n] : saved) EXPECT_EQ(loaded.count(what) ? loaded.at(what) : 0, n) << "saved: " << what;
  for (const auto& [what, n] : loaded) EXPECT_TRUE(saved.count(what)) << "loaded: " << what;
}

TEST(SaveGame, IntoTheWorkDirectoryAndTheCampaignHandOver) {
  SaveSession s;
  ASSERT_TRUE(s.mounted) << "run `make build` first";
  ASSERT_TRUE(s.m1.started);
  testsupport::RunFrames(4, &s.m1.time, 0.25f);
  // A file of another isle, left by an earlier campaign mission, travels on.
  s.dir.WriteFile("save/work/other_isle.p03", "kept");
  const Files slots = Snapshot(s.dir.path() + "/save", "work");

  theMessageLines().Clear();
  ASSERT_EQ(SaveGame("SAVE\\Work", false, false), 0);
  EXPECT_TRUE(Shown("Game saved"));
  EXPECT_EQ(Snapshot(s.dir.path() + "/save", "work"), slots);  // nothing copied beside save\work
  const std::string title = s.dir.ReadFile("save/work/name");
  EXPECT_NE(title.find(" {g}{q22}{p}00:"), std::string::npos) << title;
  EXPECT_EQ(s.dir.ReadFile("save/work/other_isle.p03"), "kept");

  // The won mission's continuation save: the player files and the stocks stay, the mission's
  // goals, event flags, camera state and tactical marker go.
  ASSERT_EQ(SaveGame("save\\work", true, false), 0);
  DeleteMissionSaveFiles("save\\work");
  for (const char* kept : {"no_isle.p00", "game_data.def", "generic_data", "other_isle.p03"})
    EXPECT_TRUE(pfs::Exists((std::string("save\\work\\") + kept).c_str())) << kept;
  for (const char* gone : {"goals.def", "event_flags.def", "state.bin", "TaiSave", "player_stocks.def", "no_isle.p11",
                           "no_isle.p12"})
    EXPECT_FALSE(pfs::Exists((std::string("save\\work\\") + gone).c_str())) << gone;
  EXPECT_NE(s.dir.ReadFile("save/work/game_data.def").find("resources_cur"), std::string::npos);
}


// The players' entities as a save keeps them: id, owner, template and place. Tube centres are left
// out: the tubes nets make them anew after a load.
std::map<uint32_t, std::string> SavedEntities() {
  std::map<uint32_t, std::string> out;
  PlayerTable& players = thePlayerTable();
  for (int p = 0; p < players.count; ++p)
    for (const Entity* e = players.records[p].first_entity; e; e = e->next)
      if (e->tmpl && e->tmpl->name != "tubecenter")
        out[e->props.id] = std::to_string(p) + " " + e->tmpl->name + " " + std::to_string(e->props.x) + "," +
                           std::to_string(e->props.y);
  return out;
}

// A computer player's building placed in the frame that ran after a load: its planner goes on as
// in any frame, so such a site is no part of what the load brought back.
bool PlacedByAComputerSinceTheLoad(uint32_t id) {
  const Entity* e = theGameServer().FindEntityById(id);
  return e && e->tmpl && e->tmpl->kind == TEMPLATE_BUILDING && e->props.owner != thePlayerTable().local_player;
}

// What came back of a saved entity after that frame: a computer player's unit that set off in it
// (its tactical AI goes on within the frame until its units act) is compared without its place.
std::string LoadedAs(const std::map<uint32_t, std::string>& loaded, uint32_t id, const std::string& saved) {
  if (!loaded.count(id)) return "(missing)";
  const std::string& now = loaded.at(id);
  const Entity* e = theGameServer().FindEntityById(id);
  const bool setOff = e && e->IsUnit() && e->props.owner != thePlayerTable().local_player &&
                      (e->props.flags & kEntityFlagUnitIsActive);
  return setOff && now.substr(0, now.rfind(' ')) == saved.substr(0, saved.rfind(' ')) ? saved : now;
}

// Each economy headquarters' drones, free and at work, by their ids.
std::map<uint32_t, std::vector<int>> HeadquartersDrones() {
  std::map<uint32_t, std::vector<int>> out;
  PlayerTable& players = thePlayerTable();
  for (int p = 0; p < players.count; ++p)
    for (Entity* e = players.records[p].first_entity; e; e = e->next)
      if (auto* hq = dynamic_cast<BHQEconomyMode*>(e)) {
        std::vector<int>& ids = out[e->props.id];
        ids = hq->free_creators;
        ids.insert(ids.end(), hq->working_creators.begin(), hq->working_creators.end());
        std::sort(ids.begin(), ids.end());
      }
  return out;
}

// The demo's skirmish with the computer players' economies on.
testsupport::DemoMissionOptions SkirmishWithEconomies() {
  testsupport::DemoMissionOptions options;
  options.scenario = "multi";
  options.mission = "skirmish";
  options.constants = {{"EAI_IsActive", 1}};
  return options;
}

// The skirmish as the game room starts it: a network game of the host and three computer players
// (the headquarters' first drones made while it loads), whose session then ends under the running
// mission. A save of it comes back whole: every entity with its id, owner and place, each
// headquarters with its own drones and no second set, the computer players' sites kept.
TEST(SaveGame, ARoomStartedSkirmishOutlivingItsSessionComesBackWhole) {
  testsupport::TempProgramDir dir{true};
  ASSERT_TRUE(testsupport::MountDemoArchive()) << "run `make build` first";
  testsupport::DemoMission mission(SkirmishWithEconomies());
  ASSERT_TRUE(mission.started);

  // The room's start on the host: game id 0 alone, computer players 1 to 3, alliances 0 1 0 1.
  GameServer& server = theGameServer();
  const testsupport::NetHostAlone host;
  server.SetServer(true);
  server.NetworkGameActive = 1;
  for (int& id : server.computerPlayers) id = -1;
  const uint8_t alliances[4] = {0, 1, 0, 1};
  for (int p = 0; p < 4; ++p) {
    if (p > 0) server.computerPlayers[p - 1] = p;
    server.sessionPlayers[p] = {alliances[p], 1, 0};
  }
  std::snprintf(server.scenarioName, sizeof server.scenarioName, "multi");
  std::snprintf(server.missionName, sizeof server.missionName, "skirmish");
  server.syncExpected = 1;
  ASSERT_EQ(server.StartMission(nullptr, nullptr, nullptr), 0);
  ASSERT_TRUE(server.missionRunning);
  // Until the computer players have placed buildings of their own.
  const std::map<uint32_t, std::string> started = SavedEntities();
  ASSERT_TRUE(mission.Run(testsupport::RunLimits::Frames(600)));
  int built = 0;
  for (const auto& [id, what] : SavedEntities()) built += started.count(id) || PlayerOfEntityId(id) == 0 ? 0 : 1;
  ASSERT_GT(built, 0) << "the computer players built nothing";

  // The session ends; the mission plays on alone, and is saved and loaded.
  server.EndSession();
  ASSERT_EQ(server.NetworkGameActive, 0);
  ASSERT_TRUE(mission.Run(testsupport::RunLimits::Frames(5)));
  const std::map<uint32_t, std::string> saved = SavedEntities();
  const std::map<uint32_t, std::vector<int>> drones = HeadquartersDrones();
  ASSERT_EQ(drones.size(), 4u);
  for (const auto& [hq, ids] : drones) EXPECT_EQ(ids.size(), size_t(BHQEconomyMode::kInitialCreators)) << std::hex << hq;
  ASSERT_EQ(SaveGame("save\\quicksave", false, false), 0);
  ASSERT_EQ(LoadGame("save\\quicksave"), 0);
  ASSERT_TRUE(mission.Run(testsupport::RunLimits::Frames(1, 0.02f)));
  ASSERT_EQ(theGameState, GS_InGame);
  const std::map<uint32_t, std::string> loaded = SavedEntities();
  for (const auto& [id, what] : saved)
    EXPECT_EQ(LoadedAs(loaded, id, what), what) << "saved " << std::hex << id;
  for (const auto& [id, what] : loaded)
    EXPECT_TRUE(saved.count(id) || PlacedByAComputerSinceTheLoad(id)) << "loaded " << std::hex << id << " " << what;
  EXPECT_EQ(HeadquartersDrones(), drones);
}

// The skirmish started from the Single player page: no network session, the local player and
// three computer players. Its first frame autosaves before the headquarters make their drones;
// a quick save a moment later holds the drones and the computer players' first sites, under the
// same title and generic_data. Each slot loads back as it was saved, and the copy in save\work
// tells the two apart.
TEST(SaveGame, ASinglePlayerSkirmishSavedInItsFirstSecondLoadsBackFromEachSlot) {
  testsupport::TempProgramDir dir{true};
  ASSERT_TRUE(testsupport::MountDemoArchive()) << "run `make build` first";
  const PlayClock realPlayClock = thePlayClock();
  thePlayClock() = [] { return uint64_t{5000}; };  // both saves in the same second
  struct Undo {
    PlayClock clock;
    ~Undo() { thePlayClock() = clock; }
  } undo{realPlayClock};
  testsupport::DemoMission mission(SkirmishWithEconomies());
  ASSERT_TRUE(mission.started);
  ASSERT_EQ(theGameServer().NetworkGameActive, 0);
  const std::map<uint32_t, std::string> firstFrame = SavedEntities();

  ASSERT_TRUE(mission.Run(testsupport::RunLimits::Frames(5)));
  const std::map<uint32_t, std::vector<int>> drones = HeadquartersDrones();
  ASSERT_EQ(drones.size(), 4u);
  for (const auto& [hq, ids] : drones) EXPECT_EQ(ids.size(), size_t(BHQEconomyMode::kInitialCreators)) << std::hex << hq;
  const std::map<uint32_t, std::string> saved = SavedEntities();
  int sites = 0;
  for (const auto& [id, what] : saved) sites += firstFrame.count(id) || what.find("creator") != std::string::npos ? 0 : 1;
  ASSERT_GT(sites, 0) << "the computer players placed no site";
  ASSERT_EQ(SaveGame("save\\quicksave", false, false), 0);
  ASSERT_EQ(WaitForSaveWriter(), 0);
  for (const char* file : {"generic_data", "name"})
    EXPECT_EQ(dir.ReadFile(std::string("save/quicksave/") + file), dir.ReadFile(std::string("save/autosave1/") + file))
        << file;

  const std::string saveDir = dir.path() + "/save";
  const std::vector<std::string> slots = {"quicksave", "autosave1", "save0001"};
  struct Case {
    const char* slot;
    const std::map<uint32_t, std::string>* state;
  };
  for (const Case& c : {Case{"autosave1", &firstFrame}, Case{"quicksave", &saved}}) {
    SCOPED_TRACE(c.slot);
    ASSERT_EQ(LoadGame((std::string("save\\") + c.slot).c_str()), 0);
    EXPECT_EQ(testsupport::SlotsHoldingWork(saveDir, slots), std::vector<std::string>{c.slot});
    ASSERT_TRUE(mission.Run(testsupport::RunLimits::Frames(1, 0.02f)));
    ASSERT_EQ(theGameState, GS_InGame);
    const std::map<uint32_t, std::string> loaded = SavedEntities();
    for (const auto& [id, what] : *c.state)
      EXPECT_EQ(LoadedAs(loaded, id, what), what) << "saved " << std::hex << id;
  }
  // The quick save's load is the game as it was saved, with no second set of drones.
  for (const auto& [id, what] : SavedEntities())
    EXPECT_TRUE(saved.count(id) || PlacedByAComputerSinceTheLoad(id)) << "loaded " << std::hex << id << " " << what;
  EXPECT_EQ(HeadquartersDrones(), drones);
}

}  // namespace
