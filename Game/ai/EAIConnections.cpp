// The controller's connection operations: tube routes to the headquarters' net, the tube checks
// of the placement search, and relay chains towards the energy net.
#include <cstdint>

#include "ai/EAIController.h"
#include "ai/TubePathSearch.h"
#include "ai/TubePathSearch2.h"
#include "buildings/BuildingBase.h"
#include "buildings/EnergyNet.h"
#include "core/EntityLookups.h"
#include "core/PlayerTable.h"
#include "net/GameServer.h"
#include "objects/Entity.h"
#include "scenario/UnitTemplate.h"
#include "services/CLogManager.h"
#include "services/GameConstants.h"

namespace {

constexpr int kTypeEnergyRelayPost = 66;
constexpr int kTypeRailwayTube = 67;
constexpr int kTypeTubeCentre = 72;

TubeRect AreaOf(const Entity* e) {
  TubeRect r;
  BuildingAreaRect(e, &r.x0, &r.x1, &r.y0, &r.y1);
  return r;
}

// Where a route from tile (x, y) should end: the nearest connection of the net (among the planned
// ones first when asked) with the building it belongs to, else the economy headquarters. The goal
// is in grid units (tile x 2).
struct RouteGoal {
  int gx = 0, gy = 0;
  TubeRect rect;
};

bool FindRouteGoal(int player, TubesNet* net, int x, int y, bool plannedFirst, RouteGoal* out) {
  int gx = 0, gy = 0;
  Entity* found = nullptr;
  bool conn = plannedFirst && (net->FindNearestConn(x, y, &gx, &gy, &found, net->plan_groups) & 0xFF) != 0;
  if (!conn) conn = (net->FindNearestConn(x, y, &gx, &gy, &found, nullptr) & 0xFF) != 0;
  if (conn) {
    const int tx = gx / 2, ty = gy / 2;
    if (!found) {
      // The building whose area holds the cell.
      const PlayerRecord* rec = thePlayerTable().get(player);
      for (Entity* e = rec ? rec->first_entity : nullptr; e && !found; e = e->next) {
        if (!e->tmpl || e->tmpl->kind != TEMPLATE_BUILDING || !(e->tmpl->flags & kTemplateFlagTubeNet) ||
            e->TypeId() == kTypeRailwayTube)
          continue;
        if (AreaOf(e).Contains(tx, ty)) found = e;
      }
    }
    out->gx = gx, out->gy = gy;
    out->rect = found && found->TypeId() != kTypeRailwayTube && found->TypeId() != kTypeTubeCentre ? AreaOf(found)
                                                                                                  : TubeRect::Tile(tx, ty);
    return true;
  }
  Entity* hq = FindEconomyHQ(player);
  if (!hq) {
    LogEai("           DID NOT find HQ economy\n");
    return false;
  }
  int tx, ty;
  EntityTile(hq, &tx, &ty);
  out->gx = 2 * tx, out->gy = 2 * ty;
  out->rect = AreaOf(hq);
  return true;
}

int64_t FlatDistSq(const Entity* a, const Entity* b) {
  const int64_t dx = int64_t{a->props.x} - b->props.x, dy = int64_t{a->props.y} - b->props.y;
  return dx * dx + dy * dy;
}

}  // namespace

TubePath* EAIController::RouteTubeToHQ(Entity* building) {
  if (!building || !tubesNet) return nullptr;
  CheckHQConnections();
  int sx, sy;
  EntityTile(building, &sx, &sy);
  RouteGoal goal;
  if (!FindRouteGoal(PlayerIndex(), tubesNet.get(), sx, sy, false, &goal)) return nullptr;
  TubePathSearch2 search;
  TubePath* path = search.Search(sx, sy, goal.gx / 2, goal.gy / 2, AreaOf(building), goal.rect);
  search.Release();
  return path;
}

void EAIController::TakeRoutedPath(TubePath* path) {
  routedPath.reset(path);
  if (path && tubesNet) tubesNet->BTakePath(path);
}

bool EAIController::CanRouteTubeFromArea(int x, int y, const TubeRect& rect) {
  if (!tubesNet) return false;
  CheckHQConnections();
  RouteGoal goal;
  if (!FindRouteGoal(PlayerIndex(), tubesNet.get(), x, y, true, &goal)) return false;
  TubePathSearch2 search;
  TubePath* path = search.Search(x, y, goal.gx / 2, goal.gy / 2, rect, goal.rect);
  search.Release();
  const bool found = path != nullptr;
  delete path;
  return found;
}

bool EAIController::CanRouteTubeFrom(int x, int y, const TubeRect& rect, const TubeRect& waterRect) {
  if (!tubesNet) return false;
  RouteGoal goal;
  if (!FindRouteGoal(PlayerIndex(), tubesNet.get(), x, y, true, &goal)) return false;
  TubePathSearch search;
  search.rects[TubePathSearch::kStartArea] = rect;
  search.rects[TubePathSearch::kStartWater] = waterRect;
  search.rects[TubePathSearch::kGoalArea] = goal.rect;
  search.Start(2 * x, 2 * y, goal.gx, goal.gy);
  GameServer& server = theGameServer();
  for (long steps = 0; search.state != TubePathSearch::kFound && search.state != TubePathSearch::kFailed;) {
    search.Step();
    if (++steps > kMaxRouteSteps) {
      LogEai("           !!! too much iterations - pathfinding interrupted\n");
      return false;
    }
    // A long search keeps the session alive; what the poll brings in must wait for the pump.
    if (server.NetworkGameActive && (steps == 1 || steps % kPollSteps == 0)) {
      TubeSearchWindows::PollScope polling;
      server.PollTransport();
    }
  }
  return search.state == TubePathSearch::kFound;
}

void EAIController::LinkToEnergyNet(Entity* building) {
  if (!building || !energyNet) return;
  Entity* best = energyNet->FindNearestBuilding(building);
  if (!best) return;
  const int64_t rail = EAI_EnergyNet_MaxRailLength;
  const int64_t limit = 3 * rail * rail / 4;
  int64_t bestSq = FlatDistSq(building, best);
  if (bestSq <= limit) return;
  // An unfinished relay post on the way will carry the energy once it stands.
  const PlayerRecord* rec = player;
  for (Entity* e = rec ? rec->first_entity : nullptr; e; e = e->next) {
    const auto* post = dynamic_cast<const BuildingBase*>(e);
    if (!post || e == building || e->TypeId() != kTypeEnergyRelayPost || post->state == BuildingState::Working) continue;
    const int64_t d = FlatDistSq(building, e);
    if (d >= bestSq) continue;
    best = e, bestSq = d;
    if (d <= limit) return;
  }
  ConnectTwoPlaces(building->props.x, building->props.y, best->props.x, best->props.y);
}
