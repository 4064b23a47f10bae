// Saved games of m1 that someone broke or crafted: every fixture of tests/fixtures/saves (one fault
// each) and a few made here (a name that climbs out of the slot, links, a 5 MB line) is loaded as
// a player would load a slot. The load goes through or is refused, the game runs on, and nothing
// outside save\ changes. The log of each load goes to build/test-output/saves/hostile.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <memory>
#include <string>
#include <vector>

#include "ai/EAIController.h"
#include "core/GameState.h"
#include "core/PlayerTable.h"
#include "core/RunFrame.h"
#include "editor/MapEditor.h"
#include "gui/GuiBottomBar.h"
#include "gui/GuiServices.h"
#include "gui/GuiTurnTimer.h"
#include "net/GameServer.h"
#include "objects/Entity.h"
#include "platform/d3d7/RecordingSystem.h"
#include "platform/fs/Fs.h"
#include "scenario/MissionRes.h"
#include "scenario/MissionServices.h"
#include "scenario/ObjectLoader.h"
#include "scenario/PlayerStocksFile.h"
#include "scenario/SaveDirs.h"
#include "scenario/SaveFiles.h"
#include "scenario/SaveGame.h"
#include "scenario/SaveGameIni.h"
#include "screens/GameView.h"
#include "support/DemoDevice.h"
#include "support/DemoMission.h"
#include "support/TestSupport.h"
#include "terrain/Grid.h"

namespace fs = std::filesystem;

namespace {

std::string ReadHost(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteHost(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

// Every entry below root but save/ and logs/, links not followed: its kind, and its bytes for
// a file.
std::map<std::string, std::string> Snapshot(const fs::path& root) {
  std::map<std::string, std::string> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator(); ++it) {
    const std::string rel = fs::relative(it->path(), root).generic_string();
    if (it.depth() == 0 && (rel == "save" || rel == "logs")) {
      it.disable_recursion_pending();
      continue;
    }
    const fs::file_status st = it->symlink_status();
    if (fs::is_symlink(st))
      out[rel] = "link " + fs::read_symlink(it->path()).string();
    else if (fs::is_regular_file(st))
      out[rel] = "file " + ReadHost(it->path());
    else
      out[rel] = "dir";
  }
  return out;
}

// The ways a file of a save is broken in the mutation loop.
enum Mutation { kCut, kFlipBits, kHugeWord, kHugeNumber, kEmpty, kMutations };
const char* const kMutationNames[kMutations] = {"cut short", "bits flipped", "huge word", "huge number", "emptied"};

void Mutate(std::string* bytes, Mutation kind, std::mt19937* rng) {
  std::string& b = *bytes;
  auto pick = [&](size_t n) { return n ? size_t((*rng)() % n) : 0; };
  switch (kind) {
    case kCut: b.resize(pick(b.size())); return;
    case kHugeWord: {
      static const uint32_t kWords[] = {0xFFFFFFFFu, 0x7FFFFFFFu, 0x80000000u, 0x0000FFFFu};
      if (b.size() < 4) break;
      const size_t at = pick(b.size() / 4) * 4;
      const uint32_t w = kWords[pick(4)];
      for (int i = 0; i < 4; ++i) b[at + size_t(i)] = char(w >> (8 * i));
      return;
    }
    case kHugeNumber: {
      std::vector<size_t> digits;
      for (size_t i = 0; i < b.size(); ++i)
        if (b[i] >= '0' && b[i] <= '9' && (i == 0 || b[i - 1] < '0' || b[i - 1] > '9')) digits.push_back(i);
      if (digits.empty()) break;
      const size_t at = digits[pick(digits.size())];
      size_t end = at;
      while (end < b.size() && b[end] >= '0' && b[end] <= '9') ++end;
      static const char* const kNumbers[] = {"99999999999", "4294967296", "2147483648", "0"};
      b.replace(at, end - at, kNumbers[pick(4)]);
      return;
    }
    case kEmpty: b.clear(); return;
    default: break;
  }
  // Bits flipped, also where the file has no word or number to break.
  for (size_t n = 1 + pick(8); n > 0 && !b.empty(); --n) b[pick(b.size())] ^= char(1 << pick(8));
}

// m1 started as a player starts it, on the recording device, with the demo archive.
class HostileSaves : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testsupport::MountDemoArchive()) << "run `make build` first";
    // The save directories the start-up makes.
    fs::create_directories(Host("save/work"));
    m1 = std::make_unique<testsupport::DemoMission>(&fake, &log, 640, 480, reinterpret_cast<d3d7::WindowHandle>(0x1234));
    ASSERT_TRUE(m1->started);
    Frames(5);
    fs::create_directories(outside);
    WriteHost(outside / "secret", "resource {\n\tresources_cur 1 2 3 4 5 6;\n}\n");
  }
  void TearDown() override {
    m1.reset();
    std::error_code ec;
    fs::remove_all(outside, ec);
  }
  void Frames(int n) {
    for (int i = 0; i < n && theGameState == GS_InGame; ++i) {
      m1->time += 0.05f;
      SetClockOverride(m1->time, m1->time);
      RunFrame();
    }
  }
  // The player's load of a slot; the requested start runs here at once so that its result shows.
  // False when the load is refused.
  bool LoadSlot(const char* slot) {
    if (LoadGame(slot) != 0) return false;
    MissionLoaderState& ml = theMissionLoader();
    ml.startRequested = false;
    return theGameServer().StartMission(ml.scenario.c_str(), ml.mission.c_str(), "save\\work") == 0;
  }
  int SaveRealGame(const char* slot) { return SaveGame(slot, false, false); }
  fs::path Host(const char* rel) const { return fs::path(dir.path()) / rel; }
  // Fills save/quicksave with the files of a fixture directory.
  void SlotFromFixture(const std::string& name) {
    const fs::path slot = Host("save/quicksave");
    std::error_code ec;
    fs::remove_all(slot, ec);
    fs::create_directories(slot);
    for (const auto& e : fs::directory_iterator(testsupport::FixturePath("saves/" + name)))
      fs::copy_file(e.path(), slot / e.path().filename());
  }

  testsupport::TempProgramDir dir{true};
  // A place outside the program directory that a crafted slot may point at.
  fs::path outside = fs::path(dir.path() + "-outside");
  std::string log;
  d3d7::RecordingSystem fake;
  std::unique_ptr<testsupport::DemoMission> m1;
};

