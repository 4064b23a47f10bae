// The small files of a saved game: generic_data, the control groups, the camera slots and the
// tactical AI marker, written and read back, and refused when broken or hostile.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/PlayerTable.h"
#include "net/GameServer.h"
#include "objects/Entity.h"
#include "platform/fs/Fs.h"
#include "scenario/GameOptions.h"
#include "scenario/GameStateStruct.h"
#include "scenario/MissionServices.h"
#include "scenario/SaveFiles.h"
#include "screens/CameraSlots.h"
#include "support/EntityLists.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"
#include "terrain/Grid.h"
#include "ai/TAIUnitList.h"
#include "units/GroupOrderQueue.h"

namespace {

// Writes the small files of a saved game from the global session state, reads them back and feeds
// the readers broken versions, which must leave the state as it was or empty. The fixture creates
// save/work, where the session's own save and load functions keep their files under fixed names.
// Those functions work on globals such as the mission loader, the play clock, the camera slots and
// the first player's group orders, so a test sets these, saves, clears them and loads. TearDown
// puts most of them back for the next test.
std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

class SaveFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.WriteFile("save/work/keep", std::string());
    testsupport::ResetPlayers();
  }
  // The session names that one test sets in the mission loader are not reset here; that test
  // clears them itself. The entity ids go because they refer to units owned by the test body,
  // which are destroyed by now.
  void TearDown() override {
    theMissionLoader().experiencePool = 0.0f;
    theGameOptions().MPUnitLimit = -1;
    thePlayTime() = PlayTime();
    thePlayClock() = savedClock;
    theCameraSlots().fill(CameraSlot());
    theGameStateStruct().ResetSession();
    theGameServer().ClearEntityIds();
    if (GroupOrderQueue* q = thePlayerTable().records[0].group_orders) DeleteQueuedOrders(*q);
  }
  bool Exists(const char* gamePath) { return pfs::Exists(gamePath); }
  testsupport::TempProgramDir dir;
  // Taken when the fixture is built, before a test can install its own clock.
  PlayClock savedClock = thePlayClock();
  testsupport::LogCapture capture;
  const std::string& log = capture.text;
};

TEST_F(SaveFiles, GenericDataIsFiveLinesWithoutANewlineAfterTheLast) {
  const GenericData d{"demo", "m1", 12.5f, 3600, -1};
  ASSERT_EQ(WriteGenericDataFile("save\\work\\generic_data", d), 0);
  // Order of the lines: scenario, mission, experience pool, seconds played, unit limit. The pool
  // is written with six decimals; 12.5 is exact in a float, so it can be compared with == after
  // the round trip.
  EXPECT_EQ(dir.ReadFile("save/work/generic_data"), "demo\nm1\n12.500000\n3600\n-1");
  GenericData back;
  ASSERT_EQ(ReadGenericDataFile("save\\work\\generic_data", &back), 0);
  EXPECT_EQ(back.scenario, "demo");
  EXPECT_EQ(back.mission, "m1");
  EXPECT_EQ(back.experiencePool, 12.5f);
  EXPECT_EQ(back.playSeconds, 3600u);
  EXPECT_EQ(back.unitLimit, -1);
  // A name that would add a line is refused, and the good file stays.
  EXPECT_LT(WriteGenericDataFile("save\\work\\generic_data", GenericData{"de\nmo", "m1", 0, 0, 5}), 0);
  EXPECT_EQ(dir.ReadFile("save/work/generic_data"), "demo\nm1\n12.500000\n3600\n-1");
}

