// Carriers: room for a unit, the order the cargo keeps when a unit leaves, entering, unloading one
// unit and the whole cargo on a fake clock, the exit places of a model, taking over a carrier's
// cargo; and the creation queue with its refund and creation times.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "net/GameMessages.h"
#include "net/GameServer.h"
#include "objects/EntityWorldFixture.h"
#include "platform/app/App.h"
#include "render/ConstAnim.h"
#include "scenario/MissionServices.h"
#include "services/GameConstants.h"
#include "services/Matrix4.h"
#include "services/TextDatabase.h"
#include "units/AttackInterface.h"
#include "units/UnitPath.h"

namespace {

uint32_t theTicks = 0;
uint64_t FakeTicks() { return theTicks; }

class Cargo : public EntityWorld {
 protected:
  void SetUp() override {
    EntityWorld::SetUp();
    papp::SetTickSource(FakeTicks);
    // A fresh exit mask reads flat road; earlier tests may have left terrain in it.
    ExitMaskRows m = AttackInterface::ExitMask();
    for (int i = 0; i < kExitMaskSize; ++i)
      for (int j = 0; j < kExitMaskSize; ++j) m[i][j] = 0;
    theMessageLines().Clear();
    carrierType = Template(42, TEMPLATE_UNIT);
    carrierType->cargo[0] = 100;
    carrierType->move_type = 3;
    model.reset(ConstAnim::create(1));
    model->set_root(model->add_node("body", ANIM_NODE_EMPTY, nullptr));
    const Matrix4 rest = Move(0, 0, 0);
    model->set_node_matrix(model->root_node(), 0, &rest);
  }
  void TearDown() override {
    papp::SetTickSource(nullptr);
    theGameServer().SetServer(false);
    theGameServer().NetworkGameActive = false;
    theGameServer().missionRunning = 0;
    theMissionLoader().speedUpTime = 0;
    theMessageLines().Clear();
    EntityWorld::TearDown();
  }
  static Matrix4 Move(float x, float y, float z) {
    Matrix4 m;
    m.Translation(x, y, z);
    return m;
  }
  // A unit type taking volume inside a carrier.
  UnitTemplate* UnitType(int volume, int moveType = 2) {
    UnitTemplate* t = Template(5, TEMPLATE_UNIT);
    t->cargo[1] = volume;
    t->move_type = moveType;
    t->unit_type = UNIT_LIGHT_GROUND;
    return t;
  }
  Entity* Carrier(int player = 0, UnitTemplate* t = nullptr) {
    Entity* c = Make(player, t ? t : carrierType);
    c->RecalcAttributes();
    c->SetPosition(300, 600, 12, true, false);
    c->props.mesh = model.get();
    return c;
  }
  static std::vector<Entity*> Inside(const Entity* carrier) { return carrier->props.cargo; }

