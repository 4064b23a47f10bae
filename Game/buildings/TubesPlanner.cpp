// Planned routes over the plan groups, the laying of the planner's tree, and the net operations
// that work on single nodes and tiles.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "ai/TubePathSearchers.h"
#include "buildings/TubesLogic.h"
#include "buildings/TubesNet.h"
#include "objects/Entity.h"
#include "scenario/UnitTemplate.h"
#include "services/CLogManager.h"

namespace {

// Routes end at a headquarters. The other two types are tubes themselves: RectOf reduces them to
// one tile and TakePathLogic does not add them as buildings.
constexpr int kTypeHQEconomy = 62;
constexpr int kTypeRailwayTube = 67;
constexpr int kTypeTubeCentre = 72;

int Sign(int v) { return v > 0 ? 1 : v < 0 ? -1 : 0; }

bool IsHQ(const Entity* e) { return e && e->TypeId() == kTypeHQEconomy; }

// A node the route search may end at: on a tube that reaches the headquarters, or the
// headquarters itself.
bool RouteEnd(const TubeNode* n) { return (n->tube && n->tube->props.tube_connected) || IsHQ(n->building); }

// A straight link costs its number of points, a diagonal one 1.4 times its longer side, cut to a
// whole number: from (0, 0) to (3, 3) that is 4.2, so 4. The result is at least 1, even for a link
// without points or with a missing end, so no step along a route is free.
int PlanLinkLength(const TubeLink* l) {
  if (!l->a || !l->b) return 1;
  const int dx = std::abs(l->b->x - l->a->x), dy = std::abs(l->b->y - l->a->y);
  int length;
  if (dx == 0 || dy == 0)
    length = l->PointCount();
  else
    length = static_cast<int>(std::max(dx, dy) * 1.4);
  return std::max(1, length);
}

// Serves as the limit when a route is followed back: a chain with more steps than there are nodes
// must run in a circle.
int CountNodes(const TubeGroup* groups) {
  int n = 0;
  for (const TubeGroup* g = groups; g; g = g->next)
    for (const TubeNode* p = g->nodes; p; p = p->next) ++n;
  return n;
}

// The area of the building, or the tile alone: a route ends on a tube centre or railway tube
// itself, since their areas reach into the neighbours' (a route that ends in the area of the
// building it starts from lays nothing).
void RectOf(const Entity* e, int x, int y, int out[4]) {
  // The order is left, top, right, bottom, while BuildingAreaRect hands out left, right, top,
  // bottom; hence the crossed indices in the call below.
  out[0] = out[2] = x;
  out[1] = out[3] = y;
  if (e && e->TypeId() != kTypeRailwayTube && e->TypeId() != kTypeTubeCentre)
    BuildingAreaRect(e, &out[0], &out[2], &out[1], &out[3]);
}

}  // namespace

// ---- Plan routes ----

void TubesNet::ResetPlanRoutes() {
  // A cost of -1 means unreached. Lengths are computed afresh because a split changes the points
  // of a link.
  for (TubeGroup* g = plan_groups; g; g = g->next) {
    for (TubeNode* n = g->nodes; n; n = n->next) {
      n->route_prev = n->tie_next = nullptr;
      n->final = 0;
      n->route_cost = -1;
    }
    for (TubeLink* l = g->links; l; l = l->next) l->route_length = PlanLinkLength(l);
  }
}