constexpr const char* kGenericData = "demo\nm1\n0.000000\n0\n-1";

enum Outcome { kRefused, kLoaded, kEither };

TEST_F(HostileSaves, EachFaultLoadsOrIsRefusedAndNothingOutsideSaveChanges) {
  const fs::path slot = Host("save/quicksave");
  struct Case {
    const char* name;
    Outcome outcome;
    // A line that shows the fault reached its reader; null where the reader skips it silently.
    const char* logged;
    // Makes the slot; null: the fixture directory of that name.
    std::function<void()> make;
  } cases[] = {
      // A good slot: m1 loaded over m1, whose editor helpers once kept models freed by the unload.
      {"good_slot", kLoaded, "LoadMission: end", [&] { WriteHost(slot / "generic_data", kGenericData); }},
      {"generic_data_truncated", kRefused, "generic_data: 3 lines instead of five", nullptr},
      {"generic_data_huge_numbers", kRefused, "generic_data: bad play time", nullptr},
      {"player_file_truncated", kLoaded, "Premature end of file", nullptr},
      {"player_file_out_of_range", kLoaded, "LoadObjects: demo_tank lies outside the world, not loaded", nullptr},
      {"player_file_flipped_bytes", kLoaded, "Invalid block found", nullptr},
      {"game_data_out_of_range", kLoaded, "LoadEngineAndGameData: weather key 2147483647 refused", nullptr},
      {"event_flags_out_of_range", kLoaded, "LoadEventsFlags: save\\work\\event_flags.def", nullptr},
      {"goals_broken", kLoaded, nullptr, nullptr},
      // Two units whose "transp_id" lines name each other: the second to enter is refused.
      {"carriers_in_each_other", kLoaded, "that carrier is inside of it", nullptr},
      // A real save of m1 whose harbour is dead (the one line changed): the nets let it go before
      // it is freed, and the economy ticks of the frames below find nothing of it.
      {"harbour_dead_at_load", kLoaded, "ForgetBuildingInEconomies: harbor",
       [&] {
         ASSERT_EQ(SaveRealGame("save\\save0002"), 0);
         for (const auto& e : fs::directory_iterator(Host("save/save0002"))) {
           std::string bytes = ReadHost(e.path());
           const size_t block = bytes.find("object2 \"harbor\"");
           const size_t line = block == std::string::npos ? block : bytes.find("is_dead 0;", block);
           if (line != std::string::npos && line < bytes.find('}', block)) bytes.replace(line, 10, "is_dead 1;");
           WriteHost(slot / e.path().filename(), bytes);
         }
       }},
      {"control_groups_hostile", kLoaded, "ctrl_group.2 refused: 4100 bytes", nullptr},
      {"camera_slots_hostile", kLoaded, "CameraPos0 refused: 20 bytes instead of 21", nullptr},
      {"state_file_short", kLoaded, "holds 31 of 32 bytes, camera kept", nullptr},
      {"tai_save_huge", kLoaded, "TaiSave refused", nullptr},
      {"player_stocks_hostile", kLoaded, "player 99 is outside 0-12", nullptr},
      {"tree_huge_count", kLoaded, "eaiitm0 refused", nullptr},
      {"tree_bad_nodes", kLoaded, "eaiitm1 refused: bad kind", nullptr},
      {"tubes_out_of_range_nodes", kLoaded, "eaipaths0: a link names a node outside the node table", nullptr},
      {"tubes_huge_counts", kLoaded, "eaipaths1: ", nullptr},
      {"chunk_directory_hostile", kLoaded, "directory of 2147483647 chunks cut short", nullptr},
      {"cluster_truncated", kLoaded, "xcl8080: directory offset", nullptr},
      {"cluster_flipped_bytes", kLoaded, "Grid::load_cluster(129, 129, \"save\\work\\xcl8181\"", nullptr},
      {"generic_data_climbing_mission", kEither, nullptr, nullptr},
      // Refused before anything is copied: the slot's own generic_data is read first.
      {"generic_data_5mb_line", kRefused, "Cannot read \"save\\quicksave\\generic_data\"",
       [&] { WriteHost(slot / "generic_data", "demo\n" + std::string(5 << 20, 'm') + "\n0.000000\n0\n-1"); }},
      // A name that would climb out of save\work, and one with a control character.
      {"names_climbing_out", kLoaded, "skipped \"..\\..\\evil\"",
       [&] {
         WriteHost(slot / "generic_data", kGenericData);
         WriteHost(slot / "..\\..\\evil", "evil");
         WriteHost(slot / "\x01" "evil", "evil");
       }},
      // Links to a file outside the program directory, to a directory and to a device.
      {"links_in_the_slot", kLoaded, "skipped save\\quicksave\\game_data.def: not a regular file",
       [&] {
         WriteHost(slot / "generic_data", kGenericData);
         fs::create_symlink(outside / "secret", slot / "game_data.def");
         fs::create_directory_symlink(outside, slot / "state.bin");
         fs::create_symlink("/dev/zero", slot / "xcl2020");
       }},
      // A link already standing in save\work, where the load copies the slot to.
      {"link_in_save_work", kLoaded, nullptr,
       [&] {
         WriteHost(slot / "generic_data", kGenericData);
         std::error_code ec;
         fs::remove(Host("save/work/player_stocks.def"), ec);
         fs::create_symlink(outside / "secret", Host("save/work/player_stocks.def"));
       }},
  };
  const std::string out = testsupport::TestOutputDir("saves/hostile");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.make) {
      std::error_code ec;
      fs::remove_all(slot, ec);
      fs::create_directories(slot);
      c.make();
    } else {
      SlotFromFixture(c.name);
    }
    const std::map<std::string, std::string> before = Snapshot(dir.path());
    const std::map<std::string, std::string> outsideBefore = Snapshot(outside);
    log.clear();
    const bool loaded = LoadSlot("save\\quicksave");
    if (c.outcome != kEither) {
      EXPECT_EQ(loaded, c.outcome == kLoaded);
    }
    if (loaded) {
      ASSERT_EQ(theGameState, GS_InGame);
      ASSERT_NE(theGrid, nullptr);
      // The demo isle's player files stand in for a broken one: the base is there.
      if (c.outcome == kLoaded) {
        EXPECT_NE(thePlayerTable().records[0].first_entity, nullptr);
      }
      Frames(10);
    }
    std::ofstream(out + "/" + c.name + ".log") << log;
    if (c.logged) {
      EXPECT_NE(log.find(c.logged), std::string::npos) << c.logged;
    }
    // The logos of mission.def are written anew with the same bytes; nothing else outside save\.
    EXPECT_EQ(Snapshot(dir.path()), before);
    EXPECT_EQ(Snapshot(outside), outsideBefore);
    for (const auto& e : fs::directory_iterator(Host("save/work")))
      EXPECT_FALSE(fs::is_symlink(e.symlink_status())) << e.path() << " is a link";
    // Whatever happened, the next load of a good slot starts the mission.
    if (!loaded && theGameState != GS_InGame) {
      ASSERT_EQ(theGameServer().StartMission("demo", "m1", nullptr), 0);
    }
  }
  EXPECT_EQ(ReadHost(outside / "secret"), "resource {\n\tresources_cur 1 2 3 4 5 6;\n}\n");
  EXPECT_FALSE(fs::exists(fs::path(dir.path()).parent_path() / "evil"));
}