  UnitTemplate* carrierType = nullptr;
  std::unique_ptr<ConstAnim> model;
  LogCapture log;
};

TEST_F(Cargo, RoomDependsOnFreeVolumeAndCapacity) {
  Entity* carrier = Carrier();
  struct Case {
    int capacity, free, volume;
    bool room;
  } cases[] = {
      {100, 40, 40, true}, {100, 40, 41, false}, {0, 40, 0, false}, {100, 0, 0, false}, {100, 100, 0, true},
  };
  for (const Case& c : cases) {
    carrier->props.cargo_capacity = c.capacity;
    carrier->props.cargo_free = c.free;
    EXPECT_EQ(carrier->HasCargoSpaceFor(UnitType(c.volume)), c.room) << c.capacity << " " << c.free << " " << c.volume;
  }
  EXPECT_FALSE(carrier->HasCargoSpaceFor(nullptr));
}

TEST_F(Cargo, TheLastUnitMovesIntoTheFreedPlace) {
  struct Case {
    int removed;
    std::vector<int> left;
  } cases[] = {{1, {0, 2}}, {0, {2, 1}}, {2, {0, 1}}};
  for (const Case& c : cases) {
    Entity* carrier = Carrier();
    std::vector<Entity*> units;
    for (int i = 0; i < 3; ++i) {
      units.push_back(Make(0, UnitType(20)));
      carrier->AddUnitInside(static_cast<int>(units.back()->props.id));
    }
    EXPECT_EQ(carrier->props.cargo_free, 40);
    EXPECT_EQ(units[0]->props.transp_id, static_cast<int>(carrier->props.id));
    Entity* gone = units[static_cast<size_t>(c.removed)];
    carrier->props.RemoveInside(static_cast<int>(gone->props.id));
    std::vector<Entity*> expected;
    for (int i : c.left) expected.push_back(units[static_cast<size_t>(i)]);
    EXPECT_EQ(Inside(carrier), expected) << c.removed;
    EXPECT_EQ(gone->props.transp_id, -1);
    EXPECT_EQ(carrier->props.cargo_free, 60);
    EXPECT_EQ(carrier->props.GetInsideId(1), static_cast<int>(expected[1]->props.id));
    EXPECT_EQ(carrier->props.GetInsideId(2), -1);
    EXPECT_FALSE(carrier->props.IsInside(static_cast<int>(gone->props.id)));
  }
  EXPECT_NE(log.Text().find("\nUnit was found and removed\n....there is still 2 units inside:\n....-> "),
            std::string::npos);
}

TEST_F(Cargo, FreeVolumeNeverPassesTheCapacity) {
  Entity* carrier = Carrier();
  UnitTemplate* type = UnitType(40);
  Entity* unit = Make(0, type);
  carrier->AddUnitInside(static_cast<int>(unit->props.id));
  EXPECT_EQ(carrier->props.cargo_free, 60);
  type->cargo[1] = 70;  // the volume changed while the unit was inside
  EXPECT_TRUE(carrier->props.RemoveInsideEntity(unit));
  EXPECT_EQ(carrier->props.cargo_free, 100);
  EXPECT_EQ(unit->props.transp_id, static_cast<int>(carrier->props.id));  // left alone by the pointer form
  EXPECT_FALSE(carrier->props.RemoveInsideEntity(unit));
}

TEST_F(Cargo, EnteringFollowsTheCarrierAndLeavesGridSelectionAndGroups) {
  Entity* carrier = Carrier();
  carrier->props.anim_position = {301.5f, 14.0f, 598.0f};
  Entity* unit = Make(0, UnitType(30));
  unit->SetPosition(50, 60, 0, true, false);
  theViewInput().SelectedEntity = unit;
  ASSERT_TRUE(unit->GoInside(static_cast<int>(carrier->props.id), true));
  EXPECT_EQ(Inside(carrier), std::vector<Entity*>{unit});
  EXPECT_EQ(carrier->props.cargo_free, 70);
  EXPECT_EQ(unit->props.x, 300);
  EXPECT_EQ(unit->props.y, 600);
  EXPECT_EQ(unit->props.height, 12);
  EXPECT_EQ(unit->props.anim_position.x, 301.5f);
  EXPECT_EQ(unit->props.turn_mask, 15);
  EXPECT_EQ(unit->props.GridMode(), GRID_MODE_NONE);
  EXPECT_EQ(theViewInput().SelectedEntity, nullptr);
  EXPECT_TRUE(theHud().refreshRequest);
  EXPECT_EQ(Trace("EventManager::OnObjectDeselected").size(), 1u);
  EXPECT_EQ(Trace("RemoveUnitFromPathGroups").size(), 1u);
  EXPECT_EQ(Trace("RemoveUnitFromControlGroups").size(), 1u);

  // A second time changes nothing.
  CallTraceClear();
  EXPECT_FALSE(unit->GoInside(static_cast<int>(carrier->props.id), true));
  EXPECT_EQ(Inside(carrier).size(), 1u);
  EXPECT_EQ(carrier->props.cargo_free, 70);
  EXPECT_TRUE(Trace("RemoveUnitFromControlGroups").empty());
  // Nothing to enter.
  EXPECT_FALSE(unit->GoInside(-1, false));
  EXPECT_FALSE(carrier->GoInside(static_cast<int>(carrier->props.id), false));
}

TEST_F(Cargo, NoRoomTellsOnlyTheLocalPlayerWhichKindOfCarrierIsFull) {
  theTextDatabase().SetText("war_nospace", "No room in the transporter.");
  theTextDatabase().SetText("war_nospacebld", "No room in the building.");
  UnitTemplate* building = Template(69, TEMPLATE_BUILDING);
  building->cargo[0] = 10;
  struct Case {
    UnitTemplate* carrier;
    int player;
    const char* line;
  } cases[] = {
      {carrierType, 0, "No room in the transporter."},
      {building, 0, "No room in the building."},
      {carrierType, 1, nullptr},
  };
  for (const Case& c : cases) {
    theMessageLines().Clear();
    Entity* carrier = Carrier(c.player, c.carrier);
    Entity* unit = Make(c.player, UnitType(60));
    Entity* other = Make(c.player, UnitType(60));
    if (c.carrier == carrierType) {
      ASSERT_TRUE(other->GoInside(static_cast<int>(carrier->props.id), true));
    }
    EXPECT_FALSE(unit->GoInside(static_cast<int>(carrier->props.id), true));
    EXPECT_EQ(unit->props.transp_id, -1);
    const std::vector<std::string> expected = c.line ? std::vector<std::string>{c.line} : std::vector<std::string>{};
    EXPECT_EQ(theMessageLines().Lines(), expected);
    // Without the check it enters all the same.
    EXPECT_TRUE(unit->GoInside(static_cast<int>(carrier->props.id), false));
  }
}

// A unit sits in one carrier at a time and never in one it holds, at any depth; the loader, the
// carrier change and the group orders all come through here.
TEST_F(Cargo, NoSecondCarrierAndNoCarrierThatTheUnitHolds) {
  auto id = [](const Entity* e) { return static_cast<int>(e->props.id); };
  Entity* outer = Carrier(2);  // an ally's
  Entity* middle = Carrier();
  Entity* inner = Carrier();
  Entity* other = Carrier();
  Entity* unit = Make(0, UnitType(10));
  ASSERT_TRUE(middle->GoInside(id(outer), true));
  ASSERT_TRUE(inner->GoInside(id(middle), true));
  ASSERT_TRUE(unit->GoInside(id(outer), true));
  struct Case {
    Entity* entering;
    Entity* carrier;
    const char* logged;
  } cases[] = {
      {unit, other, "it is inside of"},                // a second carrier
      {outer, middle, "that carrier is inside of it"},  // one that it holds
      {outer, inner, "that carrier is inside of it"},   // at depth 2
  };
  for (const Case& c : cases) {
    log.Reset();
    const std::vector<Entity*> before = Inside(c.carrier);
    const int transp = c.entering->props.transp_id;
    EXPECT_FALSE(c.entering->GoInside(id(c.carrier), false)) << c.logged;
    EXPECT_EQ(Inside(c.carrier), before);
    EXPECT_EQ(c.entering->props.transp_id, transp);
    EXPECT_NE(log.Text().find(c.logged), std::string::npos) << log.Text();
  }
  EXPECT_EQ(Inside(outer), (std::vector<Entity*>{middle, unit}));
  // Moving the outermost carrier moves the whole chain once.
  outer->SetPosition(900, 800, 20, true, false);
  EXPECT_EQ(inner->props.x, 900);
  EXPECT_EQ(unit->props.y, 800);
  // The carrier change refuses the loop as well; a unit that left may enter elsewhere.
  EXPECT_FALSE(theGameServer().ChangeCarrier(middle, inner, outer));
  EXPECT_EQ(Inside(outer), (std::vector<Entity*>{middle, unit}));
  outer->props.RemoveInside(id(unit));
  EXPECT_TRUE(unit->GoInside(id(other), false));
  EXPECT_EQ(Inside(outer), std::vector<Entity*>{middle});
}

TEST_F(Cargo, UnloadingPutsTheUnitAtTheExitAndBackIntoTheGrid) {
  Entity* carrier = Carrier();
  Entity* unit = Make(0, UnitType(30));
  ASSERT_TRUE(unit->GoInside(static_cast<int>(carrier->props.id), true));
  CallTraceClear();
  ASSERT_EQ(theGameServer().SendEntityOut(carrier, unit->props.id), 1);
  EXPECT_TRUE(Inside(carrier).empty());
  EXPECT_EQ(carrier->props.cargo_free, 100);
  EXPECT_EQ(unit->props.transp_id, -1);
  EXPECT_EQ(unit->props.x, 300);  // the drawing position snapped to the 3-unit step: open road
  EXPECT_EQ(unit->props.y, 600);
  EXPECT_EQ(unit->props.GridMode(), GRID_MODE_STATIC);
  EXPECT_EQ(unit->props.turn_mask, 15);
  EXPECT_EQ(Trace("EventManager::OnUnitPlaced").size(), 1u);
  // Gone, or no model to find an exit on: nothing happens.
  EXPECT_FALSE(carrier->SendEntityOut(static_cast<int>(unit->props.id) + 100, nullptr, nullptr, nullptr));
  ASSERT_TRUE(unit->GoInside(static_cast<int>(carrier->props.id), true));
  carrier->props.mesh = nullptr;
  EXPECT_FALSE(carrier->SendEntityOut(static_cast<int>(unit->props.id), nullptr, nullptr, nullptr));
  EXPECT_EQ(unit->props.transp_id, static_cast<int>(carrier->props.id));
}

TEST_F(Cargo, NetworkServerReportsThePlaceAndAClientTakesIt) {
  GameServer& server = theGameServer();
  server.NetworkGameActive = true;
  server.missionRunning = 1;
  server.SetServer(true);
  Entity* carrier = Carrier();
  Entity* unit = Make(0, UnitType(30));
  ASSERT_TRUE(server.GoInside(unit, carrier->props.id, 1));
  Vec3 place = {0, 0, 0};
  int direction = -1, mask = -1;
  ASSERT_TRUE(carrier->SendEntityOut(static_cast<int>(unit->props.id), &place, &direction, &mask));
  EXPECT_EQ(place.x, 300.0f);
  EXPECT_EQ(place.z, 600.0f);
  EXPECT_EQ(direction, 0);
  EXPECT_EQ(mask, 15);

  // A client searches nothing: the unit stands where the message says.
  server.SetServer(false);
  ASSERT_TRUE(unit->GoInside(static_cast<int>(carrier->props.id), true));
  place = {-900.0f, 0.0f, 450.0f};
  direction = 3;
  mask = 6;
  ASSERT_TRUE(carrier->SendEntityOut(static_cast<int>(unit->props.id), &place, &direction, &mask));
  EXPECT_EQ(unit->props.x, -900);
  EXPECT_EQ(unit->props.y, 450);
  EXPECT_EQ(unit->props.direction, 3);
  EXPECT_EQ(unit->props.turn_mask, 6);
  // A client's own requests go to the server and change nothing here.
  std::vector<GameServer::NetMessage> sent;
  server.recordMessages = &sent;
  EXPECT_TRUE(server.GoInside(unit, carrier->props.id, 1));
  EXPECT_EQ(server.SendEntityOut(carrier, unit->props.id), 1);
  server.recordMessages = nullptr;
  EXPECT_FALSE(carrier->props.IsInside(static_cast<int>(unit->props.id)));
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].bytes[0], KVMSG_GoInside);
  EXPECT_EQ(sent[1].bytes[0], KVMSG_SendEntOut);
  for (const GameServer::NetMessage& m : sent) EXPECT_EQ(m.destination, CNetDriver::kToServer);
}