TEST_F(SaveFiles, GenericDataLinesAreCheckedOneByOne) {
  const std::string longName(kGenericDataMaxLine + 1, 'a');
  struct Case {
    const char* name;
    std::string text;
    bool ok;
    int unitLimit;
  } cases[] = {
      {"empty fifth line: no limit", "s\nm\n1.0\n5\n", true, -1},
      {"a limit", "s\nm\n1.0\n5\n40", true, 40},
      {"CR LF lines", "s\r\nm\r\n1.0\r\n5\r\n7", true, 7},
      {"four lines", "s\nm\n1.0\n5", false, 0},
      {"six lines", "s\nm\n1.0\n5\n1\n", false, 0},
      {"pool not a number", "s\nm\nabc\n5\n1", false, 0},
      {"pool nan", "s\nm\nnan\n5\n1", false, 0},
      {"pool negative", "s\nm\n-3\n5\n1", false, 0},
      {"seconds past 32 bits", "s\nm\n1\n4294967296\n1", false, 0},
      {"seconds negative", "s\nm\n1\n-5\n1", false, 0},
      {"limit below -1", "s\nm\n1\n5\n-2", false, 0},
      {"limit with trailing text", "s\nm\n1\n5\n3x", false, 0},
      {"a line too long", longName + "\nm\n1\n5\n1", false, 0},
      {"a NUL in a name", std::string("s\0x\nm\n1\n5\n1", 12), false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GenericData d;
    // 99 is a marker: a refused text must leave the limit in the caller's struct as it was.
    d.unitLimit = 99;
    // A line break at the end opens one more, empty line. So "5\n" as the fourth line gives an
    // empty fifth, which means no limit, while "1\n" as the fifth gives a sixth and is refused.
    // 4294967296 is 2^32, one more than 32 unsigned bits hold.
    EXPECT_EQ(ParseGenericData(c.text.data(), c.text.size(), &d), c.ok ? 0 : -1);
    EXPECT_EQ(d.unitLimit, c.ok ? c.unitLimit : 99);
  }
}

TEST_F(SaveFiles, ReadGenericDataSetsTheSessionOrLeavesItOnAHostileFile) {
  theGameOptions().MPUnitLimit = 30;
  theMissionLoader().experiencePool = 2.0f;
  // Missing: the values of the mission start stay.
  ReadGenericData();
  EXPECT_EQ(theGameOptions().MPUnitLimit, 30);
  // A 5 MB line is refused without being parsed.
  dir.WriteFile("save/work/generic_data", std::string(5 * 1024 * 1024, 'x'));
  ReadGenericData();
  EXPECT_EQ(theGameOptions().MPUnitLimit, 30);
  EXPECT_EQ(theMissionLoader().experiencePool, 2.0f);

  // The clock counts milliseconds and has to be set before the read, which takes its present value
  // as the moment when the stored seconds were reached.
  thePlayClock() = [] { return uint64_t{50000}; };
  dir.WriteFile("save/work/generic_data", std::string("demo\nm1\n7.5\n100\n"));
  ReadGenericData();
  EXPECT_EQ(theGameOptions().MPUnitLimit, -1);
  EXPECT_EQ(theMissionLoader().experiencePool, 7.5f);
  // The play time goes on from the stored seconds.
  EXPECT_EQ(thePlayTime().SecondsAt(50000 + 61500), 161u);
  thePlayClock() = [] { return uint64_t{50000 + 20000}; };
  // The mission that runs, not the start request of an earlier game (a tutorial started directly,
  // then the campaign, whose script started m1).
  theMissionLoader().scenario = "tutorial";
  theMissionLoader().mission = "t1";
  theMissionLoader().currentScenario = "demo";
  theMissionLoader().currentMission = "m1";
  ASSERT_EQ(SaveGenericData(), 0);
  // The names come from currentScenario and currentMission, not from the request set to tutorial
  // and t1. The time is 100 stored seconds plus the 20 that the new clock has moved on.
  EXPECT_EQ(dir.ReadFile("save/work/generic_data"), "demo\nm1\n7.500000\n120\n-1");
  theMissionLoader().scenario.clear();
  theMissionLoader().mission.clear();
  theMissionLoader().currentScenario.clear();
  theMissionLoader().currentMission.clear();
}

TEST_F(SaveFiles, ControlGroupsKeepOnlyLivingMembers) {
  GroupOrderQueue& groups = *thePlayerTable().records[0].group_orders;
  std::vector<std::unique_ptr<Entity>> units;
  for (uint32_t id : {0x101u, 0x102u, 0x103u}) {
    units.push_back(std::make_unique<Entity>());
    // The registered id is what ties a file to a unit: saving writes ids, and loading looks them
    // up again.
    units.back()->props.id = id;
    theGameServer().RegisterEntityId(id, units.back().get());
  }
  // The new list goes into the order and the order into the queue, and the test deletes neither
  // itself; DeleteQueuedOrders empties the queue.
  auto makeGroup = [&](int n, std::initializer_list<int> members) {
    auto* list = new TAIUnitList(TAIUnitList::kWithValues);
    for (int i : members) list->AddWithValue(units[static_cast<size_t>(i)].get(), 1);
    groups.Push(new GroupOrder(list, n));
  };
  makeGroup(0, {0, 1, 2});
  makeGroup(1, {1});
  // An old file of group 2, which has no members now, must not come back.
  dir.WriteFile("save/work/ctrl_group.2", Bytes("\x01\x01\x00\x00"));
  // The entity still exists in units; dropping its id is what makes it count as dead. Group 1 had
  // no other member, so it gets no file at all.
  theGameServer().UnregisterEntityId(0x102);  // died

  ASSERT_EQ(SaveControlGroups(), 0);
  // Each id takes four bytes, lowest byte first: 0x101 is 01 01 00 00 and 0x103 is 03 01 00 00.
  // The length is passed because the text holds zero bytes.
  EXPECT_EQ(dir.ReadFile("save/work/ctrl_group.0"), std::string("\x01\x01\x00\x00\x03\x01\x00\x00", 8));
  EXPECT_FALSE(Exists("save\\work\\ctrl_group.1"));
  EXPECT_FALSE(Exists("save\\work\\ctrl_group.2"));

  // The queue is emptied so that group 0 can come back only from its file.
  DeleteQueuedOrders(groups);
  makeGroup(1, {0});
  // Hostile files beside the good one: an id that names nobody, a size not a multiple of 4, too
  // many ids, and a file too short to count.
  dir.WriteFile("save/work/ctrl_group.3", Bytes(std::string("\x03\x01\x00\x00\xEF\xBE\xAD\xDE", 8)));
  dir.WriteFile("save/work/ctrl_group.4", Bytes("\x01\x01\x00\x00\x03\x01"));
  std::string huge;
  // The <= makes one id more than the limit. All of them name a living unit, so the number alone
  // is the reason to refuse the file.
  for (int i = 0; i <= kMaxControlGroupIds; ++i) huge += std::string("\x01\x01\x00\x00", 4);
  dir.WriteFile("save/work/ctrl_group.5", Bytes(huge));
  dir.WriteFile("save/work/ctrl_group.6", Bytes("\x01\x01"));
  LoadControlGroups();
  ASSERT_NE(groups.FindById(0), nullptr);
  EXPECT_EQ(groups.FindById(0)->GetUnitCount(), 2);
  // The order of the file is kept: 0x103, the second id, is the unit at index 2.
  EXPECT_EQ(groups.FindById(0)->GetUnit(1), units[2].get());
  EXPECT_NE(groups.FindById(1), nullptr);  // no file: the group stays as it was
  ASSERT_NE(groups.FindById(3), nullptr);
  // The unknown id 0xDEADBEEF is left out, and the valid one beside it still forms the group.
  EXPECT_EQ(groups.FindById(3)->GetUnitCount(), 1);
  for (int g : {2, 4, 5, 6}) EXPECT_EQ(groups.FindById(g), nullptr) << g;
}

TEST_F(SaveFiles, CameraSlotsAreTwentyOneBytesAndASlotOffTheTerrainIsDropped) {
  Grid grid("data\\maps\\m", "save\\work", "default");
  // The slots are checked against the bounds of this grid. It is a local object, so the pointer is
  // set to null again before the test ends.
  theGrid = &grid;
  float minX, maxX, minZ, maxZ;
  grid.get_world_bounds(&minX, &maxX, &minZ, &maxZ);
  // The bounds may come in either order; the offsets below need minX and minZ to be the smaller
  // ones.
  if (minX > maxX) std::swap(minX, maxX);
  if (minZ > maxZ) std::swap(minZ, maxZ);
  auto& slots = theCameraSlots();
  slots[0] = CameraSlot{1, minX + 10, 300.0f, minZ + 20, {0.5f, -1.25f}};
  // 100 past the edge in x, with every other value good, so that the position alone gets the slot
  // dropped.
  slots[2] = CameraSlot{1, maxX + 100, 300.0f, minZ + 20, {0, 0}};
  dir.WriteFile("save/work/CameraPos1", Bytes(std::string(21, '\0')));  // an old slot now unused
  ASSERT_EQ(SaveCameraPositions(), 0);
  const std::string file = dir.ReadFile("save/work/CameraPos0");
  // One byte for the used flag and five floats of four bytes: 1 + 5 * 4 = 21. The height is the
  // second float and so starts at 1 + 4 = 5.
  ASSERT_EQ(file.size(), 21u);
  EXPECT_EQ(file[0], 1);
  float height;
  std::memcpy(&height, file.data() + 5, 4);
  EXPECT_EQ(height, 300.0f);
  EXPECT_FALSE(Exists("save\\work\\CameraPos1"));
  EXPECT_FALSE(Exists("save\\work\\CameraPos3"));

  // Hostile: a short file and a non-finite number leave the slot empty.
  dir.WriteFile("save/work/CameraPos1", Bytes(std::string(20, '\1')));
  std::string inf = file;
  const float infinity = INFINITY;
  // Byte 9 is where the third float starts, after the flag and two floats. The rest of the file is
  // a copy of the good slot 0.
  std::memcpy(&inf[9], &infinity, 4);
  dir.WriteFile("save/work/CameraPos3", Bytes(inf));
  // Without this the slots would still hold the values set above, and the checks would pass even
  // if nothing were read.
  ClearCameraPositions();
  LoadCameraPositions();
  EXPECT_TRUE(slots[0].used);
  EXPECT_EQ(slots[0].x, minX + 10);
  EXPECT_EQ(slots[0].z, minZ + 20);
  EXPECT_EQ(slots[0].angles[1], -1.25f);
  EXPECT_FALSE(slots[1].used);
  EXPECT_FALSE(slots[2].used);  // outside the grid
  EXPECT_FALSE(slots[3].used);
  theGrid = nullptr;
  EXPECT_NE(log.find("save\\work\\CameraPos2 dropped"), std::string::npos) << log;
}

TEST_F(SaveFiles, TaiSaveHoldsTheMoveMarker) {
  GameStateStruct& gs = theGameStateStruct();
  gs.moveUnitsMarkerSet = 1;
  gs.moveUnitsTarget[0] = 1200.7f;
  gs.moveUnitsTarget[1] = 35.0f;
  gs.moveUnitsTarget[2] = -80.0f;
  ASSERT_EQ(SaveTaiSave(), 0);
  // The coordinates are stored as whole numbers with the fraction cut off: 1200.7 becomes 1200,
  // where rounding would give 1201. The fraction is therefore lost after a load.
  EXPECT_EQ(dir.ReadFile("save/work/TaiSave"), "1 1200 35 -80");
  gs.ResetSession();
  LoadTaiSave();
  EXPECT_EQ(gs.moveUnitsMarkerSet, 1);
  EXPECT_EQ(gs.moveUnitsTarget[0], 1200.0f);
  EXPECT_EQ(gs.moveUnitsTarget[2], -80.0f);

  // Too few numbers, too many, a word, a number beyond 32 bits, and an empty file.
  for (const char* bad : {"1 2 3", "1 2 3 4 5", "1 2 x 4", "1 2 3 99999999999", ""}) {
    SCOPED_TRACE(bad);
    dir.WriteFile("save/work/TaiSave", std::string(bad));
    gs.ResetSession();
    LoadTaiSave();
    EXPECT_EQ(gs.moveUnitsMarkerSet, 0);
    // Most of these lines begin with a valid 1 and 2. Both values still being 0 shows that nothing
    // is applied before the whole line has passed.
    EXPECT_EQ(gs.moveUnitsTarget[0], 0.0f);
  }
  dir.WriteFile("save/work/TaiSave", std::string(300, '1'));
  LoadTaiSave();
  EXPECT_EQ(gs.moveUnitsMarkerSet, 0);
}

}  // namespace