// The two units of the fixture name each other as their carrier: one ends inside the other, the
// other stands outside, and moving them does not go round in circles.
TEST_F(HostileSaves, CarriersThatHoldEachOtherLoadWithOneOutside) {
  SlotFromFixture("carriers_in_each_other");
  ASSERT_TRUE(LoadSlot("save\\quicksave"));
  Entity* a = theGameServer().FindEntityById(0x301);
  Entity* b = theGameServer().FindEntityById(0x302);
  ASSERT_TRUE(a && b);
  Entity* inside = a->props.transp_id != -1 ? a : b;
  Entity* outside = inside == a ? b : a;
  EXPECT_EQ(outside->props.transp_id, -1);
  EXPECT_EQ(inside->props.transp_id, static_cast<int>(outside->props.id));
  EXPECT_EQ(outside->props.cargo, std::vector<Entity*>{inside});
  EXPECT_TRUE(inside->props.cargo.empty());
  outside->SetPosition(outside->props.x + 16, outside->props.y, outside->props.height, true, true);
  EXPECT_EQ(inside->props.x, outside->props.x);
  Frames(10);
  EXPECT_EQ(theGameState, GS_InGame);
}

// A load while the running turn has run out (a slow load, or a slow machine under the fixture's
// 4-second turn): the old turn does not end on the way, since its autosave would write over the
// slot copied into save\work, and the slot's own units load. A refused load leaves the timer be.
TEST_F(HostileSaves, ALoadAfterTheTurnRanOutLoadsTheSlotNotAnAutosave) {
  ASSERT_NE(theHud().bottomBar, nullptr);
  GuiTurnTimer* timer = theHud().bottomBar->GetTurnTimer();
  timer->Start(600);
  SlotFromFixture("generic_data_truncated");
  EXPECT_FALSE(LoadSlot("save\\quicksave"));
  EXPECT_FALSE(timer->IsStopped());

  timer->Start(0);
  SlotFromFixture("carriers_in_each_other");
  log.clear();
  ASSERT_TRUE(LoadSlot("save\\quicksave"));
  EXPECT_EQ(log.find("has expired"), std::string::npos) << log.substr(0, 2000);
  EXPECT_NE(theGameServer().FindEntityById(0x301), nullptr);
  EXPECT_NE(theGameServer().FindEntityById(0x302), nullptr);
  ASSERT_NE(theHud().bottomBar, nullptr);
  EXPECT_FALSE(theHud().bottomBar->GetTurnTimer()->IsStopped()) << "the loaded turn runs";
}