TEST_F(Cargo, ExitCandidatesInOrderAMissingNodeStandsForTheDrawingPosition) {
  // _UnitPos and _UnitPos01 lie outside the world, _UnitPos02 is missing, _UnitPos03 is open.
  const struct {
    const char* name;
    float x;
  } nodes[] = {{"_UnitPos", 2.0e6f}, {"_UnitPos01", -2.0e6f}, {"_UnitPos03", 60.0f}};
  for (const auto& n : nodes) {
    const int i = model->add_node(n.name, ANIM_NODE_EMPTY, nullptr);
    const Matrix4 at = Move(n.x, 0, 0);
    model->set_node_matrix(i, 0, &at);
    model->add_child(model->root_node(), i);
  }
  model->finish();
  Entity* carrier = Carrier();
  UnitTemplate* type = UnitType(30);
  Vec3 place = {-1, -1, -1};
  int direction = -1, mask = -1;
  ASSERT_TRUE(carrier->FindExitPlace(type, &place, &direction, &mask));
  EXPECT_EQ(place.x, 300.0f);  // the drawing position, not _UnitPos03 at 360
  EXPECT_EQ(place.z, 600.0f);
  EXPECT_EQ(log.Count("outside the world"), 2);
  const size_t first = log.Text().find("(2.0003e+06, 600)"), second = log.Text().find("(-1.9997e+06, 600)");
  ASSERT_NE(first, std::string::npos);
  EXPECT_LT(first, second);

  // A type that can stand nowhere finds no place.
  EXPECT_FALSE(carrier->FindExitPlace(UnitType(30, 10), &place, &direction, &mask));
}

