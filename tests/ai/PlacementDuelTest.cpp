// The placement search on the AI duel, headless: player 1's sites for each placement rule around
// its headquarters, a tube route from the factory's site to the headquarters, and a relay chain to
// a far point across the ridge. The picture of the east isle with the tile classes and what was
// found goes to build/test-output/ai/placement/placement.png, the list to placement.txt.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ai/EAIController.h"
#include "ai/EAIPlanner.h"
#include "ai/PlacementClassCache.h"
#include "ai/TubePathSearch2.h"
#include "buildings/BHQEconomyMode.h"
#include "buildings/BuildingBase.h"
#include "core/EntityLookups.h"
#include "core/PlacementMap.h"
#include "core/PlayerTable.h"
#include "objects/Entity.h"
#include "scenario/UnitTemplate.h"
#include "support/DemoDevice.h"
#include "support/DemoMission.h"
#include "support/TestSupport.h"
#include "support/TopView.h"
#include "terrain/Grid.h"
#include "terrain/GridCluster.h"

namespace {

using testsupport::TopView;

constexpr uint32_t kSite = 0xfff0e040, kRoute = 0xffffffff, kPost = 0xffff8000, kIron = 0xffb05020,
                   kAldinium = 0xffa040c0, kNearWater = 0xff60e0e0, kBlockedLand = 0xff404040;

int WorldTile(int w) { return (w + 65536) >> 4; }

// The lines logged since `from`, each once with its count.
std::string LinesSince(const std::string& log, size_t from) {
  std::map<std::string, int> counts;
  std::vector<std::string> order;
  std::istringstream in(log.substr(from));
  for (std::string line; std::getline(in, line);) {
    if (line.empty()) continue;
    if (counts[line]++ == 0) order.push_back(line);
  }
  std::string out;
  for (const std::string& l : order) out += testsupport::Format("    %5d x %s\n", counts[l], l.c_str());
  return out;
}

// Whether the building's site passes the buildings' own placement test, the building itself set
// aside.
bool StandsOnValidGround(Entity* e) {
  auto* b = dynamic_cast<BuildingBase*>(e);
  if (!b || !e->tmpl) return false;
  const int rule = BHQEconomyMode::BuildPlaceKindOfType(e->TypeId());
  std::vector<uint8_t> map(size_t(b->area_w) * b->area_h, 0);
  uint32_t reasons = 0;
  theGrid->remove_object(e);
  const int rc = BuildPlacementMap(map.data(), e->props.owner, int(b->area_x0) * 2, int(b->area_y0) * 2, int(b->area_w),
                                   int(b->area_h), rule, e->props.direction & 6, false, 0, &reasons);
  theGrid->add_object(e);
  for (uint8_t m : map)
    if (!m) return false;
  return rc != 0 && !map.empty();
}

TEST(PlacementDuel, SitesForEachRuleARouteAndARelayChainOnTheEastIsle) {
  testsupport::TempProgramDir dir;
  ASSERT_TRUE(testsupport::MountDemoArchive()) << "run `make build` first";
  std::string log;
  testsupport::DemoMissionOptions options;
  options.mission = "ai_duel";
  testsupport::DemoMission duel(options, &log);
  ASSERT_TRUE(duel.started);
  ASSERT_TRUE(duel.Run(testsupport::RunLimits::Frames(5)));

  PlayerRecord* rec = thePlayerTable().get(1);
  ASSERT_NE(rec, nullptr);
  EAIController* eai = rec->economy;
  ASSERT_NE(eai, nullptr);
  Entity* hq = FindEconomyHQ(1);
  ASSERT_NE(hq, nullptr);
  std::string summary = "The AI duel, player 1 (the east isle): sites around the economy headquarters.\n\n";

  // The buildings of the file stand where the buildings' own test lets them, the harbour on the
  // strait too, and so does player 0's harbour across it; the tube centres of the mission's tubes
  // follow the tubes.
  for (Entity* e = rec->first_entity; e; e = e->next)
    if (e->tmpl && e->tmpl->kind == TEMPLATE_BUILDING && e->TypeId() != EAIController::kTypeTubeCentre &&
        e->TypeId() != EAIController::kTypeRailwayTube) {
      EXPECT_TRUE(StandsOnValidGround(e)) << e->tmpl->name;
      summary += testsupport::Format("standing: %s at tile (%d, %d)\n", e->tmpl->name.c_str(), WorldTile(e->props.x),
                                     WorldTile(e->props.y));
    }
  const Entity* westHarbour = nullptr;
  for (Entity* e = thePlayerTable().get(0)->first_entity; e; e = e->next)
    if (e->tmpl && e->tmpl->name == "harbor") westHarbour = e;
  ASSERT_NE(westHarbour, nullptr);
  EXPECT_TRUE(StandsOnValidGround(const_cast<Entity*>(westHarbour)));
  summary += "\n";

  struct Site {
    const char* label;
    const char* name;
    bool found = false;
    int x = 0, y = 0, w = 0, d = 0, orientation = -1, rule = 0;
  } sites[] = {{"iron mine", "ironoremine"},
               {"aldinium mine", "aldiniummine"},
               {"pumping station", "pumpingstation"},
               {"harbour", "harbor"},
               {"factory", "lightweaponfactory"}};
  for (Site& s : sites) {
    const UnitTemplate* t = GetUnitTemplate(s.name, false);
    ASSERT_NE(t, nullptr) << s.name;
    s.rule = BHQEconomyMode::BuildPlaceKindOfType(t->type_id);
    const bool needsTube = (t->flags & kTemplateFlagTubeNet) != 0;
    int x = hq->props.x, y = hq->props.y;
    const size_t from = log.size();
    s.found = eai->FindNearestPlace(x, y, t->footprint.length, t->footprint.width, s.rule, s.orientation, needsTube);
    EXPECT_TRUE(s.found) << s.label;
    const int fw = (t->footprint.length + 15) / 16, fd = (t->footprint.width + 15) / 16;
    s.x = WorldTile(x), s.y = WorldTile(y);
    s.w = (s.orientation & 2) ? fd : fw, s.d = (s.orientation & 2) ? fw : fd;
    summary += testsupport::Format("%s (%s, rule %d%s): ", s.label, s.name, s.rule, needsTube ? ", needs a tube" : "");
    summary += s.found ? testsupport::Format("site at tile (%d, %d), %d x %d tiles, orientation %d\n", s.x, s.y, s.w,
                                             s.d, s.orientation)
                       : std::string("none\n");
    summary += LinesSince(log, from);
  }

  // Each site is what its rule asks for on the terrain itself.
  for (const Site& s : sites) {
    if (!s.found) continue;
    for (int ty = s.y; ty < s.y + s.d; ++ty)
      for (int tx = s.x; tx < s.x + s.w; ++tx) {
        const uint8_t c = ClassifyPlacementTile(tx, ty, 1, false);
        const uint8_t wanted = s.rule == 2 ? kPlaceIron : s.rule == 3 ? kPlaceAldinium : s.rule == 5 ? kPlaceWater : 0;
        if (wanted) {
          EXPECT_TRUE(c & wanted) << s.label << " " << tx << "," << ty;
        } else {
          EXPECT_EQ(c & 0x87, 0) << s.label << " " << tx << "," << ty;
        }
      }
  }

  // The full placement test agrees with the site search: the buildings' own verdict, and the
  // stepped searcher's tube check.
  for (const Site& s : sites) {
    if (!s.found) continue;
    const UnitTemplate* t = GetUnitTemplate(s.name, false);
    const size_t from = log.size();
    EXPECT_TRUE(eai->CheckPlace(s.x * 16 - 65536, s.y * 16 - 65536, t->footprint.length, t->footprint.width, s.rule,
                                s.orientation, 0, true))
        << s.label;
    summary += testsupport::Format("checked: %s\n", s.label) + LinesSince(log, from);
  }

  // The plan holds the mines that stand: their own sites are taken, so the search among the
  // planned sites goes on around the first of them.
  {
    const UnitTemplate* mine = GetUnitTemplate("ironoremine", false);
    int x = hq->props.x, y = hq->props.y, orientation = -1;
    const size_t from = log.size();
    EXPECT_TRUE(eai->FindNearestPlaceInPlan(x, y, mine->footprint.length, mine->footprint.width, 2, orientation, mine));
    EXPECT_NE(log.find(" FindNearestPlace (in plan) \n", from), std::string::npos);
    EXPECT_NE(log.find(" FindNearestPlace CACHED\n", from), std::string::npos);
    summary += testsupport::Format("\niron mine among the planned sites: tile (%d, %d), orientation %d\n", WorldTile(x),
                                   WorldTile(y), orientation);
  }

  // The tube route from the factory's site to the headquarters.
  const Site& factory = sites[4];
  int hx, hy;
  EntityTile(hq, &hx, &hy);
  TubeRect hqArea;
  BuildingAreaRect(hq, &hqArea.x0, &hqArea.x1, &hqArea.y0, &hqArea.y1);
  TubePathSearch2 router;
  std::unique_ptr<TubePath> route(router.Search(factory.x, factory.y, hx, hy,
                                                TubeRect{factory.x, factory.x + factory.w - 1, factory.y, factory.y + factory.d - 1},
                                                hqArea));
  router.Release();
  ASSERT_NE(route, nullptr);
  summary += "\ntube route from the factory's site to the headquarters, corners from the headquarters back:";
  for (int i = 0; i < route->length; ++i) summary += testsupport::Format(" (%d, %d)", route->x[size_t(i)], route->y[size_t(i)]);
  summary += "\n";

  // A relay chain from the headquarters across the ridge to the north-east.
  const int farX = 2736, farY = 192;
  size_t from = log.size();
  ASSERT_TRUE(eai->ConnectTwoPlaces(hq->props.x, hq->props.y, farX, farY));
  std::vector<std::pair<int, int>> posts;
  for (size_t at = log.find("relay post ordered at tile", from); at != std::string::npos;
       at = log.find("relay post ordered at tile", at + 1)) {
    int x, y;
    if (std::sscanf(log.c_str() + at, "relay post ordered at tile %d %d", &x, &y) == 2) posts.emplace_back(x, y);
  }
  EXPECT_GE(posts.size(), 2u);
  summary += testsupport::Format("\nrelay chain from the headquarters to tile (%d, %d):", WorldTile(farX), WorldTile(farY));
  for (const auto& [x, y] : posts) summary += testsupport::Format(" post (%d, %d)", x, y);
  summary += "\n" + LinesSince(log, from);

  // The picture: the east isle's clusters, the classes of its tiles for player 1, the buildings,
  // the sites, the route and the chain.
  TopView view = TopView::OfIsle(1, 6);
  ASSERT_GT(view.width(), 0);
  view.DrawTerrain();
  PlacementClassCache& cache = thePlacementClassCache();
  cache.planningPlayer = 1;
  cache.countMoving = false;
  cache.Clear(hx, hy);
  for (int y = view.top(); y < view.top() + view.height(); ++y)
    for (int x = view.left(); x < view.left() + view.width(); ++x) {
      const uint8_t c = cache.Class(x, y);
      if (c == kPlaceBlocked) view.MarkTile(x, y, kBlockedLand, 1);
      if (c & kPlaceIron) view.MarkTile(x, y, kIron, 1);
      if (c & kPlaceAldinium) view.MarkTile(x, y, kAldinium, 1);
      if ((c & kPlaceNearWater) && !(c & kPlaceWater)) view.MarkTile(x, y, kNearWater, 2);
    }
  view.DrawEntities();
  for (const Site& s : sites) {
    if (!s.found) continue;
    for (int ty = s.y; ty < s.y + s.d; ++ty)
      for (int tx = s.x; tx < s.x + s.w; ++tx) view.MarkTile(tx, ty, kSite, 1);
    // The front row (toward -y when turned 0) carries the orientation.
    const int o = s.orientation & 6;
    const int fx = o == 2 ? s.x + s.w - 1 : o == 6 ? s.x : s.x + s.w / 2;
    const int fy = o == 0 ? s.y : o == 4 ? s.y + s.d - 1 : s.y + s.d / 2;
    view.MarkTile(fx, fy, 0xff000000, 2);
  }
  for (int i = 0; i + 1 < route->length; ++i)
    view.Segment(route->x[size_t(i)], route->y[size_t(i)], route->x[size_t(i + 1)], route->y[size_t(i + 1)], kRoute, 2);
  for (const auto& [x, y] : posts) view.MarkTile(x, y, kPost, 1);
  ASSERT_FALSE(duel.SaveRun("placement", view, summary).empty());

  // A few known pixels: a site's corner, a tile inside the route, a post.
  if (sites[0].found) {
    EXPECT_EQ(view.At(sites[0].x, sites[0].y), kSite);
  }
  ASSERT_GE(route->length, 2);
  // The tile after the headquarters' end along the first stretch.
  const int sx = (route->x[1] > route->x[0]) - (route->x[1] < route->x[0]);
  const int sy = (route->y[1] > route->y[0]) - (route->y[1] < route->y[0]);
  EXPECT_EQ(view.At(route->x[0] + sx, route->y[0] + sy), kRoute);
  if (!posts.empty()) {
    EXPECT_EQ(view.At(posts[0].first, posts[0].second), kPost);
  }
}

// A building ordered outside a planner step (a relay chain's post, the supply watch's orders)
// restarts the plan when it is created. The step of that restart must see it: its site taken and
// its creators asked for, so that the next building goes elsewhere and neither site clears the
// other. The post here stands on the planned site of the steel works that the step orders first.
TEST(PlacementDuel, TheStepABuildingsCreationStartsSeesItsSiteAndCreators) {
  testsupport::TempProgramDir dir;
  ASSERT_TRUE(testsupport::MountDemoArchive()) << "run `make build` first";
  testsupport::DemoMissionOptions options;
  options.mission = "ai_duel";
  testsupport::DemoMission duel(options);
  ASSERT_TRUE(duel.started);
  ASSERT_TRUE(duel.Run(testsupport::RunLimits::Frames(5)));

  // The planner wakes with every creator of the headquarters free.
  constexpr int kPlayer = 0;
  EAIController* eai = thePlayerTable().get(kPlayer)->economy;
  ASSERT_NE(eai, nullptr);
  ASSERT_NE(eai->planner, nullptr);
  eai->active = true;
  auto* hq = dynamic_cast<BHQEconomyMode*>(FindEconomyHQ(kPlayer));
  ASSERT_NE(hq, nullptr);
  const int free = static_cast<int>(hq->free_creators.size()) - hq->CountRequestedCreators(-1);
  ASSERT_GE(free, 2);

  const UnitTemplate* works = GetUnitTemplate("steelworks", false);
  ASSERT_NE(works, nullptr);
  int x = hq->props.x, y = hq->props.y, orientation = 0;
  ASSERT_TRUE(eai->FindNearestPlaceInPlan(x, y, works->footprint.length, works->footprint.width,
                                          BHQEconomyMode::BuildPlaceKindOfType(works->type_id), orientation, works));
  int w = works->footprint.length, d = works->footprint.width;
  if (orientation & 2) std::swap(w, d);

  std::vector<EntityCreateParams> created;
  theGameServer().recordCreations = &created;
  eai->planner->CreateBuildingAt(WorldTile(x + w / 2), WorldTile(y + d / 2),
                                 eai->planner->keyItems[EAIPlanner::kKeyRelayPost], true, 1);
  theGameServer().recordCreations = nullptr;
  ASSERT_FALSE(created.empty());
  std::vector<std::string> names;
  int sent = 0;
  for (const EntityCreateParams& c : created)
    if (c.class_name != "TubeCenter") names.push_back(c.class_name), sent += c.creator_argument;
  ASSERT_GE(names.size(), 2u) << "the restart placed nothing";
  EXPECT_NE(std::find(names.begin(), names.end(), "steelworks"), names.end());
  // The step spent only the creators that the post left free.
  EXPECT_LE(sent, free);

  std::vector<BuildingBase*> sites;
  BuildingBase* post = nullptr;
  for (Entity* e = thePlayerTable().get(kPlayer)->first_entity; e; e = e->next) {
    auto* b = dynamic_cast<BuildingBase*>(e);
    if (!b || b->area_w == 0 || e->TypeId() == EAIController::kTypeTubeCentre ||
        e->TypeId() == EAIController::kTypeRailwayTube)
      continue;
    sites.push_back(b);
    if (e->tmpl->name == created[0].class_name && e->props.x == created[0].x && e->props.y == created[0].y) post = b;
  }
  ASSERT_NE(post, nullptr);
  EXPECT_EQ(hq->CountRequestedCreators(static_cast<int>(post->props.id)), 1);
  for (size_t i = 0; i < sites.size(); ++i)
    for (size_t j = i + 1; j < sites.size(); ++j) {
      const BuildingBase *a = sites[i], *b = sites[j];
      const bool apart = a->area_x0 + a->area_w <= b->area_x0 || b->area_x0 + b->area_w <= a->area_x0 ||
                         a->area_y0 + a->area_h <= b->area_y0 || b->area_y0 + b->area_h <= a->area_y0;
      EXPECT_TRUE(apart) << a->tmpl->name << " at tile (" << a->area_x0 << ", " << a->area_y0 << ") and "
                         << b->tmpl->name << " at tile (" << b->area_x0 << ", " << b->area_y0 << ")";
    }
}

}  // namespace