// Spreads costs from the tile over the plan links until they meet nodes where RouteEnd holds,
// takes the end with the lowest cost and lays the part of its route that has no tubes yet. False
// when the tile is not on a plan or no end was reached; a split made for the origin stays in the
// plan even then.
bool TubesNet::PlanConnect(int x, int y, PlayerRecord* owner) {
  if (!plan_groups) return false;
  TubeNode* origin = nullptr;
  // An existing node in any plan group is preferred. Only when there is none is a link split at
  // the tile.
  for (TubeGroup* g = plan_groups; g && !origin; g = g->next) origin = g->FindNode(x, y);
  for (TubeGroup* g = plan_groups; g && !origin; g = g->next)
    for (TubeLink* l = g->links; l && !origin; l = l->next)
      if (l->PointCount() > 0) {
        bool has = false;
        for (const TubePoint* p = l->points; p && !has; p = p->next) has = p->x == x && p->y == y;
        if (has) origin = SplitLink(g, l, x, y);
      }
  if (!origin) return false;

  ResetPlanRoutes();
  origin->route_cost = 0;
  // Each round makes at least one node final, so the search ends after as many rounds as nodes.
  for (;;) {
    // Collects the open nodes that share the lowest cost. A lower cost starts the chain anew; with
    // costs 7, 5, 5 the 7 is dropped and both fives become final in the same round.
    TubeNode* ties = nullptr;
    int lowest = -1;
    for (TubeGroup* g = plan_groups; g; g = g->next)
      for (TubeNode* n = g->nodes; n; n = n->next) {
        if (n->final || n->route_cost < 0) continue;
        if (lowest < 0 || n->route_cost < lowest) {
          lowest = n->route_cost;
          n->tie_next = nullptr;
          ties = n;
        } else if (n->route_cost == lowest) {
          n->tie_next = ties;
          ties = n;
        }
      }
    if (!ties) break;
    for (TubeNode* n = ties; n; n = n->tie_next) n->final = 1;
    for (TubeGroup* g = plan_groups; g; g = g->next)
      for (TubeLink* l = g->links; l; l = l->next) {
        // Only a link with exactly one final end can carry the search further.
        if (!l->a || !l->b || l->a->final == l->b->final) continue;
        TubeNode* f = l->a->final ? l->a : l->b;
        TubeNode* o = l->a->final ? l->b : l->a;
        // Costs do not spread past an end, so a route stops at the first connected tube or
        // headquarters it meets.
        if (RouteEnd(f)) continue;
        if (o->route_cost == -1 || o->route_cost > f->route_cost) {
          o->route_prev = f;
          o->route_cost = f->route_cost + l->route_length;
        }
      }
  }

  TubeNode* target = nullptr;
  // On equal costs the first node in list order stays the target.
  for (TubeGroup* g = plan_groups; g; g = g->next)
    for (TubeNode* n = g->nodes; n; n = n->next)
      if (n->route_cost >= 0 && RouteEnd(n) && (!target || n->route_cost < target->route_cost)) target = n;
  if (!target) return false;

  // Back from the target over the stretch that tubes already cover.
  const TubeGroup* built = main_groups;
  const int limit = CountNodes(plan_groups);
  TubeNode* start = nullptr;
  TubeNode* before = nullptr;
  int steps = 0;
  // Starts at the target and follows route_prev towards the origin. Laying begins at the last node
  // that still has a tube, so that the new stretch joins it: with target and M built and K not, it
  // begins at M. If the target itself has no tube, it begins there.
  for (TubeNode* n = target; n; before = n, n = n->route_prev) {
    if (++steps > limit) return false;
    if (!built || !built->HasPointAt(n->x, n->y)) {
      start = before ? before : n;
      break;
    }
    // Cost 0 marks the origin. Reaching it here means every node of the route is built, and
    // TakePathFromPlans then lays nothing.
    if (n->route_cost == 0) {
      start = n;
      break;
    }
  }
  if (!start) return false;
  TakePathFromPlans(start);
  CreateRealTubes(owner, 1);
  return true;
}

// Lays the route from the node back to the origin along route_prev, so it needs the costs and
// links left by a finished search. The whole chain is checked before the first segment, which
// means a broken one lays nothing at all.
void TubesNet::TakePathFromPlans(TubeNode* node) {
  LogEai(" TakePathFromPlans (Tubes Net)\n");
  if (!node || node->route_cost == 0) return;
  // The chain must reach the origin without an unreached node or a circle.
  const int limit = CountNodes(plan_groups);
  int steps = 0;
  const TubeNode* n = node;
  for (; n && n->route_cost != 0; n = n->route_prev)
    if (n->route_cost < 0 || ++steps > limit) return;
  if (!n) return;
  // One segment per run in one direction.
  for (TubeNode* from = node; from->route_cost != 0;) {
    TubeNode* to = from->route_prev;
    const int sx = Sign(to->x - from->x), sy = Sign(to->y - from->y);
    // Runs on while the signs of both steps stay the same. Nodes (8, 2), (5, 2), (2, 2), (2, 6)
    // give two segments: (8, 2) to (2, 2), then (2, 2) to (2, 6).
    while (to->route_cost != 0 && to->route_prev && Sign(to->route_prev->x - to->x) == sx &&
           Sign(to->route_prev->y - to->y) == sy)
      to = to->route_prev;
    LaySegment(from->x, from->y, to->x, to->y, nullptr, nullptr);
    from = to;
  }
}

