// The marker an intercepted move hangs over the enemy ("Cursor", data\objects\cursor, with the
// footprint the template loader gives it) is never taken away: the enemy under it still plans its
// moves, on the player's map and on the tactical AI's sliced one, as if it were not there.
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <memory>

#include "ai/TAIUnitList.h"
#include "core/ObjectFactory.h"
#include "core/PlayerTable.h"
#include "objects/ObjectClasses.h"
#include "scenario/UnitTemplate.h"
#include "support/TemplateFixture.h"
#include "units/DemoIsleWorld.h"
#include "units/RangeTestSupport.h"
#include "units/UnitPath.h"
#include "units/UnitProjection.h"
#include "units/VehicleUnit.h"

namespace {

constexpr int C = kRangeMapCentre;
constexpr int kX = 768, kY = 512;

class InterceptionMarker : public DemoIsleWorld {
 protected:
  void SetUp() override {
    DemoIsleWorld::SetUp();
    if (HasFatalFailure()) return;
    RegisterObjectClasses();
    PlayerTable& players = thePlayerTable();
    players.records[0].visibility_mask = 1 << 0;
    players.records[1].visibility_mask = 1 << 1;
    players.records[1].AllocAIBuffers();
    UnitTemplate& cursor = testsupport::AddListedTemplate(templates, "cursor", TEMPLATE_OBJECT, 73, UNIT_STATIC);
    cursor.projection = std::make_unique<UnitProjection>();
    ASSERT_EQ(cursor.projection->load("data\\objects\\cursor", false), 0);
    // As the template loader takes them: the marker is drawn by this size.
    cursor.footprint.length = static_cast<int>(cursor.projection->width);
    cursor.footprint.width = static_cast<int>(cursor.projection->depth);
    cursor.footprint.size = static_cast<int>(cursor.projection->extent);
    if (cursor.projection->width > 12 || cursor.projection->depth > 12) cursor.flags |= kTemplateFlagBlocksTiles;
    ASSERT_GT(cursor.projection->get_size(), 0);
  }
  void TearDown() override {
    thePlayerTable().records[1].FreeAIBuffers();
    DemoIsleWorld::TearDown();
    theTemplateLists().Clear();
  }
  // The cells of the map the unit reaches with some facing.
  static int Reached(const UnitBase* u) {
    int n = 0;
    for (int i = 0; i < kRangeMapCells; ++i)
      for (int k = 0; k < 8; ++k)
        if (u->range_map[i].ap[k] != 0) {
          ++n;
          break;
        }
    return n;
  }
  std::deque<UnitTemplate> templates;  // outlive the entities made of them
};

TEST_F(InterceptionMarker, TheEnemyUnderItReachesAsBefore) {
  // A tracked vehicle of the demo's size inland on the demo isle, as a Dogster of the computer
  // player: 100 points, 3 a world unit.
  UnitTemplate* type = Template(5, TEMPLATE_UNIT);
  type->move_type = MOVE_CHAIN;
  type->footprint.length = 39;
  type->footprint.width = 25;
  auto* enemy = Make<VehicleUnit>(1, type);
  enemy->SetPosition(kX, kY, 0, false, false);
  // What the player's map and the AI's sliced search reach, in that order.
  struct Search {
    const char* name;
    void (*bind)(UnitBase*);
    void (*run)(VehicleUnit*);
  };
  const Search searches[] = {
      {"player", [](UnitBase* u) { u->BindSharedWorkBuffers(); }, [](VehicleUnit* u) { u->ComputeMoveRange(); }},
      {"computer", [](UnitBase* u) { u->BindPlayerWorkBuffers(); },
       [](VehicleUnit* u) { rangetest::RunSlicedSearch(u); }},
  };
  int free[2] = {};
  for (int s = 0; s < 2; ++s) {
    searches[s].bind(enemy);
    rangetest::SetMovePoints(enemy, 3, 100, 4, 1200);
    searches[s].run(enemy);
    free[s] = Reached(enemy);
    ASSERT_GT(free[s], 20) << searches[s].name;
  }
  const unsigned tx = unsigned(kX + kGridWorldHalf) >> 4, ty = unsigned(kY + kGridWorldHalf) >> 4;
  ASSERT_FALSE(grid->tile_occupied(tx, ty));

  // The local player's unit comes in sight of it: its move stops and the marker hangs over it.
  UnitTemplate* scoutType = Template(26, TEMPLATE_UNIT);
  scoutType->unit_type = 1;
  scoutType->move_type = 3;
  auto* scout = Make<UnitBase>(0, scoutType);
  scout->SetPosition(kX - 60, kY, 0, true, false);
  scout->props.speed = 1.0f;
  scout->props.seen_list = std::make_unique<TAIUnitList>(TAIUnitList::kWithValues);
  scout->props.seen_list->AddWithValue(enemy, 1);
  UnitPath path;
  path.SetKindAt(0, UnitPath::kMove);
  path.SetCountAt(0, 2);
  path.SetKindAt(1, UnitPath::kStop);
  ASSERT_EQ(scout->StartPathMove(1.0f, &path, -1), 0);
  MoveFrame f;
  scout->PathMoveStep(1.0f, &f);
  ASSERT_EQ(scout->PathMoveStep(2.0f, &f), -1);
  Entity* marker = thePlayerTable().records[kNeutralPlayer].first_entity;
  ASSERT_NE(marker, nullptr);
  Own(marker);
  ASSERT_EQ(marker->tmpl, &templates.front());
  // Placed on the 3-unit grid of objects.
  EXPECT_LT(std::abs(marker->props.x - kX), 3);
  EXPECT_LT(std::abs(marker->props.y - kY), 3);

  for (int s = 0; s < 2; ++s) {
    SCOPED_TRACE(searches[s].name);
    searches[s].bind(enemy);
    rangetest::SetMovePoints(enemy, 3, 100, 4, 1200);
    searches[s].run(enemy);
    EXPECT_EQ(Reached(enemy), free[s]);
    EXPECT_GT(enemy->range_map[(C + 5) * kRangeMapSide + C].ap[0], 0);
  }
  // Nor does the path search go round it.
  EXPECT_FALSE(grid->tile_occupied(tx, ty));
}

}  // namespace
