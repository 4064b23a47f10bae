// Every unit that a map a player can start puts down can act: it reaches a cell other than its own
// with a turn's points, or it may turn where it stands. A unit placed on a steep flank, on dry
// land for a ship or wedged against another body would stand the whole game and be shot without
// answering. And every building it puts down stands where the game's own placement would have put
// it. Every mission of every scenario of the demo archive is checked, each with all its places
// filled (the campaign, the tutorial, the AI duels and the network maps), and each unit as its
// owner's side sees the world: a unit steers round only the bodies that its side detects. The
// units of each mission go to build/test-output/mission/demo_units/<scenario>_<mission>.txt.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "ai/EAIController.h"
#include "ai/TubeSearchWindows.h"
#include "buildings/BTubeCenter.h"
#include "buildings/TubesNet.h"
#include "core/ObjectFactory.h"
#include "core/PlacementMap.h"
#include "core/PlayerTable.h"
#include "net/GameServer.h"
#include "objects/Entity.h"
#include "scenario/UnitTemplate.h"
#include "screens/GameView.h"
#include "services/FileLibrary.h"
#include "support/DemoDevice.h"
#include "support/DemoMission.h"
#include "support/TestSupport.h"
#include "terrain/Grid.h"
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

struct Mission {
  std::string scenario, mission;
};

bool PlainName(const char* name) { return name && name[0] && name[0] != '.'; }

// Every directory below a scenario of the archive that holds a mission's objects file: what the
// single player list, the campaign scripts, the room and the duels start.
std::vector<Mission> ArchiveMissions() {
  std::vector<Mission> out;
  std::vector<std::string> scenarios;
  FileFindState* state = nullptr;
  while (theFileLibrary().FindDirs("data\\scenarios", "*", &state))
    if (PlainName(FileLibrary::FindName(state))) scenarios.emplace_back(FileLibrary::FindName(state));
  for (const std::string& s : scenarios) {
    const std::string dir = "data\\scenarios\\" + s;
    while (theFileLibrary().FindDirs(dir.c_str(), "*", &state)) {
      const char* m = FileLibrary::FindName(state);
      if (PlainName(m) && theFileLibrary().FileExists((dir + "\\" + m + "\\mission.def").c_str()))
        out.push_back({s, m});
    }
  }
  return out;
}

// Every mission of the archive started as a player starts it, after its first frame (a Klaywor
// that has just set its building down leaves on it): each is given to `check` with the name of
// its list file under build/test-output/mission/<sub>.
void ForEachArchiveMission(const std::string& sub, const std::function<void(std::ofstream&)>& check) {
  const std::string out = testsupport::TestOutputDir("mission/" + sub);
  std::vector<Mission> missions;
  {
    testsupport::TempProgramDir dir;
    ASSERT_TRUE(testsupport::MountDemoArchive()) << "run `make build` first";
    missions = ArchiveMissions();
  }
  // The campaign, the tutorial, the duels and the network maps at least.
  ASSERT_GE(missions.size(), 8u);
  for (const Mission& m : missions) {
    SCOPED_TRACE(m.scenario + "/" + m.mission);
    testsupport::TempProgramDir dir;
    ASSERT_TRUE(testsupport::MountDemoArchive()) << "run `make build` first";
    testsupport::DemoMissionOptions options;
    options.scenario = m.scenario;
    options.mission = m.mission;
    options.aiLogFiles = false;
    testsupport::DemoMission mission(options);
    ASSERT_TRUE(mission.started);
    ASSERT_TRUE(mission.Run(testsupport::RunLimits::Frames(1)));
    std::string file = m.scenario + "_" + m.mission + ".txt";
    for (char& c : file)
      if (c == ' ') c = '_';
    std::ofstream list(out + "/" + file);
    check(list);
  }
}

TEST(DemoUnits, EveryUnitOfEveryMapCanTurnOrMoveAtTheStart) {
  ForEachArchiveMission("demo_units", [](std::ofstream& list) {
    int units = 0;
    PlayerTable& players = thePlayerTable();
    const int local = players.local_player;
    for (int k = 0; k < players.count; ++k)
      for (Entity* e = players.records[k].first_entity; e; e = e->next) {
        auto* u = dynamic_cast<UnitBase*>(e);
        if (!u || !e->tmpl || e->props.transp_id != -1 || e->tmpl->move_type == MOVE_STATIC || e->props.BeingDestroyed())
          continue;
        ++units;
        players.local_player = k;
        const int reached = ReachedCells(*u), mask = TurnMask(*u);
        players.local_player = local;
        const std::string line = Format("player %d %s %08x at (%d, %d) dir %d: turn mask %d, %d cells reached", k,
                                        e->tmpl->name.c_str(), e->props.id, e->props.x, e->props.y,
                                        e->props.direction, mask, reached);
        list << line << "\n";
        EXPECT_TRUE(reached > 0 || AxisCount(mask) > 1) << line;
      }
    EXPECT_GT(units, 0);
  });
}