// A tile on a plan is left to PlanConnect alone. Otherwise the nearest connection of the plans is
// joined to the net first, and then a searched path is laid between the building and that
// connection.
bool TubesNet::PlanRoute(Entity* building, int x, int y, PlayerRecord* owner) {
  for (TubeGroup* g = plan_groups; g; g = g->next)
    if (g->FindNode(x, y) || g->HasPointAt(x, y)) return PlanConnect(x, y, owner);
  int gx = 0, gy = 0;
  Entity* found = nullptr;
  // Without plan groups the last argument is null, which makes the call look through the main
  // groups instead. Only the low byte tells whether something was found.
  if ((FindNearestConn(x, y, &gx, &gy, &found, plan_groups) & 0xFF) == 0) return false;
  const int tx = gx / 2, ty = gy / 2;
  // The result is not looked at: the path from the building is searched and laid even if the plan
  // could not be connected.
  PlanConnect(tx, ty, owner);
  int from[4], to[4];
  RectOf(building, x, y, from);
  RectOf(found, tx, ty, to);
  TubePathSearchers& search = theTubePathSearchers();
  TubePath* path = search.Search2(x, y, tx, ty, from, to);
  if (!path) return false;
  BTakePath(path);
  // The path belongs to the searchers and goes back to them, after its points have been used.
  search.Release(path);
  CreateRealTubes(owner, 1);
  return true;
}

// Works on the costs that are already in the nodes and does not reset them; an unreached starting
// node changes nothing.
void TubesNet::RelaxPlanCosts(TubeNode* from) {
  if (!from || from->route_cost < 0) return;
  // A worklist instead of recursion; costs only fall, so it ends.
  std::vector<TubeNode*> work{from};
  while (!work.empty()) {
    TubeNode* f = work.back();
    work.pop_back();
    if (RouteEnd(f)) continue;
    for (TubeGroup* g = plan_groups; g; g = g->next)
      for (TubeLink* l = g->links; l; l = l->next) {
        if (l->a != f && l->b != f) continue;
        TubeNode* o = l->a == f ? l->b : l->a;
        if (!o || o == f) continue;
        // With a cost of 4 here and a length of 3, a neighbour at 9 drops to 7 and is queued to
        // pass that on, while one at 6 stays. The minimum of 1 means that going round a circle
        // cannot lower a cost.
        const int cost = f->route_cost + std::max(1, l->route_length);
        if (o->route_cost == -1 || o->route_cost > cost) {
          o->route_cost = cost;
          o->route_prev = f;
          work.push_back(o);
        }
      }
  }
}

void TubesNet::LayPlans() {
  // Each plan link is laid as one segment between its end nodes; its own points are not used.
  // CreateRealTubes is not called here, unlike in PlanConnect.
  for (TubeGroup* g = plan_groups; g; g = g->next)
    for (TubeLink* l = g->links; l; l = l->next)
      if (l->a && l->b) LaySegment(l->a->x, l->a->y, l->b->x, l->b->y, nullptr, nullptr);
}

bool TubesNet::ConnectBuildingSearch1(Entity* building, PlayerRecord* owner) {
  if (!building) return false;
  int x, y, gx = 0, gy = 0;
  EntityTile(building, &x, &y);
  // The null group makes this search the built net, not the plans. The position comes back in grid
  // units and is halved to tiles for the path search.
  if ((FindNearestConn(x, y, &gx, &gy, nullptr, nullptr) & 0xFF) == 0) return false;
  TubePathSearchers& search = theTubePathSearchers();
  TubePath* path = search.Search1(x, y, gx / 2, gy / 2, TubesLogic::kMaxSearchSteps);
  if (!path) return false;
  TakePath(path);
  search.Release(path);
  CreateRealTubes(owner, 1);
  return true;
}

TubeNode* TubesNet::FindMainNodeAt(int x, int y) const {
  for (TubeGroup* g = main_groups; g; g = g->next)
    if (TubeNode* n = g->FindNode(x, y)) return n;
  return nullptr;
}

void TubesNet::PruneAllGroups() {
  for (TubeGroup* g = plan_groups; g; g = g->next) g->Prune();
  for (TubeGroup* g = main_groups; g; g = g->next) g->Prune();
}

// ---- The planner's tree ----

