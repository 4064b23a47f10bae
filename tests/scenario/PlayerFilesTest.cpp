// Player files: ids kept or renewed, the player block, the list order mines keep, what a
// campaign continuation leaves out, the write-read-write round trip, and the id registry.
#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <deque>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "buildings/BuildingBase.h"
#include "buildings/BuildingClasses.h"
#include "buildings/TubesNet.h"
#include "core/ObjectFactory.h"
#include "core/PlayerTable.h"
#include "core/RunFrame.h"
#include "core/CallTrace.h"
#include "net/GameServer.h"
#include "objects/Entity.h"
#include "objects/EntityFlags.h"
#include "objects/ObjectClasses.h"
#include "scenario/MissionServices.h"
#include "scenario/ObjectLoader.h"
#include "scenario/UnitCreation.h"
#include "scenario/UnitTemplate.h"
#include "screens/GameView.h"
#include "screens/LoadingScreen.h"
#include "services/FileLibrary.h"
#include "services/LogCapture.h"
#include "support/DemoDevice.h"
#include "support/EntityLists.h"
#include "support/TemplateFixture.h"
#include "support/TestSupport.h"
#include "terrain/DemoIsleGrid.h"
#include "terrain/GridTypes.h"
#include "units/UnitClasses.h"

namespace {

class PlayerFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterObjectClasses();
    RegisterUnitClasses();
    RegisterBuildingClasses();
    testsupport::ResetPlayers();
    theGameView() = GameView();
    theGameServer().NetworkGameActive = false;
    theGameServer().ClearEntityIds();
    theFrameClock().gameTime = 50.0f;
    theMissionLoader() = MissionLoaderState();
    dir.WriteFile("save/work/keep", "");
    Make("alligator", TEMPLATE_UNIT, 3, UNIT_HEAVY_GROUND);
    Make("buggy", TEMPLATE_UNIT, 5, UNIT_LIGHT_GROUND);
    Make("spy", TEMPLATE_UNIT, 44, UNIT_LIGHT_GROUND);
    Make("creator", TEMPLATE_UNIT, 10, UNIT_AIR);
    Make("factory", TEMPLATE_BUILDING, 51, 0);
    Make("ore_mine", TEMPLATE_BUILDING, 48, 0);
    Make("hq", TEMPLATE_BUILDING, 62, 0);
    Make("ground", TEMPLATE_HELPER, 78, 0);
  }
  void TearDown() override {
    testsupport::DeleteAllEntities();
    theGameServer().ClearEntityIds();
    theTemplateLists().Clear();
    theGameView() = GameView();
    theFrameClock().gameTime = 0.0f;
    theMissionLoader() = MissionLoaderState();
  }
  void Make(const char* name, int kind, int type, int unitType) {
    testsupport::AddListedTemplate(templates, name, kind, type, unitType).state_points = 100;
  }
  static int Load(const std::string& text, int player) {
    return LoadObjectsFromText(text.c_str(), text.size(), player);
  }
  static std::vector<std::string> Order(int player) {
    std::vector<std::string> names;
    for (Entity* e = thePlayerTable().records[player].first_entity; e; e = e->next) names.push_back(e->tmpl->name);
    return names;
  }
  static std::vector<uint32_t> Ids(int player) {
    std::vector<uint32_t> ids;
    for (Entity* e = thePlayerTable().records[player].first_entity; e; e = e->next) ids.push_back(e->props.id);
    return ids;
  }

  std::deque<UnitTemplate> templates;
  testsupport::TempProgramDir dir;
  LogCapture log;
};

