// The demo's interception marker ("Cursor", data\objects\cursor) hung over an enemy vehicle: the
// vehicle still plans moves from where it stands. The marker is never taken away, so whatever
// its footprint blocks stays blocked for the rest of the game.
#include <gtest/gtest.h>

#include <deque>
#include <memory>

#include "core/ObjectFactory.h"
#include "core/PlayerTable.h"
#include "objects/ObjectClasses.h"
#include "scenario/UnitCreation.h"
#include "support/TemplateFixture.h"
#include "units/DemoIsleWorld.h"
#include "units/RangeTestSupport.h"
#include "units/UnitProjection.h"
#include "units/VehicleUnit.h"

namespace {

constexpr int C = kRangeMapCentre;
constexpr int kNeutral = 10;
constexpr int kX = 768, kY = 512;

class InterceptionMarker : public DemoIsleWorld {
 protected:
  void TearDown() override {
    DemoIsleWorld::TearDown();
    theTemplateLists().Clear();
  }
  std::deque<UnitTemplate> templates;  // outlives the entities made of them
};

TEST_F(InterceptionMarker, AVehicleUnderItStillMoves) {
  RegisterObjectClasses();
  thePlayerTable().records[0].visibility_mask = 1 << 0;
  thePlayerTable().records[1].visibility_mask = 1 << 1;
  UnitTemplate& cursor = testsupport::AddListedTemplate(templates, "Cursor", TEMPLATE_OBJECT, 73, 0);
  cursor.projection = std::make_unique<UnitProjection>();
  ASSERT_EQ(cursor.projection->load("data\\objects\\cursor", false), 0);
  // As the template loader takes them.
  cursor.footprint.length = static_cast<int>(cursor.projection->width);
  cursor.footprint.width = static_cast<int>(cursor.projection->depth);
  cursor.unit_type = UNIT_STATIC;

  // A tracked vehicle of the demo's size inland on the demo isle, as a Dogster: 100 points, 3 a
  // world unit.
  UnitTemplate* type = Template(5, TEMPLATE_UNIT);
  type->move_type = MOVE_CHAIN;
  type->footprint.length = 39;
  type->footprint.width = 25;
  auto* enemy = Make<VehicleUnit>(1, type);
  enemy->SetPosition(kX, kY, 0, false, false);
  enemy->BindSharedWorkBuffers();
  rangetest::SetMovePoints(enemy, 3, 100, 4, 1200);
  enemy->ComputeMoveRange();
  auto reached = [&] {
    int n = 0;
    for (int i = 0; i < kRangeMapCells; ++i)
      for (int k = 0; k < 8; ++k)
        if (enemy->range_map[i].ap[k] != 0) {
          ++n;
          break;
        }
    return n;
  };
  const int free = reached();
  ASSERT_GT(free, 20);

  // The marker as an intercepted move of the local player's unit hangs it: over the enemy, twice
  // its height up.
  Entity* marker = CreateUnit("Cursor", kNeutral, -1);
  ASSERT_NE(marker, nullptr);
  Own(marker);
  marker->SetPosition(enemy->props.x, enemy->props.y, 40, true, false);
  marker->SetDirection(0, true);
  InitUnit(marker);
  marker->props.seen_mask = ~0u;  // in sight of both sides: it hangs right over the enemy
  enemy->ComputeMoveRange();
  EXPECT_EQ(reached(), free);
  EXPECT_GT(enemy->range_map[(C + 5) * kRangeMapSide + C].ap[0], 0);
}

}  // namespace