void TubesNet::TakePathLogic(const TubesLogic* logic, Entity* first) {
  LogEai(" TakePathLogic (Tubes Net)\n");
  // Requests and dirty entries point at nodes, so they go before the groups do. The plan groups
  // are kept. With a null logic the net simply stays empty.
  FreeChain(tube_centre_requests);
  FreeChain(dirty_nodes);
  FreeChain(areas);
  FreeGroups(&main_groups);
  hq_group_index = -1;
  if (!logic) return;
  // Counts the planner's graphs from 1, as hq_group_index does. If several graphs hold a
  // headquarters, the last one sets the index.
  int number = 1;
  for (const LogicGraph* g = logic->graphs; g; g = g->next, ++number)
    for (const LogicEdge* e = g->edges; e; e = e->next) {
      if (!e->a || !e->b) continue;
      LaySegment(e->a->x, e->a->y, e->b->x, e->b->y, nullptr, nullptr);
      if (IsHQ(e->a->building) || IsHQ(e->b->building)) hq_group_index = number;
    }
  // The buildings follow once all segments are laid, so that their areas meet the finished tubes.
  for (Entity* e = first; e; e = e->next)
    if (e->tmpl && e->tmpl->kind == TEMPLATE_BUILDING && e->TypeId() != kTypeRailwayTube &&
        e->TypeId() != kTypeTubeCentre)
      AddBuilding(e);
}

// ---- Single tiles and nodes ----

void TubesNet::BreakAtPos(int x, int y) {
  // Opens the net at one tile in every main group: the node there is removed and each link that
  // met it is shortened by one tile or, if too short, removed.
  LogEai(" BreakAtPos - 1 (Tubes Net)\n");
  for (TubeGroup* g = main_groups; g;) {
    // Taken now because the group may be deleted at the end of the round.
    TubeGroup* nextGroup = g->next;
    // A point inside a link becomes a node that is then taken out like any other.
    if (!g->FindNode(x, y))
      for (TubeLink* l = g->links; l; l = l->next)
        if (SplitLink(g, l, x, y)) {
          LogEai(" BreakAtPos - 3 (Tubes Net)\n");
          break;
        }
    TubeNode* n = g->FindNode(x, y);
    if (!n) {
      g = nextGroup;
      continue;
    }
    LogEai(" BreakAtPos - 2 (Tubes Net)\n");
    for (TubeLink* l = g->links; l;) {
      TubeLink* next = l->next;
      if (l->a == n || l->b == n) {
        TubeNode* other = l->a == n ? l->b : l->a;
        // Drop the link's point on the tile; the next one carries the new end node.
        if (l->PointCount() > 2) {
          TubePoint* end = l->a == n ? l->points : l->LastPoint();
          TubePoint* keep = l->a == n ? end->next : end->prev;
          if (end->prev) end->prev->next = end->next;
          else l->points = end->next;
          if (end->next) end->next->prev = end->prev;
          delete end;
          // Each link gets an end node of its own, so links that met on the tile are no longer
          // joined. The node takes over the tube of the point it now stands on.
          TubeNode* fresh = g->AddNode(keep->x, keep->y);
          fresh->changed = 1;
          fresh->tube = keep->tube;
          (l->a == n ? l->a : l->b) = fresh;
          MarkDirty(g, fresh);
        } else {
          // Nothing is left of it.
          g->UnlinkLink(l);
          if (other && other != n) MarkDirty(g, other);
          delete l;
        }
      }
      l = next;
    }
    // Entries that name the node are emptied, not removed, before it is deleted; otherwise
    // RefreshDirtyNodes would meet a freed node.
    for (DirtyNodeEntry* d = dirty_nodes; d; d = d->next)
      if (d->node == n) d->node = nullptr;
    for (TubeCentreRequest* r = tube_centre_requests; r; r = r->next)
      if (r->node == n) r->node = nullptr;
    g->UnlinkNode(n);
    delete n;
    // A group without links is dropped along with its remaining nodes. The dirty entries made just
    // above may name it, so they are cleared first.
    if (!g->links) {
      for (DirtyNodeEntry* d = dirty_nodes; d; d = d->next)
        if (d->group == g) d->node = nullptr, d->group = nullptr;
      if (g->prev) g->prev->next = g->next;
      else main_groups = g->next;
      if (g->next) g->next->prev = g->prev;
      delete g;
    }
    g = nextGroup;
  }
  RefreshDirtyNodes();
}

void TubesNet::AddBuildingReComp(Entity* building) {
  if (BuildingArea* area = NewArea(building)) ReCompBldArea(area);
}