TEST_F(PlayerFiles, IdsPlayerBlockAndBrokenBlocks) {
  PlayerRecord& three = thePlayerTable().records[3];
  ASSERT_EQ(Load("player { control \"Computer\"; player_name \"Kay\"; iq 4; }\n"
                 "player { control \"human\"; player_name \"Other\"; }\n"
                 "object2 \"Alligator\" 0x30000005 { name \"Al\"; }\n"
                 "object2 \"alligator\" 0x30000005 { }\n"
                 "object \"nothing\" { }\n"
                 "object \"buggy\" { }\n"
                 // Another player's id, and one whose counter would run out of its 28 bits.
                 "object2 \"buggy\" 0x20000009 { }\n"
                 "object2 \"buggy\" 0x3FFFFFFF { }\n",
                 3),
            0);
  EXPECT_EQ(three.control, PLAYER_COMPUTER) << log.Text();
  EXPECT_EQ(three.name, "Kay");
  EXPECT_EQ(three.iq, 4);
  EXPECT_NE(log.Text().find("2:1 Next player blocks ignored\n"), std::string::npos) << log.Text();
  EXPECT_NE(log.Text().find("Failed to create object nothing\n"), std::string::npos);
  Entity* kept = theGameServer().FindEntityById(0x30000005);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->props.name, "Al");
  // Written newest first: the duplicate, the buggy and the two foreign ids took fresh ids.
  EXPECT_EQ(Ids(3), (std::vector<uint32_t>{0x30000009, 0x30000008, 0x30000007, 0x30000006, 0x30000005}));
  EXPECT_EQ(three.next_entity_id, 10);

  ASSERT_EQ(Load("player { control \"nobody\"; }\n", 4), 0);
  EXPECT_NE(log.Text().find("ERROR in command parameter, use PASSIVE, HUMAN or COMPUTER"), std::string::npos);
}

TEST_F(PlayerFiles, MinesLeadTheList) {
  for (const char* name : {"factory", "factory", "ore_mine", "ore_mine", "ore_mine", "factory"})
    ASSERT_NE(CreateUnit(name, 0, kNoEntityId), nullptr);
  EXPECT_EQ(Order(0), (std::vector<std::string>{"ore_mine", "ore_mine", "ore_mine", "factory", "factory", "factory"}));
  EXPECT_EQ(Ids(0)[3], MakeEntityId(0, 6));  // the last factory, directly behind the mines
}

TEST_F(PlayerFiles, WriteReadWriteKeepsFilesAndOrder) {
  for (const char* name : {"factory", "buggy", "ore_mine", "alligator", "ore_mine", "hq", "factory"}) {
    Entity* e = CreateUnit(name, 0, kNoEntityId);
    ASSERT_NE(e, nullptr);
    // The loader completes a building's copy (remote fraction 1); a finished building has it.
    if (e->IsBuilding()) static_cast<BuildingBase*>(e)->SetRemoteProgress(1.0f);
    // Placed where the loader puts them back: the area follows the position.
    e->SetPosition(0, 0, 0, true, false);
  }
  CreateUnit("ground", 0, kNoEntityId);  // an editor helper is never written
  const std::vector<std::string> order = Order(0);
  ASSERT_EQ(WritePlayerFiles(0, "save\\work", false), 0);
  const std::string first = dir.ReadFile("save/work/no_isle.p00");
  EXPECT_EQ(first.rfind("#\n# File generated with fast script technology. Do not edit.\n#\n\n", 0), 0u);
  EXPECT_EQ(first.find("\"ground\""), std::string::npos);

  testsupport::DeleteAllEntities();
  testsupport::ResetPlayers();
  LoadPlayerFiles("data", 0.0f);
  std::vector<std::string> without = order;
  std::erase(without, "ground");
  EXPECT_EQ(Order(0), without);
  ASSERT_EQ(WritePlayerFiles(0, "save\\work", false), 0);
  EXPECT_EQ(dir.ReadFile("save/work/no_isle.p00"), first);
}