// A carrier stopped over a walled strip, a tank's body long enough that in the strip it may face
// only along it: the vehicle is put down beyond the wall, from where it can reach ground to turn
// on, and not on the strip it could never drive off.
TEST_F(Cargo, AVehicleIsNotUnloadedOntoAStripItCanNeverLeave) {
  constexpr int c = kExitMaskCentre;
  constexpr uint32_t kWater = 7u << kExitTerrainShift;
  auto wall = [] {
    ExitMaskRows m = AttackInterface::ExitMask();
    for (int k = c - 13; k <= c + 13; ++k) m[k][c - 3] = m[k][c + 3] = kWater;
    for (int k = c - 3; k <= c + 3; ++k) m[c - 13][k] = m[c + 13][k] = kWater;
  };
  wall();
  model->finish();
  Entity* carrier = Carrier();
  UnitTemplate* tank = UnitType(30);
  tank->footprint.length = 12;
  tank->footprint.width = 6;
  Vec3 place = {-1, -1, -1};
  int direction = -1, mask = -1;
  ASSERT_TRUE(carrier->FindExitPlace(tank, &place, &direction, &mask));
  const ExitMaskRows m = AttackInterface::ExitMask();
  std::string strip;
  for (int j = c - 8; j <= c + 8; ++j) {
    for (int i = c - 15; i <= c + 15; ++i) strip += "0123456789abcdef"[m[i][j] & kExitBits];
    strip += "\n";
  }
  EXPECT_EQ(m[c][c] & kExitBits, 1u) << strip;  // the strip opens one axis only
  EXPECT_GE(std::abs(place.z - 600.0f), 12.0f) << place.x << " " << place.z << "\n" << strip;
}

