// Every unit the demo campaign and the tutorial put on the map at their start can act: it reaches
// a cell other than its own with a turn's points, or it may turn where it stands. A unit placed on
// a steep flank, on dry land for a ship or wedged against another body would stand the whole
// mission and be shot without answering. The units of each mission go to
// build/test-output/mission/demo_units/<mission>.txt.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "core/ObjectFactory.h"
#include "core/PlayerTable.h"
#include "objects/Entity.h"
#include "scenario/UnitTemplate.h"
#include "screens/GameView.h"
#include "support/DemoMission.h"
#include "support/TestSupport.h"
#include "units/RangeMap.h"
#include "units/UnitBase.h"

namespace {

using testsupport::Format;

int AxisCount(int mask) {
  int n = 0;
  for (int b = 0; b < 4; ++b) n += (mask >> b) & 1;
  return n;
}

// Cells other than its own that the unit reaches with a whole turn's points and energy.
int ReachedCells(UnitBase& u) {
  EntityProps& p = u.props;
  const int ap = p.ap, energy = p.energy;
  p.ap = p.ap_per_turn;
  p.energy = p.energy_max;
  u.ComputeMoveRange();
  p.ap = ap;
  p.energy = energy;
  if (!u.range_map) return 0;
  int n = 0;
  for (int i = 0; i < kRangeMapSide; ++i)
    for (int j = 0; j < kRangeMapSide; ++j) {
      if (i == kRangeMapCentre && j == kRangeMapCentre) continue;
      const RangeCell& c = u.range_map[i * kRangeMapSide + j];
      for (int s = 0; s < 8; ++s)
        if (c.ap[s]) {
          ++n;
          break;
        }
    }
  return n;
}

int TurnMask(UnitBase& u) {
  ShortRangePlanning = true;
  u.UpdateTurnMask();
  ShortRangePlanning = false;
  return u.props.turn_mask;
}

TEST(DemoUnits, EveryUnitOfTheDemoMissionsCanTurnOrMoveAtTheStart) {
  const std::string out = testsupport::TestOutputDir("mission/demo_units");
  const struct {
    const char* scenario;
    const char* mission;
  } missions[] = {{"demo", "m1"}, {"demo", "m2"}, {"tutorial", "t1"}};
  for (const auto& m : missions) {
    SCOPED_TRACE(std::string(m.scenario) + "/" + m.mission);
    testsupport::TempProgramDir dir;
    ASSERT_TRUE(testsupport::MountDemoArchive()) << "run `make build` first";
    testsupport::DemoMissionOptions options;
    options.scenario = m.scenario;
    options.mission = m.mission;
    options.aiLogFiles = false;
    testsupport::DemoMission mission(options);
    ASSERT_TRUE(mission.started);
    // The first frame: a Klaywor that has just set its building down leaves on it.
    ASSERT_TRUE(mission.Run(testsupport::RunLimits::Frames(1)));
    std::ofstream list(out + "/" + m.mission + ".txt");
    int units = 0;
    PlayerTable& players = thePlayerTable();
    for (int k = 0; k < players.count; ++k)
      for (Entity* e = players.records[k].first_entity; e; e = e->next) {
        auto* u = dynamic_cast<UnitBase*>(e);
        if (!u || !e->tmpl || e->props.transp_id != -1 || e->tmpl->move_type == MOVE_STATIC || e->props.BeingDestroyed())
          continue;
        ++units;
        const int reached = ReachedCells(*u), mask = TurnMask(*u);
        const std::string line = Format("player %d %s %u at (%d, %d) dir %d: turn mask %d, %d cells reached", k,
                                        e->tmpl->name.c_str(), e->props.id, e->props.x, e->props.y,
                                        e->props.direction, mask, reached);
        list << line << "\n";
        EXPECT_TRUE(reached > 0 || AxisCount(mask) > 1) << line;
      }
    EXPECT_GT(units, 0);
  }
}

}  // namespace