TEST_F(PlayerFiles, ContinuationFilters) {
  struct Case {
    uint8_t flags;
    std::vector<std::string> written;
  };
  const Case cases[] = {
      {0x00, {"factory", "hq", "creator", "buggy"}},
      {0x01, {"factory", "hq"}},
      {0x02, {"buggy"}},
      {0x80, {"factory", "buggy"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.flags));
    testsupport::DeleteAllEntities();
    testsupport::ResetPlayers();
    for (const char* name : {"buggy", "creator", "hq", "factory", "spy"}) CreateUnit(name, 1, kNoEntityId);
    thePlayerTable().records[1].mission_flags[0] = c.flags;
    ASSERT_EQ(WritePlayerFiles(1, "save\\work", true), 0);
    const std::string text = dir.ReadFile("save/work/no_isle.p01");
    std::vector<std::string> written;
    for (size_t at = text.find("object2 \""); at != std::string::npos; at = text.find("object2 \"", at + 1))
      written.push_back(text.substr(at + 9, text.find('"', at + 9) - at - 9));
    // Written backwards: the list is spy, factory, hq, creator, buggy.
    std::vector<std::string> want(c.written.rbegin(), c.written.rend());
    EXPECT_EQ(written, want);
  }
  // Without continuation everything but helpers is kept.
  ASSERT_EQ(WritePlayerFiles(1, "save\\work", false), 0);
  EXPECT_NE(dir.ReadFile("save/work/no_isle.p01").find("\"spy\""), std::string::npos);
}

TEST_F(PlayerFiles, AFileThatCannotBeWrittenGivesMinus11) {
  CreateUnit("buggy", 0, kNoEntityId);
  dir.WriteFile("save/blocked", "a file where the directory should be");
  EXPECT_EQ(WritePlayerFiles(0, "save\\blocked", false), -11);
  EXPECT_EQ(WritePlayerFiles(0, "save\\work", false), 0);
}

TEST_F(PlayerFiles, IdRegistryAndCarrierList) {
  GameServer& server = theGameServer();
  Entity* carrier = CreateUnit("alligator", 2, kNoEntityId);
  Entity* rider = CreateUnit("buggy", 2, kNoEntityId);
  ASSERT_EQ(server.FindEntityById(carrier->props.id), carrier);
  // No player above 12: such ids are not entered.
  server.RegisterEntityId(0xD0000001u, rider);
  EXPECT_EQ(server.RegisteredEntityCount(), 2);
  // The newest entry of an id is the one found and the one dropped.
  server.RegisterEntityId(carrier->props.id, rider);
  EXPECT_EQ(server.FindEntityById(carrier->props.id), rider);
  server.UnregisterEntityId(carrier->props.id);
  EXPECT_EQ(server.FindEntityById(carrier->props.id), carrier);
  EXPECT_EQ(server.FindEntityById(kNoEntityId), nullptr);
  // A dying entity still exists but is not found.
  carrier->props.is_dead = 1.0f;
  EXPECT_EQ(server.FindEntityById(carrier->props.id), nullptr);
  carrier->props.is_dead = 0.0f;
  // The id keeps its first owner's bits: a new owner's list does not hold it, the registry does.
  ASSERT_TRUE(ChangeEntityOwner(carrier, 3));
  EXPECT_EQ(server.FindEntityById(carrier->props.id), carrier);
  EXPECT_EQ(server.FindUnitById(carrier->props.id), nullptr);
  ASSERT_TRUE(ChangeEntityOwner(carrier, 2));
  // Only registered entities are found, not whatever sits in an owner's list.
  Entity stray;
  stray.props.id = MakeEntityId(2, 999);
  AddToPlayerList(&stray, 2);
  EXPECT_EQ(server.FindEntityById(stray.props.id), nullptr);
  EXPECT_EQ(server.FindUnitById(stray.props.id), &stray);
  RemoveFromPlayerList(&stray);

  EXPECT_EQ(RemoveFromCarrierList(rider), -1);
  rider->props.transp_id = static_cast<int>(carrier->props.id);
  EXPECT_EQ(RemoveFromCarrierList(rider), -2);
  carrier->props.cargo.push_back(rider);
  EXPECT_EQ(RemoveFromCarrierList(rider), 0);
  EXPECT_TRUE(carrier->props.cargo.empty());

  // A deleted entity leaves the registry and any cargo of its owner.
  carrier->props.cargo.push_back(rider);
  const uint32_t id = rider->props.id;
  ASSERT_EQ(RemoveFromPlayerList(rider), 0);
  EXPECT_EQ(OnEntityDeleted(rider), 0);
  EXPECT_TRUE(carrier->props.cargo.empty());
  EXPECT_NE(log.Text().find("CRASH SITUATION"), std::string::npos);
  EXPECT_EQ(server.FindEntityById(id), nullptr);
  EXPECT_EQ(server.RegisteredEntityCount(), 1);
  server.ClearEntityIds();
  EXPECT_EQ(server.RegisteredEntityCount(), 0);
}