TEST_F(Cargo, HarbourPutsShipsOutAtItsWaterNode) {
  UnitTemplate* harbour = Template(65, TEMPLATE_BUILDING);
  harbour->cargo[0] = 500;
  const int water = model->add_node("_waterpos", ANIM_NODE_EMPTY, nullptr);
  const Matrix4 at = Move(90, 30, 0);  // model files are z-up: 30 is across
  model->set_node_matrix(water, 0, &at);
  model->add_child(model->root_node(), water);
  model->finish();
  Entity* carrier = Carrier(0, harbour);
  Vec3 place;
  int direction = 0, mask = 0;
  // Land units use the _UnitPos nodes, of which this model has none.
  ASSERT_TRUE(carrier->FindExitPlace(UnitType(30), &place, &direction, &mask));
  EXPECT_EQ(place.x, 300.0f);
  // Ships need water under them.
  ExitMaskRows m = AttackInterface::ExitMask();
  for (int i = 0; i < kExitMaskSize; ++i)
    for (int j = 0; j < kExitMaskSize; ++j) m[i][j] = 7u << kExitTerrainShift;
  ASSERT_TRUE(carrier->FindExitPlace(UnitType(50, 6), &place, &direction, &mask));
  EXPECT_EQ(place.x, 387.0f);  // 390 snapped to the ships' 9-unit step
  EXPECT_EQ(place.z, 630.0f);
}

TEST_F(Cargo, WholeCargoOneByOneGivingUpOnAUnitThatCannotBePutDown) {
  struct Case {
    bool network;
    uint32_t wait;
  } cases[] = {{false, 2000}, {true, 10000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.network);
    theGameServer().NetworkGameActive = c.network;
    theGameServer().SetServer(c.network);
    Entity* carrier = Carrier();
    Entity* mover = Make(0, UnitType(30));
    Entity* stuck = Make(0, UnitType(30, 10));  // a static type stands nowhere
    ASSERT_TRUE(mover->GoInside(static_cast<int>(carrier->props.id), true));
    ASSERT_TRUE(stuck->GoInside(static_cast<int>(carrier->props.id), true));
    carrier->StartSendAllOut();
    theTicks = 0xFFFFFF00u;  // the tick wraps while the carrier waits
    carrier->Update(0.0f);
    EXPECT_EQ(Inside(carrier), std::vector<Entity*>{stuck});
    theTicks += 5;
    carrier->Update(0.0f);  // asks for the stuck unit, which stays
    EXPECT_EQ(carrier->unloading_id, static_cast<int>(stuck->props.id));
    theTicks += c.wait - 1;
    carrier->Update(0.0f);
    EXPECT_EQ(carrier->sending_out, 1);
    theTicks += 1;
    carrier->Update(0.0f);
    EXPECT_EQ(carrier->sending_out, 0);
    EXPECT_EQ(carrier->unloading_id, -1);
    EXPECT_EQ(Inside(carrier), std::vector<Entity*>{stuck});
  }
  // Empty: done at once.
  EXPECT_TRUE(Carrier()->SendAllOutStep());
}

