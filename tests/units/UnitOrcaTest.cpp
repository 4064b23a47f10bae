// The submarine: paying for and timing its dives, who keeps it from diving or surfacing, how it
// and the other ships see each other in their range maps, its torpedo tubes, and its saved lines.
#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "core/EngineServices.h"
#include "core/ObjectFactory.h"
#include "core/PlayerTable.h"
#include "net/GameServer.h"
#include "objects/Bullet.h"
#include "objects/WeaponEffectTable.h"
#include "objects/ObjectClasses.h"
#include "render/ParticleEmitter.h"
#include "support/NodeModel.h"
#include "support/TemplateFixture.h"
#include "units/ShipWorld.h"
#include "units/UnitClasses.h"
#include "units/UnitOrca.h"

namespace {

// Places boats and other ships on the sea, changes their depth and checks the state that follows.
// A command starts a dive or an ascent, and repeated Update calls carry it until dive_phase is
// back at kNoTransition; tests that only need a boat below water set its depth directly. Ships in
// the grid affect each other's permission to dive or surface, so loops over cases remove them
// between rounds. The torpedo fixture adds templates and a record of created objects, and frees
// the shots itself.
constexpr int kSubmerge = 0x200004c, kEmerge = 0x200004d;
constexpr float kPi = 3.14159265358979f;

class Orca : public Ships {
 protected:
  UnitOrca* Boat(int x, int y, int player = 0) {
    UnitOrca* b = Ship<UnitOrca>(x, y, player, 27);
    b->props.speed = 8.0f;
    b->BindSharedWorkBuffers();
    return b;
  }
  // Runs the transition to its end, frame by frame; false when it does not end within 30 seconds.
  static bool RunTransition(UnitOrca* b, float from) {
    // The time is passed to Update and the global clock is not moved, so callers set it
    // themselves. A boat with no transition under way returns true after one step, which is why
    // the callers check dive_phase first.
    for (float t = from; t < from + 30.0f; t += 0.05f) {
      b->Update(t);
      if (b->dive_phase == UnitOrca::kNoTransition) return true;
    }
    return false;
  }
  // Sets the end state of a dive at once, with no cost and no frames. props.height keeps its old
  // value.
  static void Dive(UnitOrca* b) {
    b->submerged = 1;
    b->props.anim_position.y = UnitOrca::kSubmergedHeight;
  }
};

TEST_F(Orca, ADiveCostsItsPointsWhenItEndsAtMinusFiveAndSurfacingEndsAtForty) {
  // Both stocks must hold the full 100: one short in either refuses the dive, and exactly 100 of
  // each is enough and leaves 0.
  const struct {
    int ap, energy;
    bool dives;
  } cases[] = {{99, 100, false}, {100, 99, false}, {100, 100, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.ap << " points, " << c.energy << " energy");
    UnitOrca* b = Boat(kSeaX, kSeaY);
    b->props.ap = c.ap;
    b->props.energy = c.energy;
    b->OnCommand(kSubmerge);
    EXPECT_EQ(b->dive_phase, c.dives ? UnitOrca::kDiving : UnitOrca::kNoTransition);
    // Alone on the sea: the boats of the earlier cases would keep it from surfacing.
    grid->remove_object(b);
    if (!c.dives) continue;
    EXPECT_TRUE(b->props.flags & kEntityFlagUnitIsActive);
    ASSERT_TRUE(RunTransition(b, 10.0f));
    EXPECT_EQ(b->props.anim_position.y, -5.0f);
    EXPECT_EQ(b->props.height, -5);
    EXPECT_EQ(b->submerged, 1);
    EXPECT_EQ(b->props.ap, 0);
    EXPECT_EQ(b->props.energy, 0);
    EXPECT_FALSE(b->props.flags & kEntityFlagUnitIsActive);

    // Surfacing; points spent meanwhile leave the boat at 0, never below.
    b->props.ap = b->props.energy = 100;
    theFrameClock().gameTime = 20.0f;
    b->OnCommand(kEmerge);
    ASSERT_EQ(b->dive_phase, UnitOrca::kSurfacing);
    // The price is checked at the command but charged at the end. With 30 points left by then,
    // taking 100 would give -70 without the floor at 0.
    b->props.ap = 30;
    ASSERT_TRUE(RunTransition(b, 20.0f));
    EXPECT_EQ(b->props.anim_position.y, 40.0f);
    EXPECT_EQ(b->props.height, 40);
    EXPECT_EQ(b->submerged, 0);
    EXPECT_EQ(b->props.ap, 0);
    EXPECT_EQ(b->props.energy, 0);
    theFrameClock().gameTime = 10.0f;
  }
}

TEST_F(Orca, WhoKeepsABoatFromDivingOrSurfacing) {
  // What counts is the depth the boat is heading for: a submerged boat bars a dive but not an
  // ascent, and a warship on the surface bars an ascent. The small-water transport does not.
  const struct {
    const char* what;
    bool boatSubmerged;
    int otherType, otherMove;
    bool otherSubmerged;
    bool allowed;
  } cases[] = {
      {"dive beside a surface ship", false, 41, MOVE_WATER, false, true},
      {"dive above a submerged boat", false, 27, MOVE_WATER, true, false},
      {"surface under a transport", true, 1, MOVE_SMALL_WATER, false, true},
      {"surface under a warship", true, 41, MOVE_WATER, false, false},
      {"surface under another submerged boat", true, 27, MOVE_WATER, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    UnitOrca* b = Boat(kSeaX, kSeaY);
    if (c.boatSubmerged) Dive(b);
    // Right above or below it.
    ShipUnit* other = c.otherType == 27 ? Boat(kSeaX, kSeaY) : Ship(kSeaX, kSeaY, 0, c.otherType, c.otherMove);
    // The cast holds because only rows of type 27, which Boat creates as UnitOrca, ask for a
    // submerged neighbour.
    if (c.otherSubmerged) Dive(static_cast<UnitOrca*>(other));
    EXPECT_EQ(c.boatSubmerged ? b->CanEmerge() : b->CanSubmerge(), c.allowed);
    while (!grid->moving_objects().empty()) grid->remove_object(grid->moving_objects().front());
  }
}

TEST_F(Orca, BelowTheSurfaceOnlyDetectedSubmergedBoatsBlock) {
  const int ox = kSeaX + 90, oy = kSeaY;
  auto fill = [this](ShipUnit* s) {
    s->BindSharedWorkBuffers();
    SetRangeMapOwner(s);
    s->FillRangeMapTerrain();
  };
  // A submerged boat is no obstacle to a ship, and a surface ship none to it.
  ShipUnit* ship = Ship(kSeaX, kSeaY);
  UnitOrca* below = Boat(ox, oy, 1);
  Dive(below);
  fill(ship);
  EXPECT_FALSE(Blocked(ship, ox, oy));
  Dive(Boat(kSeaX, kSeaY + 300));
  UnitOrca* own = Boat(kSeaX - 300, kSeaY);
  Dive(own);
  Ship(kSeaX - 300, kSeaY + 90, 1);
  fill(own);
  EXPECT_FALSE(Blocked(own, kSeaX - 300, kSeaY + 90));
  // Two submerged boats of the local side block each other; an enemy one only while detected.
  EXPECT_TRUE(Blocked(own, kSeaX, kSeaY + 300));
  EXPECT_TRUE(Blocked(own, ox, oy));
  below->props.seen_mask = 0;
  // The earlier fill already entered the enemy boat as an obstacle, so the change of seen_mask is
  // tested on a newly filled map.
  fill(own);
  EXPECT_FALSE(Blocked(own, ox, oy));
}

class OrcaShots : public Orca {
 protected:
  void SetUp() override {
    Orca::SetUp();
    DestroyAllParticleEmitters();
    // The shot is created by the name "_torpedo", so the classes and a listed template have to be
    // there before a boat fires.
    RegisterObjectClasses();
    RegisterUnitClasses();
    testsupport::AddListedTemplate(store, "_torpedo", TEMPLATE_UNIT, 45, 0);
    testsupport::AddListedTemplate(store, "_rocket_bighead", TEMPLATE_UNIT, 45, 0);
    theGameServer().recordCreations = &created;
  }
  void TearDown() override {
    theGameServer().recordCreations = nullptr;
    // The fixture owns the ships; the torpedoes and rockets are player 11's.
    PlayerRecord& rockets = thePlayerTable().records[11];
    for (Entity* e = rockets.first_entity; e;) {
      Entity* next = e->next;
      if (theGrid) theGrid->remove_object(e);
      delete e;
      e = next;
    }
    // The base teardown must not reach the deleted entities through the list head. The templates
    // are cleared only after it has run.
    rockets.first_entity = nullptr;
    Orca::TearDown();
    theTemplateLists().Clear();
    DestroyAllParticleEmitters();
  }
  // A deque does not move its elements when it grows at the end, so the first template keeps its
  // address when the second is added.
  std::deque<UnitTemplate> store;
  std::vector<EntityCreateParams> created;
  Bullet bullet;
};

TEST_F(OrcaShots, TheTorpedoLeavesTheTubeOnTheTargetsSideAfterTheRearTurn) {
  testsupport::NamedNodeModel model({{"_shot05_torpedo", {6, 3, 0}},
                                     {"_respawn_05_torpedo", {4, 3, 0}},
                                     {"_shot06_torpedo", {6, -3, 0}},
                                     {"_respawn_06_torpedo", {4, -3, 0}}});
  UnitOrca* b = Boat(300, 300);
  theEngineServices().SetEntityModel(b, model.anim.get());
  ShipUnit* target = Ship(400, 300, 1);
  bullet.impact = {400.0f, 40.0f, 300.0f};
  bullet.flight_time = 2.0f;
  b->props.the_attack.bullet_ptr = &bullet;
  // Positive yaw picks tube 06 and negative yaw 05, and rear fire swaps them: yaw 1 with rear 1
  // gives 05.
  const struct {
    float yaw;
    int rear;
    const char* tube;
  } cases[] = {{1.0f, 0, "_respawn_06_torpedo"}, {-1.0f, 0, "_respawn_05_torpedo"},
               {1.0f, 1, "_respawn_05_torpedo"}, {-1.0f, 1, "_respawn_06_torpedo"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "yaw " << c.yaw << " rear " << c.rear);
    created.clear();
    b->props.the_attack.turret_yaw = c.yaw;
    b->props.the_attack.rear_fire = c.rear;
    b->FireShot(10.0f, static_cast<int>(target->props.id));
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0].class_name, "_torpedo");
    Vec3 at;
    ASSERT_TRUE(b->GetNodeWorldPos(c.tube, &at));
    // World positions carry the height in y, so the map's y comes from z. Both are cut to whole
    // units.
    EXPECT_EQ(created[0].x, static_cast<int>(at.x));
    EXPECT_EQ(created[0].y, static_cast<int>(at.z));
  }
  b->props.the_attack.bullet_ptr = nullptr;
}

TEST_F(Orca, TheDiveStateIsSavedAndLoaded) {
  UnitOrca* b = Boat(kSeaX, kSeaY);
  b->submerged = 1;
  // 40 and 12.5 are exact in binary, so they survive the six-decimal text and can be compared for
  // equality.
  b->dive_target = 40.0f;
  b->dive_start = 12.5f;
  b->dive_phase = UnitOrca::kSurfacing;
  std::string text;
  b->Save(&text);
  EXPECT_NE(text.find("\tsub_status 0x01;\n"), std::string::npos);
  EXPECT_NE(text.find("\tdive_state 40.000000 12.500000 0x01;\n"), std::string::npos);
  UnitOrca* copy = Boat(kSeaX + 90, kSeaY);
  // Loading from literal lines, not from the text just saved, keeps matching errors in writing and
  // reading from cancelling out.
  LoadSavedLines(copy, "\tsub_status 0x01;\n\tdive_state 40.000000 12.500000 0x01;\n");
  EXPECT_EQ(copy->submerged, 1);
  EXPECT_EQ(copy->dive_target, 40.0f);
  EXPECT_EQ(copy->dive_start, 12.5f);
  EXPECT_EQ(copy->dive_phase, UnitOrca::kSurfacing);
}

}  // namespace