// Cuts out the part of each link that runs inside the area, then joins the building's node to the
// net on its centre tile.
void TubesNet::ReCompBldArea(BuildingArea* area) {
  LogEai(" ReCompBldArea (Tubes Net)\n");
  if (!area || !area->building) return;
  bool cut = false;
  for (TubeGroup* g = main_groups; g; g = g->next)
    for (TubeLink* l = g->links; l;) {
      // The run of points strictly inside; the points before and after it lie on the border or out.
      const TubePoint* first = nullptr;
      const TubePoint* last = nullptr;
      for (const TubePoint* p = l->points; p; p = p->next)
        if (area->StrictlyInside(p->x, p->y)) {
          if (!first) first = p;
          last = p;
        }
      if (!first) {
        l = l->next;
        continue;
      }
      TubeLink* inner = l;
      // On a row of points x = 1 to 9 with 4 to 6 inside, the splits fall on 3 and 7 and the
      // stretch 3 to 7 is removed. This relies on SplitLink putting the second half right after
      // the first. If the neighbouring point is the link's end, there is no split and the stretch
      // reaches to that end.
      if (first->prev && SplitLink(g, inner, first->prev->x, first->prev->y)) inner = inner->next;
      if (last->next) SplitLink(g, inner, last->next->x, last->next->y);
      // Read before the delete. The remainder behind the area comes next and passes, having no
      // point inside.
      l = inner->next;
      DestroyLinkTubes(inner);
      g->UnlinkLink(inner);
      if (inner->a) MarkDirty(g, inner->a);
      if (inner->b) MarkDirty(g, inner->b);
      delete inner;
      cut = true;
    }
  // The building's node joins the node of the first group on its tile.
  Entity* b = area->building;
  int cx, cy;
  EntityTile(b, &cx, &cy);
  TubeGroup* g = FirstMainGroup();
  TubeNode* other = nullptr;
  TubeNode* own = nullptr;
  // Only the first main group is looked through. If no other node lies on the tile, no node is
  // made for the building here.
  for (TubeNode* n = g->nodes; n; n = n->next)
    if (n->x == cx && n->y == cy) {
      if (n->building == b && !own) own = n;
      else if (!other) other = n;
    }
  if (other) {
    if (!own) {
      own = g->AddNode(cx, cy);
      own->building = b;
      if (IsHQ(b)) g->hq_node = own;
    }
    auto* link = new TubeLink;
    // Both ends lie on the same tile, so the link has no points and must get no tube entities.
    link->inside_area = 1;
    link->a = other, link->b = own;
    g->AddLink(link);
  }
  // Comes before Prune, while the marked nodes still exist.
  RefreshDirtyNodes();
  if (cut)
    for (TubeGroup* m = main_groups; m; m = m->next) m->Prune();
}

void TubesNet::RemoveNode(TubeNode* node) {
  LogEai(" RemoveNode (Tubes Net)\n");
  if (!node) return;
  for (TubeGroup* g = main_groups; g; g = g->next)
    for (TubeNode* n = g->nodes; n; n = n->next)
      if (n == node) {
        // The tube entity is shared: points of the group's links may hold it as well, and their
        // pointers must be cleared once it is destroyed.
        if (n->tube) {
          DestroyTubeWithBurst(n->tube);
          for (TubeLink* l = g->links; l; l = l->next)
            for (TubePoint* p = l->points; p; p = p->next)
              if (p->tube == n->tube) p->tube = nullptr;
          n->tube = nullptr;
        }
        bool linkRemoved = false;
        RemoveNode(g, n, &linkRemoved);
        RefreshDirtyNodes();
        return;
      }
}

// Removes the first link between the two nodes, in either direction, with its tubes. The nodes
// themselves stay and are marked so that their centres are updated. It returns at once because the
// link it stands on is gone.
void TubesNet::RemoveNodeS(TubeNode* a, TubeNode* b) {
  LogEai(" RemoveNodeS (Tubes Net)\n");
  if (!a || !b) return;
  for (TubeGroup* g = main_groups; g; g = g->next)
    for (TubeLink* l = g->links; l; l = l->next)
      if ((l->a == a && l->b == b) || (l->a == b && l->b == a)) {
        DestroyLinkTubes(l);
        g->UnlinkLink(l);
        MarkDirty(g, a);
        MarkDirty(g, b);
        delete l;
        RefreshDirtyNodes();
        return;
      }
}

// Computes nothing, despite its name: it only drops the waiting tube centre requests.
void TubesNet::ComputeVisible() {
  LogEai(" ComputeVisible (Tubes Net)\n");
  FreeChain(tube_centre_requests);
}

// Only lays the path. The caller still has to call CreateRealTubes, as ConnectBuildingSearch1
// does, and to release the path.
void TubesNet::TakePath(const TubePath* path) {
  LogEai(" TakePath (Tubes Net)\n");
  LayPathPoints(path);
}