TEST_F(Cargo, TakingOverACarriersCargoUntilHalfFull) {
  UnitTemplate* big = Template(37, TEMPLATE_UNIT);
  big->cargo[0] = 400;
  Entity* ship = Carrier(0, big);
  Entity* transporter = Make(0, carrierType);  // capacity 100
  transporter->RecalcAttributes();
  Entity* a = Make(0, UnitType(30));
  Entity* heavy = Make(0, UnitType(80));
  Entity* b = Make(0, UnitType(20));
  for (Entity* e : {transporter, a, heavy, b}) ASSERT_TRUE(e->GoInside(static_cast<int>(ship->props.id), true));
  EXPECT_TRUE(transporter->TakeOverCargo(0.5f));
  EXPECT_EQ(Inside(transporter), (std::vector<Entity*>{a, b}));
  EXPECT_EQ(Inside(ship), (std::vector<Entity*>{transporter, heavy}));
  EXPECT_EQ(b->props.transp_id, static_cast<int>(transporter->props.id));
  EXPECT_EQ(transporter->props.cargo_free, 50);
  EXPECT_FALSE(transporter->TakeOverCargo(0.6f));  // nothing more fits
  // Not inside anything: done.
  EXPECT_TRUE(Make(0, carrierType)->TakeOverCargo(0.5f));
}

TEST_F(Cargo, CargoListShowsEachUnitInside) {
  Entity* carrier = Carrier();
  UnitTemplate* type = UnitType(10);
  type->item_id = 0x2000051;
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(Make(0, type)->GoInside(static_cast<int>(carrier->props.id), true));
  SidebarPage page;
  page.SetListSize(1, 7);
  carrier->FillCargoList(&page);
  EXPECT_EQ(page.GetListSize(1), 2);
  EXPECT_EQ(page.GetCommand(2, 1), 0x2000051);
  EXPECT_EQ(page.GetCommand(2, 2), SidebarPage::kEmptyCommand);
}

TEST_F(Cargo, AMoveWithoutAPathOrdersNothing) {
  Entity* unit = Make(0, UnitType(10));
  theGameServer().OrderMove(unit, nullptr, -1);
  EXPECT_EQ(log.Count("\nPath not found\n"), 1);
  theGameServer().OrderMove(unit, new UnitPath, 7);  // taken over and freed
  EXPECT_EQ(log.Count("\nPath not found\n"), 1);
}

// ---- The creation queue ----

std::vector<int> Counts(const EntityProps& p) {
  std::vector<int> counts;
  for (const CreationEntry& e : p.creations) counts.push_back(e.count);
  return counts;
}

TEST_F(Cargo, ItemsOfOneTemplateFillEntriesOfNine) {
  EntityProps p;
  UnitTemplate* tank = Template(26, TEMPLATE_UNIT);
  p.AddCreation(tank, 20);
  EXPECT_EQ(Counts(p), (std::vector<int>{9, 9, 2}));
  p.AddCreation(tank, 5);
  EXPECT_EQ(Counts(p), (std::vector<int>{9, 9, 7}));
  p.AddCreation(tank, 3);
  EXPECT_EQ(Counts(p), (std::vector<int>{9, 9, 9, 1}));
  p.AddCreation(Template(5, TEMPLATE_UNIT), 1);  // another template starts its own entry
  EXPECT_EQ(Counts(p), (std::vector<int>{9, 9, 9, 1, 1}));
  p.AddCreation(tank, 0);
  EXPECT_EQ(p.creations.size(), 5u);
}