TEST_F(PlayerFiles, CreateEntityRegistersTubeCentres) {
  Make("tube_centre", TEMPLATE_BUILDING, 72, 0);
  EntityCreateParams r;
  r.class_name = "tube_centre";
  r.owner = 0;
  r.x = 1000;
  r.y = 2000;
  r.tube_connection_word = 0x0105;
  r.tube_link = 7;
  // Without a tubes net of the owner the tube centre is only made.
  ASSERT_EQ(PlayerTubesNet(0), nullptr);
  Entity* e = theGameServer().CreateEntity(r);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(theGameServer().FindEntityById(e->props.id), e);
  EXPECT_EQ(theGameServer().GetID(), -1);
}

TEST_F(PlayerFiles, ABuildingReadFromAFileKeepsItsConstructionWhereItIsSteered) {
  // A building read from a file is not built anew: its state stays as read, and a copy on another
  // machine counts it complete (per mille 1000).
  ASSERT_EQ(Load("object2 \"factory\" 0x00000007 { position 100 0 200; }\n", 0), 0);
  auto* b = dynamic_cast<BuildingBase*>(theGameServer().FindEntityById(7));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->state, Working);
  EXPECT_FLOAT_EQ(b->remote_fraction, 1.0f);
}

TEST_F(PlayerFiles, ACampaignContinuationAddsTheCarriedOverUnits) {
  // The isle's own file, the previous mission's units of players 0 and 1, and the units moved
  // over from the last isle.
  thePlayerTable().records[0].isle_directory = "data\\isles\\x";
  dir.WriteFile("data/isles/x/player0", "object \"factory\" { }\n");
  dir.WriteFile("data/scenarios/c/m2/player0", "object \"buggy\" { healh 30; }\n");
  dir.WriteFile("data/scenarios/c/m2/player1", "object \"buggy\" { healh 30; }\n");
  dir.WriteFile("save/work/units_to_move", "object \"alligator\" { healh 500; }\n");
  // Name, state points and the carried-over mark ("+") of the player's list.
  auto loaded = [](int player) {
    std::vector<std::string> out;
    for (Entity* e = thePlayerTable().records[player].first_entity; e; e = e->next)
      out.push_back(e->tmpl->name + " " + std::to_string(e->props.health) +
                    ((e->props.flags & kEntityFlagCarriedOver) ? " +" : ""));
    return out;
  };
  using Lines = std::vector<std::string>;

  LoadPlayerFiles("data\\scenarios\\c\\m2", 0.0f);
  EXPECT_EQ(loaded(0), Lines{"factory 100"});
  EXPECT_TRUE(loaded(1).empty());

  testsupport::DeleteAllEntities();
  theMissionLoader().continuation = true;
  // The loading bar moves by the span over the four files' blocks.
  SetObjectLoadProgress(AddLoadingProgress);
  theLoadingProgress().value = 0.1f;
  LoadPlayerFiles("data\\scenarios\\c\\m2", 0.4f);
  SetObjectLoadProgress(nullptr);
  EXPECT_NEAR(theLoadingProgress().value, 0.5f, 1e-5f);
  // Newest first behind the leading run; player 0's carried-over units are refilled, player 1's
  // keep their state points; the moved units come in as the player's own, clamped to the maximum.
  EXPECT_EQ(loaded(0), (Lines{"alligator 100", "buggy 100 +", "factory 100"}));
  EXPECT_EQ(loaded(1), Lines{"buggy 30 +"});
}