// Every file of a real save of m1, broken in turn, loaded as the player loads a slot. A fixed seed
// keeps the run the same everywhere; KORV_SAVE_MUTATIONS=N runs N rounds (a long run under SAN=1).
TEST_F(HostileSaves, EveryFileOfARealSaveBrokenInTurnLoadsOrIsRefused) {
  Frames(40);
  ASSERT_EQ(SaveRealGame("save\\save0001"), 0);
  const fs::path good = Host("save/save0001");
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(good))
    if (e.is_regular_file()) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  ASSERT_GT(names.size(), 10u);

  int rounds = 1;
  if (const char* env = std::getenv("KORV_SAVE_MUTATIONS")) rounds = std::max(1, std::atoi(env));
  std::mt19937 rng(20261215);
  const fs::path slot = Host("save/quicksave");
  std::string summary;
  int loaded = 0;
  for (int round = 0; round < rounds; ++round)
    for (size_t i = 0; i < names.size(); ++i) {
      const auto kind = Mutation((i + size_t(round)) % kMutations);
      SCOPED_TRACE(names[i] + " " + kMutationNames[kind]);
      std::error_code ec;
      fs::remove_all(slot, ec);
      fs::copy(good, slot);
      std::string bytes = ReadHost(good / names[i]);
      Mutate(&bytes, kind, &rng);
      WriteHost(slot / names[i], bytes);
      const std::map<std::string, std::string> before = Snapshot(dir.path());
      log.clear();
      const bool ok = LoadSlot("save\\quicksave");
      if (ok) {
        ++loaded;
        ASSERT_EQ(theGameState, GS_InGame);
        Frames(2);
      }
      summary += testsupport::Format("%-18s %-12s %s\n", names[i].c_str(), kMutationNames[kind], ok ? "loaded" : "refused");
      EXPECT_EQ(Snapshot(dir.path()), before);
    }
  std::ofstream(testsupport::TestOutputDir("saves") + "/mutations.txt") << summary;
  EXPECT_GT(loaded, 0);
}

}  // namespace