TEST_F(Cargo, AnEmptiedHeadGivesEveryBookedResourceBack) {
  EntityProps& p = Make(2, Template(51, TEMPLATE_BUILDING))->props;
  UnitTemplate* tank = Template(26, TEMPLATE_UNIT);
  p.AddCreation(tank, 2);
  p.AddCreation(Template(5, TEMPLATE_UNIT), 1);
  // Water, energy, steel, high steel, iron, aldinium and the time.
  const float booked[7] = {1, 2, 3, 4, 5, 6, 7};
  std::copy(booked, booked + 7, p.creation_resources);
  PlayerRecord& owner = thePlayerTable().records[2];
  for (float& r : owner.resources) r = 100.0f;

  p.RemoveCreation(0, true);  // 2 -> 1: no refund yet
  EXPECT_EQ(Counts(p), (std::vector<int>{1, 1}));
  EXPECT_EQ(owner.resources[RES_WATER], 100.0f);
  p.RemoveCreation(7, true);  // outside the queue
  p.RemoveCreation(0, true);
  EXPECT_EQ(Counts(p), std::vector<int>{1});
  EXPECT_EQ(p.creations[0].tmpl->type_id, 5);
  EXPECT_EQ(owner.resources[RES_WATER], 101.0f);
  EXPECT_EQ(owner.resources[RES_ENERGY], 102.0f);
  EXPECT_EQ(owner.resources[RES_STEEL], 103.0f);
  EXPECT_EQ(owner.resources[RES_SPECIAL_STEEL], 104.0f);
  EXPECT_EQ(owner.resources[RES_IRON], 105.0f);
  EXPECT_EQ(owner.resources[RES_ALDINIUM], 106.0f);
  for (float v : p.creation_resources) EXPECT_EQ(v, 0.0f);

  // Without refund the booked values are only cleared.
  std::copy(booked, booked + 7, p.creation_resources);
  p.RemoveCreation(0, false);
  EXPECT_TRUE(p.creations.empty());
  EXPECT_EQ(owner.resources[RES_WATER], 101.0f);
  for (float v : p.creation_resources) EXPECT_EQ(v, 0.0f);
}

TEST_F(Cargo, CreationTimesWithTheSpeedUps) {
  struct Case {
    bool network;
    int speedUp, gameSpeed, category;
    uint32_t time, expected;
  } cases[] = {
      {false, 0, 2, TEMPLATE_BUILDING, 120, 120},  // single player without a speed-up
      {true, 0, 0, TEMPLATE_BUILDING, 0, 0},
      {true, 0, 0, TEMPLATE_BUILDING, 3, 1},
      {true, 0, 0, TEMPLATE_UNIT, 100, 100},
      {true, 0, 0, TEMPLATE_TECHNOLOGY, 100, 25},
      {true, 0, 1, TEMPLATE_BUILDING, 100, 25},
      {true, 0, 1, TEMPLATE_UNIT, 100, 100},
      {true, 0, 1, TEMPLATE_TECHNOLOGY, 100, 6},
      {true, 0, 2, TEMPLATE_BUILDING, 100, 12},
      {true, 0, 2, TEMPLATE_UNIT, 100, 50},
      {true, 0, 2, TEMPLATE_TECHNOLOGY, 800, 25},
      {false, 5, 0, TEMPLATE_UNIT, 100, 20},  // a mission speed-up counts in single player too
      {true, 4, 0, TEMPLATE_BUILDING, 100, 12},
      {true, 0, 2, TEMPLATE_TECHNOLOGY, 7, 1},  // never below 1
  };
  for (const Case& c : cases) {
    theGameServer().NetworkGameActive = c.network;
    theMissionLoader().speedUpTime = c.speedUp;
    theGameOptions().mpGameSpeed = c.gameSpeed;
    UnitTemplate t;
    t.SetCreationTime(c.time, c.category);
    EXPECT_EQ(UnitTemplate::GetCreationTime(t.create_unit), c.expected)
        << c.network << " " << c.speedUp << " " << c.gameSpeed << " " << c.category << " " << c.time;
  }
  // A multiplayer constant of 0 from the file divides by nothing.
  theGameServer().NetworkGameActive = true;
  theMissionLoader().speedUpTime = 0;
  theGameOptions().mpGameSpeed = 0;
  MultiplayerSpeedup_Buildings = 0;
  UnitTemplate t;
  t.SetCreationTime(30, TEMPLATE_BUILDING);
  EXPECT_EQ(UnitTemplate::GetCreationTime(t.create_unit), 30u);
  ResetGameConstants();
  theMissionLoader().speedUpTime = 0;
}

}  // namespace
