// The economy duel: ai_duel played headless with the economic AI on for 15 minutes of game time.
// Pictures of both home isles at 0, 5 and 15 minutes, the logs and a summary of what each
// computer player built and ordered go to build/test-output/ai/economy/; the run is checked for
// the sites of the buildings the AI placed, the planner's progress and a requested unit.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ai/EAIController.h"
#include "ai/EAIPlanner.h"
#include "buildings/BHQEconomyMode.h"
#include "buildings/BuildingBase.h"
#include "buildings/TubesNet.h"
#include "core/PlacementMap.h"
#include "core/PlayerTable.h"
#include "core/GameState.h"
#include "platform/fs/Fs.h"
#include "scenario/SaveGame.h"
#include "services/GameConstants.h"
#include "objects/Entity.h"
#include "scenario/UnitTemplate.h"
#include "support/DemoDevice.h"
#include "support/DemoMission.h"
#include "support/TestSupport.h"
#include "support/TopView.h"
#include "terrain/Grid.h"
#include "terrain/GridCluster.h"

namespace {

using C = EAIController;
constexpr int kTypeHQMilitary = 68;

std::vector<BuildingBase*> Buildings(int player) {
  std::vector<BuildingBase*> out;
  const PlayerRecord* rec = thePlayerTable().get(player);
  for (Entity* e = rec ? rec->first_entity : nullptr; e; e = e->next)
    if (auto* b = dynamic_cast<BuildingBase*>(e); b && e->tmpl && e->tmpl->kind == TEMPLATE_BUILDING) out.push_back(b);
  return out;
}

int CountOf(int player, const UnitTemplate* t) {
  int n = 0;
  const PlayerRecord* rec = thePlayerTable().get(player);
  for (Entity* e = rec ? rec->first_entity : nullptr; e; e = e->next)
    if (e->tmpl == t) ++n;
  return n;
}

// The tiles of the building's footprint.
std::vector<std::pair<int, int>> Tiles(const BuildingBase* b) {
  std::vector<std::pair<int, int>> out;
  for (uint32_t y = 0; y < b->area_h; ++y)
    for (uint32_t x = 0; x < b->area_w; ++x) out.emplace_back(int(b->area_x0 + x), int(b->area_y0 + y));
  return out;
}

int IsleAt(int tx, int ty) {
  const GridCluster* c = theGrid->get_cluster(unsigned(tx) * 2, unsigned(ty) * 2);
  return c ? c->isle_id : -1;
}

// What is wrong with the building's site, or empty.
std::string SiteFault(const BuildingBase* b, int player) {
  const auto tiles = Tiles(b);
  if (tiles.empty()) return "no footprint";
  int water = 0, land = 0, nearWater = 0;
  for (const auto& [x, y] : tiles) {
    const int code = TileTerrainCode(x, y);
    if (code == 3) return "steep land";
    (code == 2 ? land : water) += 1;
    if (code == 2 && HasNearWaterNeighbour(x, y, DIR_MINUS_X | DIR_PLUS_X | DIR_PLUS_Y | DIR_MINUS_Y)) ++nearWater;
  }
  int cx = 0, cy = 0;
  EntityTile(b, &cx, &cy);
  if (IsleAt(cx, cy) != player) return "off its isle";
  switch (BHQEconomyMode::BuildPlaceKindOfType(b->TypeId())) {
    case PLACE_IRON_MINE: case PLACE_ALDINIUM_MINE: {
      unsigned gx = 0, gy = 0;
      theGrid->world_to_grid(b->props.x, b->props.y, &gx, &gy);
      const GridCluster* c = theGrid->get_cluster(gx, gy);
      uint8_t iron = 0, aldinium = 0;
      if (c) c->get_initial_deposits(int((gx >> 3) & 7), int((gy >> 3) & 7), &iron, &aldinium);
      const bool ironMine = BHQEconomyMode::BuildPlaceKindOfType(b->TypeId()) == PLACE_IRON_MINE;
      if ((ironMine ? iron : aldinium) == 0) return "no deposit under the mine";
      if (water) return "a mine in water";
      break;
    }
    case PLACE_SHORE:
      if (water || !nearWater) return "not beside the water";
      break;
    case PLACE_IN_WATER:
      // In the water off its shore (the open water beside it is the rule's own test).
      if (land) return "on land";
      break;
    default:
      if (water) return "in water";
      break;
  }
  return "";
}

bool Overlap(const BuildingBase* a, const BuildingBase* b) {
  return a->area_x0 < b->area_x0 + b->area_w && b->area_x0 < a->area_x0 + a->area_w && a->area_y0 < b->area_y0 + b->area_h &&
         b->area_y0 < a->area_y0 + a->area_h;
}

// What the economy placed: not tubes, and not a military headquarters, which a Klaywor
// unfolds where it stands.
bool Placeable(const BuildingBase* b) {
  const int type = b->TypeId();
  return type != C::kTypeRailwayTube && type != C::kTypeTubeCentre && type != kTypeHQMilitary;
}

std::string Summary(int player, const std::set<uint32_t>& initial, int requested, const UnitTemplate* unit,
                    int unitsBefore) {
  const PlayerRecord& rec = *thePlayerTable().get(player);
  const EAIController& eai = *rec.economy;
  const EAIPlanner* planner = eai.planner.get();
  std::ostringstream s;
  s << "player " << player << "\n";
  s << "  planner phase: " << eai.GetPlannerPhase() << "\n";
  struct Count {
    int all = 0, placed = 0, finished = 0;
  };
  std::map<std::string, Count> byType;
  for (const BuildingBase* b : Buildings(player)) {
    if (!Placeable(b)) continue;
    Count& n = byType[b->tmpl->name];
    ++n.all;
    if (!initial.count(b->props.id)) {
      ++n.placed;
      if (b->state == Working) ++n.finished;
    }
  }
  s << "  buildings (all / placed by the AI / of those finished):\n";
  for (const auto& [name, n] : byType)
    s << "    " << name << ": " << n.all << " / " << n.placed << " / " << n.finished << "\n";
  for (const BuildingBase* b : Buildings(player))
    if (Placeable(b) && b->state != Working)
      s << "    unfinished " << b->tmpl->name << ": state " << b->state << ", " << int(b->GetBuildProgress() * 100)
        << "% built, creators " << b->working_creators << " at work and " << b->moving_creators << " on the way\n";
  if (const auto* hq = dynamic_cast<const BHQEconomyMode*>(eai.EconomyHQ()))
    s << "  creators: " << hq->free_creators.size() << " free, " << hq->working_creators.size() << " at work\n";
  if (planner) {
    s << "  orders: " << planner->buildingOrders << " buildings, " << planner->unitOrders << " units, "
      << planner->researchOrders << " research\n";
    s << "  failed placements:";
    for (const EAIPlanner::FailedPlacement* f = planner->failedPlacements; f; f = f->next) s << " " << f->tmpl->name;
    s << "\n";
  }
  s << "  stocks: iron " << int(rec.resources[RES_IRON]) << ", aldinium " << int(rec.resources[RES_ALDINIUM]) << ", steel "
    << int(rec.resources[RES_STEEL]) << ", high steel " << int(rec.resources[RES_SPECIAL_STEEL]) << ", energy "
    << int(rec.resources[RES_ENERGY]) << ", water " << int(rec.resources[RES_WATER]) << "\n";
  s << "  supply alarm: " << eai.supplyAlarm << ", pending orders: " << eai.PendingCount() << "\n";
  if (unit)
    s << "  units requested: " << requested << " " << unit->name << "; made: " << CountOf(player, unit) - unitsBefore
      << "\n";
  return s.str();
}

TEST(EconomyDuel, FifteenMinutesOfTwoComputerEconomies) {
  testsupport::TempProgramDir dir;
  ASSERT_TRUE(testsupport::MountDemoArchive()) << "run `make build` first";
  testsupport::DemoMissionOptions options;
  options.mission = "ai_duel";
  options.constants = {{"EAI_IsActive", 1}};
  const std::string out = testsupport::TestOutputDir("ai/economy");
  testsupport::DemoMission duel(options);
  ASSERT_TRUE(duel.started);
  PlayerTable& players = thePlayerTable();
  for (int p : {0, 1}) {
    ASSERT_NE(players.records[p].economy, nullptr);
    EXPECT_TRUE(players.records[p].economy->active) << p;
  }
  // What the mission file placed stands finished; what the planner ordered at the start is a site.
  std::set<uint32_t> initial[2];
  for (int p : {0, 1})
    for (const BuildingBase* b : Buildings(p))
      if (b->state == Working) initial[p].insert(b->props.id);
  // The light weapon factory of player 1 stands joined to its headquarters by the mission's tubes.
  const BuildingBase* factory = nullptr;
  for (const BuildingBase* b : Buildings(1))
    if (b->TypeId() == C::kTypeLightFactory) factory = b;
  ASSERT_NE(factory, nullptr);
  EXPECT_TRUE(factory->props.tube_connected);
  // The tactical AI's request, as its turn start would make it.
  ASSERT_FALSE(factory->tmpl->children.empty());
  const UnitTemplate* unit = factory->tmpl->children.front();
  const int unitsBefore = CountOf(1, unit);
  EXPECT_EQ(players.records[1].economy->AddUnitRequest(unit->type_id, 1), 0);

  auto pictures = [&](const char* when) {
    for (int p : {0, 1}) {
      testsupport::TopView view = testsupport::TopView::OfIsle(p, 3);
      view.DrawTerrain();
      view.DrawEntities();
      // The AI's buildings framed in white.
      for (const BuildingBase* b : Buildings(p))
        if (!initial[p].count(b->props.id) && Placeable(b) && b->area_w > 0)
          view.Frame(int(b->area_x0), int(b->area_y0), int(b->area_x0 + b->area_w - 1), int(b->area_y0 + b->area_h - 1),
                     0xFFFFFFFFu);
      EXPECT_TRUE(view.Write(out + "/" + (p == 0 ? "west_" : "east_") + when + ".png"));
    }
  };
  pictures("0min");
  int reachedPhase2 = -1;
  const float step = 0.25f;
  for (const auto& [minutes, name] : std::vector<std::pair<int, const char*>>{{5, "5min"}, {15, "15min"}}) {
    while (duel.time < minutes * 60.0f - step / 2) {
      ASSERT_TRUE(duel.Run(testsupport::RunLimits::Frames(40, step, true)));
      if (reachedPhase2 < 0 && players.records[0].economy->GetPlannerPhase() >= 2) reachedPhase2 = int(duel.time);
    }
    pictures(name);
  }

  std::string summary =
      "The economy duel: ai_duel for 15 minutes of game time with the economic AI on.\n\n";
  for (int p : {0, 1}) summary += Summary(p, initial[p], p == 1 ? 1 : 0, p == 1 ? unit : nullptr, p == 1 ? unitsBefore : 0);
  summary += "\nplayer 0's planner reached phase 2 at " + std::to_string(reachedPhase2) + " s\n";
  testsupport::TopView all = testsupport::TopView::OfIsle(-1, 2);
  all.DrawTerrain();
  all.DrawEntities();
  ASSERT_FALSE(duel.SaveRun("economy", all, summary).empty());

  // Every building the AI placed stands on its player's isle, on ground its rule accepts, and
  // no two buildings share a tile.
  int placed = 0;
  for (int p : {0, 1}) {
    const std::vector<BuildingBase*> mine = Buildings(p);
    for (const BuildingBase* b : mine) {
      if (initial[p].count(b->props.id) || !Placeable(b)) continue;
      ++placed;
      EXPECT_EQ(SiteFault(b, p), "") << "player " << p << ": " << b->tmpl->name << " at tile " << b->area_x0 << ","
                                     << b->area_y0;
    }
    for (int q : {0, 1})
      for (const BuildingBase* b : Buildings(q))
        for (const BuildingBase* a : mine) {
          if (a == b || !Placeable(a) || !Placeable(b)) continue;
          if (initial[p].count(a->props.id) && initial[q].count(b->props.id)) continue;
          EXPECT_FALSE(Overlap(a, b)) << a->tmpl->name << " and " << b->tmpl->name;
        }
  }
  EXPECT_GT(placed, 0);
  EXPECT_GE(reachedPhase2, 0) << summary;
  // Units were queued in the factory. Whether the one asked for here is made within the 15 minutes
  // is left open: from phase 2 the tactical AI's own requests compete with it for the stocks.
  EXPECT_GT(players.records[1].economy->planner->unitOrders, 0) << summary;
}

std::string ReadHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(EconomyDuel, ASavedDuelLoadsItsAIFilesAndSavesThemAgain) {
  testsupport::TempProgramDir dir;
  ASSERT_TRUE(testsupport::MountDemoArchive()) << "run `make build` first";
  for (const char* d : {"save", "save\\work"}) ASSERT_TRUE(pfs::MakeDir(d));
  testsupport::DemoMissionOptions options;
  options.mission = "ai_duel";
  options.constants = {{"EAI_IsActive", 1}};
  testsupport::DemoMission duel(options);
  ASSERT_TRUE(duel.started);
  while (duel.time < 300.0f) ASSERT_TRUE(duel.Run(testsupport::RunLimits::Frames(40, 0.25f, true)));
  ASSERT_EQ(SaveGame("save\\save0001", false, false), 0);
  const std::string first = dir.path() + "/save/save0001/", second = dir.path() + "/save/save0002/";
  for (int p : {0, 1})
    for (const char* f : {"eaipaths%d", "eaipthpl%d", "eaiitm%d"}) {
      char name[16];
      std::snprintf(name, sizeof name, f, p);
      EXPECT_TRUE(std::filesystem::exists(first + name)) << name;
    }
  // The load with the planners held: a restarted planner would order at once, and its new sites
  // and routes would rightly differ from the first save.
  EAI_IsActive = 0;
  ASSERT_EQ(LoadGame("save\\save0001"), 0);
  testsupport::RunFrames(1, &duel.time, 0.0f);
  ASSERT_EQ(theGameState, GS_InGame);
  // The load read the saved files from the work copy.
  EXPECT_EQ(ReadHostFile(dir.path() + "/save/work/eaipaths1"), ReadHostFile(first + "eaipaths1"));
  const ItemsNet& tree = *thePlayerTable().records[0].economy->GetItemsNet();
  int done = 0;
  for (int i = 0; i < tree.NodeCount(); ++i) done += tree.GetNode(i).done;
  EXPECT_GT(done, 0);
  ASSERT_EQ(SaveGame("save\\save0002", false, false), 0);
  for (int p : {0, 1})
    for (const char* f : {"eaipaths%d", "eaipthpl%d", "eaiitm%d"}) {
      char name[16];
      std::snprintf(name, sizeof name, f, p);
      EXPECT_TRUE(ReadHostFile(first + name) == ReadHostFile(second + name)) << name;
    }
}

}  // namespace