// The isle a player's placements are judged on: a computer player's economy builds on the isle
// of its headquarters where the map gives it none of its own (the campaign's two players share
// the demo isle), everyone else on the isle of its number.
int PlacementIsle(int player) {
  const PlayerRecord& rec = thePlayerTable().records[player];
  return rec.control == PLAYER_COMPUTER && rec.economy ? rec.economy->OwnIsle() : player;
}

// Every building a map starts with stands where its owner could have placed it, judged with
// itself and every unit taken off the map (units move off a site): a tube centre on a tile where
// its owner lays a tube (a human through its tubes net, a computer player by its economy's route
// search); any other building on the ground of its kind (flat land, water or a shore, its deposit)
// on its owner's isle, over nothing but its own footprint, as the server judges a human's
// placement. The margin that a placement keeps free round a new building is left out: a map's base
// is laid out at once, its buildings side by side with the tubes between their facing borders,
// where a player placing one after the other could not. What a Klaywor unfolds (military
// headquarters, pillbox, small airport, military relay post) stands where the Klaywor stood, which
// no placement judges: it only overlaps nothing. The buildings go to
// build/test-output/mission/demo_buildings/<scenario>_<mission>.txt.
TEST(DemoUnits, EveryBuildingOfEveryMapStandsWhereItsOwnerCouldPlaceIt) {
  ForEachArchiveMission("demo_buildings", [](std::ofstream& list) {
    PlayerTable& players = thePlayerTable();
    std::vector<Entity*> units;
    for (int k = 0; k < players.count; ++k)
      for (Entity* e = players.records[k].first_entity; e; e = e->next)
        if (dynamic_cast<UnitBase*>(e)) units.push_back(e);
    for (Entity* u : units) theGrid->remove_object(u);
    int buildings = 0;
    for (int k = 0; k < players.count; ++k)
      for (Entity* e = players.records[k].first_entity; e; e = e->next) {
        if (!e->IsBuilding() || !e->tmpl || e->tmpl->kind != TEMPLATE_BUILDING || e->props.BeingDestroyed()) continue;
        ++buildings;
        const int type = e->tmpl->type_id, isle = PlacementIsle(k);
        bool fits = false;
        uint32_t reasons = 0;
        if (type == kTypeTubeCenterId) {
          int tx = 0, ty = 0;
          GameServer::WorldToTile(e->props.x, e->props.y, &tx, &ty);
          TubesNet* net = PlayerTubesNet(k);
          if (!net) {
            fits = false;
          } else if (players.records[k].control == PLAYER_COMPUTER) {
            // The economy's route search: any open tile, and the areas of the buildings it joins.
            fits = !TubeTileBlocked(tx, ty);
            for (const BuildingArea* a = net->areas; a && !fits; a = a->next) fits = a->Contains(tx, ty);
          } else {
            fits = (net->CanPlaceTubeAt(tx, ty) & 0xFF) != 0;
          }
        } else {
          EntityCreateParams r;
          r.owner = k;
          r.x = e->props.x;
          r.y = e->props.y;
          r.direction = static_cast<uint8_t>(e->props.direction);
          theGrid->remove_object(e);
          fits = GameServer::SiteFits(r, e->tmpl, isle, 0, &reasons);
          theGrid->insert_object(e);
          if (GameServer::IsKlayworBuilding(type)) fits = (reasons & PLACE_OCCUPIED) == 0;
        }
        const std::string line = Format("player %d %s %08x at (%d, %d) dir %d on isle %d: %s, reasons 0x%02x", k,
                                        e->tmpl->name.c_str(), e->props.id, e->props.x, e->props.y,
                                        e->props.direction, isle, fits ? "fits" : "does not fit", reasons);
        list << line << "\n";
        EXPECT_TRUE(fits) << line;
      }
    for (Entity* u : units) theGrid->insert_object(u);
    EXPECT_GT(buildings, 0);
  });
}

}  // namespace
