// m1 as a newcomer meets it. At the start nothing of the computer's reaches a building of the
// player's: no unit where it stands, no unit of its factories where it leaves the door; what
// reaches what goes to build/test-output/mission/m1_newcomer/start.txt, with a picture. Played as
// its briefing asks at a newcomer's pace, the mission is won with the military headquarters
// standing (newcomer.txt and newcomer.png there).
#include <gtest/gtest.h>

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>

#include "buildings/BHQEconomyMode.h"
#include "buildings/BuildingBase.h"
#include "core/EntityLookups.h"
#include "core/GameState.h"
#include "core/PlayerTable.h"
#include "gui/CommandBarActions.h"
#include "net/GameServer.h"
#include "objects/Entity.h"
#include "scenario/EventManager.h"
#include "scenario/GameStateStruct.h"
#include "scenario/UnitTemplate.h"
#include "screens/PlacementState.h"
#include "services/GoalList.h"
#include "support/DemoMission.h"
#include "support/TestSupport.h"
#include "support/TopView.h"
#include "terrain/Grid.h"
#include "units/AttackInterface.h"
#include "units/UnitBase.h"

namespace {

using testsupport::Format;

constexpr int kHuman = 0, kComputer = 1, kTypeCreator = 10, kTypeKlaywor = 21, kTypeMilitaryHq = 68;

bool StandingBuilding(const Entity* e) { return e->IsBuilding() && !e->props.BeingDestroyed(); }

Vec3 Ground(float x, float z) { return {x, theGrid->ground_height_at(x, z), z}; }

// The player's building nearest to the point, by the distance the attacks measure, and that
// distance.
const Entity* NearestBuilding(const Vec3& at, float* distance) {
  const Entity* nearest = nullptr;
  for (Entity* e = thePlayerTable().records[kHuman].first_entity; e; e = e->next) {
    if (!StandingBuilding(e)) continue;
    const float d = e->DistanceToPoint(&at, false);
    if (!nearest || d < *distance) nearest = e, *distance = d;
  }
  return nearest;
}

TEST(M1Newcomer, NothingOfTheComputerReachesThePlayersBuildingsAtTheStart) {
  testsupport::TempProgramDir dir;
  ASSERT_TRUE(testsupport::MountDemoArchive()) << "run `make build` first";
  const std::string out = testsupport::TestOutputDir("mission/m1_newcomer");
  testsupport::DemoMissionOptions options;
  options.aiLogFiles = false;
  testsupport::DemoMission m1(options);
  ASSERT_TRUE(m1.started);
  ASSERT_TRUE(m1.Run(testsupport::RunLimits::Frames(1)));
  std::string text;
  auto check = [&](const std::string& what, const Vec3& at, int range) {
    float distance = 0.0f;
    const Entity* b = NearestBuilding(at, &distance);
    ASSERT_NE(b, nullptr);
    const std::string line = Format("%s at (%.0f, %.0f), range %d: the player's %s %.0f away", what.c_str(),
                                    static_cast<double>(at.x), static_cast<double>(at.z), range,
                                    b->tmpl->name.c_str(), static_cast<double>(distance));
    text += line + "\n";
    EXPECT_GT(distance, static_cast<float>(range)) << line;
  };
  int units = 0, doors = 0;
  for (Entity* e = thePlayerTable().records[kComputer].first_entity; e; e = e->next) {
    if (e->IsUnit() && e->TypeId() != kTypeCreator && e->props.transp_id == -1) {
      ++units;
      check(Format("%s %08x", e->tmpl->name.c_str(), e->props.id), Ground(float(e->props.x), float(e->props.y)),
            e->props.range_max);
    }
    if (!e->IsBuilding()) continue;
    // Where a product of the building comes out, as its production places it.
    Vec3 door;
    if (!e->GetNodeWorldPos("_UnitPos", &door) && !e->GetNodeWorldPos("UnitPos", &door)) continue;
    for (UnitTemplate* t = theTemplateLists().heads[TEMPLATE_UNIT]; t; t = t->next) {
      if (strcasecmp(t->parent.c_str(), e->tmpl->class_name.c_str()) != 0) continue;
      const UnitTemplate* made = GetUnitTemplate(t->name.c_str(), false);
      Vec3 point = door, place{0, 0, 0};
      int direction = 0, bits = 0;
      ASSERT_TRUE(made && AttackInterface::FindExitDirection(&point, point.y, made, &place, &direction, &bits))
          << t->name << " has no way out of the " << e->tmpl->name;
      ++doors;
      check(Format("a %s out of the %s", made->name.c_str(), e->tmpl->name.c_str()), Ground(place.x, place.z),
            made->attack_range[1]);
    }
  }
  EXPECT_GT(units, 2);
  EXPECT_GT(doors, 0) << "no factory of the computer's makes anything";
  std::ofstream(out + "/start.txt") << text;
  testsupport::TopView view = testsupport::TopView::OfIsle(-1, 3);
  view.DrawTerrain();
  view.DrawEntities();
  EXPECT_TRUE(view.Write(out + "/start.png"));
}

bool HumansTurn() { return theGameStateStruct().TurnAlliance() == thePlayerTable().records[kHuman].alliance; }

// A light weapon factory from the headquarters' build menu, placed where the player clicks around
// the headquarters, nearest first, until a place is good; null when none was.
Entity* PlaceFactory(std::string* story) {
  auto* hq = dynamic_cast<BHQEconomyMode*>(FindEconomyHQ(kHuman));
  const UnitTemplate* t = GetUnitTemplate("lightweaponfactory", false);
  if (!hq || !t) return nullptr;
  hq->OnBuildingTabClick(static_cast<int>(t->item_id), 0, 0);
  if (hq->pending_command != BHQEconomyMode::kModePlaceBuilding) return nullptr;
  PlacementState& ps = thePlacementState();
  ps.on_terrain = 1;
  for (int r = 64; r <= 480; r += 32)
    for (int a = 0; a < 16; ++a) {
      const float angle = 0.3927f * static_cast<float>(a);
      ps.cursor[0] = static_cast<float>(hq->props.x) + static_cast<float>(r) * std::cos(angle);
      ps.cursor[2] = static_cast<float>(hq->props.y) + static_cast<float>(r) * std::sin(angle);
      hq->ExecuteTargetAction(nullptr);
      for (Entity* e = thePlayerTable().records[kHuman].first_entity; e; e = e->next)
        if (e->tmpl == t && static_cast<BuildingBase*>(e)->state != Working) {
          *story += Format("the factory placed at (%d, %d)\n", e->props.x, e->props.y);
          return e;
        }
    }
  return nullptr;
}

// The ground unit of the player nearest the pumping station's square: the one a newcomer sends.
UnitBase* UnitToSendEast(float x, float z) {
  UnitBase* best = nullptr;
  float bestDistance = 0.0f;
  for (Entity* e = thePlayerTable().records[kHuman].first_entity; e; e = e->next) {
    auto* u = dynamic_cast<UnitBase*>(e);
    if (!u || e->props.transp_id != -1 || e->TypeId() == kTypeKlaywor ||
        (e->tmpl->unit_type != UNIT_LIGHT_GROUND && e->tmpl->unit_type != UNIT_HEAVY_GROUND) ||
        !EventManager::MatchUnitFilter("#anyunit", e, true))
      continue;
    const float d = std::hypot(static_cast<float>(e->props.x) - x, static_cast<float>(e->props.y) - z);
    if (!best || d < bestDistance) best = u, bestDistance = d;
  }
  return best;
}

// A click in the unit's move range, as the selection shows it, on the point of it nearest the
// target; false when it reaches no point nearer than where it stands.
bool MoveToward(UnitBase* u, float tx, float tz) {
  const int step = std::max(1, AttackInterface::GetPlacementStep(u->tmpl));
  u->BindSharedWorkBuffers();
  u->ComputeMoveRange();
  int bestX = u->props.x, bestZ = u->props.y;
  float best = std::hypot(static_cast<float>(bestX) - tx, static_cast<float>(bestZ) - tz);
  for (int dz = -150; dz <= 150; dz += step)
    for (int dx = -150; dx <= 150; dx += step) {
      const int x = (u->props.x + dx) / step * step, z = (u->props.y + dz) / step * step;
      const float d = std::hypot(static_cast<float>(x) - tx, static_cast<float>(z) - tz);
      if (d >= best) continue;
      ReachInfo* reach = u->GetReachInfo(x, z);
      if (reach && reach->dir_mask) best = d, bestX = x, bestZ = z;
      delete reach;
    }
  UnitPath* path = nullptr;
  if (bestX != u->props.x || bestZ != u->props.y) {
    const int arrival = u->GetArrivalDir(bestX, bestZ);
    path = u->MakePath(bestX, bestZ, arrival >= 0 && arrival < 8 ? arrival : 0);
  }
  u->BindPlayerWorkBuffers();
  if (path) theGameServer().OrderMove(u, path, -1);
  return path != nullptr;
}

// A newcomer follows the briefing and takes nearly three minutes of each turn: the end-turn button in
// the first, a light weapon factory in the second, and once it stands, the nearest unit sent to the
// pumping station's square (m1's events), a click on its way there each turn. The computer plays as
// the game's constants have it. Its units have to come to the base first: the military
// headquarters is not hit in the first two rounds, and it stands until the mission is won (both
// goals) with most of its health.
TEST(M1Newcomer, APlayerWhoFollowsTheBriefingWinsWithTheMilitaryHeadquartersStanding) {
  testsupport::TempProgramDir dir;
  ASSERT_TRUE(testsupport::MountDemoArchive()) << "run `make build` first";
  const std::string out = testsupport::TestOutputDir("mission/m1_newcomer");
  testsupport::DemoMissionOptions options;
  options.constants = {{"EAI_IsActive", 1}};
  std::string story;
  int ended = GS_InGame;
  {
    testsupport::DemoMission m1(options);
    ASSERT_TRUE(m1.started);
    const Entity* militaryHq = nullptr;
    for (Entity* e = thePlayerTable().records[kHuman].first_entity; e; e = e->next)
      if (e->TypeId() == kTypeMilitaryHq) militaryHq = e;
    ASSERT_NE(militaryHq, nullptr);
    const uint32_t militaryHqId = militaryHq->props.id;
    const int hq0 = militaryHq->props.health;
    const float kSquare[2] = {856.0f, 540.0f};  // in the events' square, off its tubes
    const UnitBase* sent = UnitToSendEast(kSquare[0], kSquare[1]);
    ASSERT_NE(sent, nullptr);
    const uint32_t sentId = sent->props.id;
    auto over = [] { return theGameState != GS_InGame; };
    for (int turn = 1; turn <= 16 && !over(); ++turn) {
      ASSERT_TRUE(HumansTurn()) << story;
      const float begun = m1.time;
      if (turn == 2) {
        ASSERT_NE(PlaceFactory(&story), nullptr) << story;
      }
      // Once the factory stands, a click on the way to the square each turn.
      if (theGoalList().Get(0) && theGoalList().Get(0)->reached)
        if (Entity* u = theGameServer().FindEntityById(sentId))
          MoveToward(static_cast<UnitBase*>(u), kSquare[0], kSquare[1]);
      // The player looks and thinks, then presses the button.
      testsupport::RunLimits look = testsupport::RunLimits::Frames(1000, 0.25f);
      look.until = [&] { return over() || m1.time - begun >= 175.0f; };
      ASSERT_TRUE(m1.Run(look)) << story;
      if (over()) break;
      CommandBarEndTurn(nullptr, nullptr);
      // The computer's turn, within a bound far above its time limit.
      testsupport::RunLimits wait = testsupport::RunLimits::Frames(6000, 0.1f);
      wait.until = [&] { return over() || HumansTurn(); };
      const float computerFrom = m1.time;
      ASSERT_TRUE(m1.Run(wait)) << story;
      const Entity* hq = theGameServer().FindEntityById(militaryHqId);
      const Entity* u = theGameServer().FindEntityById(sentId);
      int computerUnits = 0;
      for (Entity* e = thePlayerTable().records[kComputer].first_entity; e; e = e->next)
        computerUnits += e->IsUnit() && e->TypeId() != kTypeCreator;
      if (turn <= 2) {
        EXPECT_EQ(hq ? hq->props.health : 0, hq0) << "the headquarters was hit in round " << turn;
      }
      story += Format("turn %2d at %4.0f s (the computer's %3.0f s): military headquarters %d, the computer %d units, "
                      "the unit sent east at (%d, %d), goals %d %d\n",
                      turn, static_cast<double>(begun), static_cast<double>(m1.time - computerFrom),
                      hq ? hq->props.health : 0, computerUnits, u ? u->props.x : 0, u ? u->props.y : 0,
                      theGoalList().Get(0) && theGoalList().Get(0)->reached,
                      theGoalList().Get(1) && theGoalList().Get(1)->reached);
    }
    ended = theGameState;
    story += Format("the game ends in state %d at %.0f s\n", ended, static_cast<double>(m1.time));
    const Entity* hq = theGameServer().FindEntityById(militaryHqId);
    ASSERT_NE(hq, nullptr) << story;
    EXPECT_GE(hq->props.health, hq0 * 3 / 4) << story;
    testsupport::TopView view = testsupport::TopView::OfIsle(-1, 3);
    view.DrawTerrain();
    view.DrawEntities();
    view.Write(out + "/newcomer.png");
  }
  std::ofstream(out + "/newcomer.txt") << story;
  EXPECT_EQ(ended, GS_MissionWon) << story;
}

// The computer's turns of m1 take as much game time on a slow machine's frames (a tenth of a
// second) as on a quick one's (a sixtieth): their length is what its units do. The turn's minimal
// time is left out, which would hide it; the human ends each turn at once. A step a frame made the
// slow machine's turns twice as long.
TEST(M1Newcomer, TheComputersTurnsTakeAsLongOnASlowMachineAsOnAQuickOne) {
  constexpr int kRounds = 4;
  float turns[2] = {};
  int frames[2] = {};
  const float steps[2] = {1.0f / 60.0f, 0.1f};
  for (int machine = 0; machine < 2; ++machine) {
    testsupport::TempProgramDir dir;
    ASSERT_TRUE(testsupport::MountDemoArchive()) << "run `make build` first";
    testsupport::DemoMissionOptions options;
    options.constants = {{"TAI_TURN_MINIMAL_TIME", 0}};
    options.aiLogFiles = false;
    testsupport::DemoMission m1(options);
    ASSERT_TRUE(m1.started);
    for (int round = 0; round < kRounds; ++round) {
      ASSERT_TRUE(HumansTurn());
      CommandBarEndTurn(nullptr, nullptr);
      const float from = m1.time;
      const int frameFrom = m1.frames;
      // Within a bound far above the turn's time limit on either machine.
      testsupport::RunLimits wait = testsupport::RunLimits::Frames(20000, steps[machine]);
      wait.until = [] { return theGameState != GS_InGame || HumansTurn(); };
      ASSERT_TRUE(m1.Run(wait)) << "round " << round;
      turns[machine] += m1.time - from;
      frames[machine] += m1.frames - frameFrom;
    }
  }
  const std::string what =
      Format("the computer's %d turns: %.1f s in %d frames on the quick machine, %.1f s in %d on the slow one", kRounds,
             static_cast<double>(turns[0]), frames[0], static_cast<double>(turns[1]), frames[1]);
  std::ofstream(testsupport::TestOutputDir("mission/m1_newcomer") + "/machines.txt") << what << "\n";
  EXPECT_GT(turns[0], 0.0f) << what;
  EXPECT_LT(turns[1], 1.5f * turns[0]) << what;
}

}  // namespace