TEST_F(PlayerFiles, ASavedIsleFileTakesOnlyTheHelpersOfTheIsle) {
  // A save writes no helpers (spawn points, placement marks): the isle's own file gives them back,
  // and nothing else of it.
  thePlayerTable().records[0].isle_directory = "data\\isles\\x";
  dir.WriteFile("data/isles/x/player11", "object \"factory\" { }\nobject \"ground\" { }\n");
  dir.WriteFile("save/work/x.p11", "object \"buggy\" { }\n");
  LoadPlayerFiles("data\\scenarios\\c\\m1", 0.0f);
  std::vector<std::string> names = Order(11);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"buggy", "ground"}));
}

TEST_F(PlayerFiles, PlacementsFindRoomNearTheSavedPointOrAHelper) {
  ASSERT_TRUE(testsupport::MountDemoArchive()) << "run `make build` first";
  std::unique_ptr<Grid> grid = terraintest::MakeDemoIsleGrid();
  theGrid = grid.get();
  Make("rover", TEMPLATE_UNIT, 5, UNIT_LIGHT_GROUND);
  templates.back().move_type = MOVE_WHEEL;
  Make("orca", TEMPLATE_UNIT, 27, UNIT_WATER);
  templates.back().move_type = MOVE_WATER;
  // Player 11's helpers: a "ground" by its template's name on land, a "water" by its own name
  // off the north coast.
  ASSERT_EQ(Load("object \"ground\" { position 480 60 480; }\n"
                 "object \"ground\" { name \"Water\"; position 768 4 1040; }\n",
                 11),
            0);
  struct Case {
    const char* name;
    int placement, x, z;
    float nearX, nearZ, within;
    bool dry;
  } cases[] = {
      {"rover", 0, 802, 562, 802, 562, 1.5f, true},   // as saved, at the saved height 0
      {"rover", 1, 802, 562, 802, 562, 12, true},     // a free place near the saved point
      {"rover", 2, 0, 0, 480, 480, 60, true},         // beside the "ground" helper
      {"orca", 2, 0, 0, 768, 1040, 80, false},        // beside the "water" helper
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " placement " + std::to_string(c.placement));
    const std::string text = testsupport::Format("object \"%s\" { position %d 0 %d; }\n", c.name, c.x, c.z);
    ASSERT_EQ(LoadObjectsFromText(text.c_str(), text.size(), 0, ObjectLoadOptions{0.0f, false, c.placement, false}), 0);
    Entity* e = thePlayerTable().records[0].first_entity;
    ASSERT_EQ(e->tmpl->name, c.name);
    const float x = float(e->props.x), z = float(e->props.y);
    EXPECT_LE(std::hypot(x - c.nearX, z - c.nearZ), c.within) << x << " " << z;
    EXPECT_EQ(grid->ground_height_at(x, z) >= float(kSeaLevel), c.dry) << grid->ground_height_at(x, z);
    // A placed unit stands on the surface; one kept as saved keeps its saved height.
    const int surface = static_cast<int>(grid->height_at(x, z));
    EXPECT_EQ(e->props.height, c.placement == 0 ? 0 : surface);
    EXPECT_EQ(e->props.anim_position.x, x);
    EXPECT_EQ(e->props.anim_position.z, z);
  }
  testsupport::DeleteAllEntities();
  theGrid = nullptr;
  theFileLibrary().UnmountAll();
}

TEST_F(PlayerFiles, DemoIsleFilesRead) {
  for (const char* file : {"player0", "player1", "player11"}) {
    SCOPED_TRACE(file);
    std::ifstream in(testsupport::FixturePath("../../data-src/data/isles/demo/") + file, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(text.empty());
    log.Reset();
    ASSERT_EQ(Load(text, 0), 0);
    EXPECT_EQ(log.Text().find("Parser exited"), std::string::npos) << log.Text();
  }
}

}  // namespace
