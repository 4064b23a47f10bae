/*
 * Keeps one player's tube net as groups of nodes joined by links, where a link may carry a chain
 * of points with the tubes on them. A building enters the net as an area rectangle: links crossing
 * it are cut at its border, and the border nodes are joined to a node at the building's centre
 * tile. Removing links puts their end nodes on the dirty list, which is refreshed before unlinked
 * nodes are pruned. LookWhoIsWithHQ floods out from the economy headquarters and sets the
 * connected marks, and FindNearestConn and ConnectBuilding answer from those marks, so it has to
 * run before them.
 */
#include "buildings/TubesNet.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

#include "ai/EAIController.h"
#include "buildings/BHQEconomyMode.h"
#include "buildings/BuildingBase.h"
#include "core/PlacementMap.h"
#include "core/PlayerTable.h"
#include "net/GameServer.h"
#include "objects/Entity.h"
#include "scenario/UnitTemplate.h"
#include "services/CLogManager.h"
#include "terrain/GridTypes.h"

namespace {

constexpr int kTypeHQEconomy = 62;
constexpr int kTypeRailwayTube = 67;
constexpr int kTypeTubeCentre = 72;

// Squared distance is enough for comparing, so no root is taken; 64 bits keep the squares of int
// differences from overflowing in any realistic grid.
int64_t DistSq(int ax, int ay, int bx, int by) {
  const int64_t dx = int64_t{ax} - bx, dy = int64_t{ay} - by;
  return dx * dx + dy * dy;
}

// Links have no direction here: a to b and b to a count as the same link, whichever end was stored
// first.
bool LinkExists(const TubeGroup* g, const TubeNode* a, const TubeNode* b) {
  for (const TubeLink* l = g->links; l; l = l->next)
    if ((l->a == a && l->b == b) || (l->a == b && l->b == a)) return true;
  return false;
}

}  // namespace

// ---- Records ----

void TubePath::Append(int px, int py) {
  // capacity is the path's own count, raised by kGrowth at a time; the vectors only reserve to
  // match it.
  if (length >= capacity) {
    capacity += kGrowth;
    for (auto* v : {&x, &y}) v->reserve(static_cast<size_t>(capacity));
    flag.reserve(static_cast<size_t>(capacity));
  }
  // Hand-made paths may carry longer arrays than their length: the entry goes at the length.
  for (auto* v : {&x, &y}) v->resize(static_cast<size_t>(length));
  flag.resize(static_cast<size_t>(length));
  x.push_back(px);
  y.push_back(py);
  flag.push_back(0);
  ++length;
}

TubeLink::~TubeLink() { FreeChain(points); }

// Walks the whole chain, as no tail pointer is kept; null for a link without points.
TubePoint* TubeLink::LastPoint() const {
  TubePoint* p = points;
  while (p && p->next) p = p->next;
  return p;
}

int TubeLink::PointCount() const {
  int n = 0;
  for (const TubePoint* p = points; p; p = p->next) ++n;
  return n;
}

TubeGroup::~TubeGroup() {
  FreeChain(links);
  FreeChain(nodes);
}

bool TubeGroup::HasPointAt(int x, int y) const {
  for (const TubeLink* l = links; l; l = l->next)
    for (const TubePoint* p = l->points; p; p = p->next)
      if (p->x == x && p->y == y) return true;
  return false;
}

// The walk does not stop at the first match, so the last one in the chain wins. AddNode prepends,
// so of several nodes added on one tile this is the oldest.
TubeNode* TubeGroup::FindNode(int x, int y) const {
  TubeNode* found = nullptr;
  for (TubeNode* n = nodes; n; n = n->next)
    if (n->x == x && n->y == y) found = n;
  return found;
}

// Does not look for a node already on the tile; a caller that wants to share one asks FindNode
// first, as SplitLink does. The group owns the node.
TubeNode* TubeGroup::AddNode(int x, int y) {
  auto* n = new TubeNode;
  n->x = x, n->y = y;
  n->next = nodes;
  if (nodes) nodes->prev = n;
  nodes = n;
  return n;
}

// The group takes ownership. Prepending matters to CutLinksAtArea, which adds joins while it walks
// this chain: they land behind the walk and are not visited.
void TubeGroup::AddLink(TubeLink* link) {
  link->prev = nullptr;
  link->next = links;
  if (links) links->prev = link;
  links = link;
}

// Takes the node out of the chain without deleting it. Links that still name it are not touched,
// so RemoveNode drops them first, and Prune calls this only for nodes without links.
void TubeGroup::UnlinkNode(TubeNode* n) {
  if (n->prev) n->prev->next = n->next;
  else nodes = n->next;
  if (n->next) n->next->prev = n->prev;
  n->next = n->prev = nullptr;
  ForgetNode(n);
}

// Clears the link's own next pointer, so a loop over the chain must read next before calling this.
// The caller then owns the link.
void TubeGroup::UnlinkLink(TubeLink* link) {
  if (link->prev) link->prev->next = link->next;
  else links = link->next;
  if (link->next) link->next->prev = link->prev;
  link->next = link->prev = nullptr;
}

// Keeps hq_node from dangling when its node leaves: another node of a headquarters building takes
// over, or it stays null. The search reads each node's building, so those entities must still
// exist.
void TubeGroup::ForgetNode(TubeNode* n) {
  if (hq_node != n) return;
  hq_node = nullptr;
  for (TubeNode* m = nodes; m; m = m->next)
    if (m != n && m->building && m->building->TypeId() == kTypeHQEconomy) {
      hq_node = m;
      break;
    }
}

// Mark and sweep: the ends of all links are marked used, then each unmarked node is deleted and
// its tube entity destroyed. A building's node goes too when no link reaches it.
void TubeGroup::Prune() {
  for (TubeNode* n = nodes; n; n = n->next) n->used = 0;
  for (TubeLink* l = links; l; l = l->next) {
    if (l->a) l->a->used = 1;
    if (l->b) l->b->used = 1;
  }
  for (TubeNode* n = nodes; n;) {
    TubeNode* next = n->next;
    if (!n->used) {
      // Out of the chain before the tube is destroyed, so that a walk over the nodes during that
      // call does not meet this one.
      UnlinkNode(n);
      if (n->tube) theGameServer().DestroyEntity(n->tube->props.id);
      delete n;
    }
    n = next;
  }
}

// ---- Entities ----

void EntityTile(const Entity* e, int* x, int* y) {
  // The grid's world-to-grid conversion, halved.
  *x = static_cast<int>(static_cast<unsigned>(e->props.x + kGridWorldHalf) >> 4);
  *y = static_cast<int>(static_cast<unsigned>(e->props.y + kGridWorldHalf) >> 4);
}

void BuildingAreaRect(const Entity* e, int* left, int* right, int* top, int* bottom) {
  if (const auto* b = dynamic_cast<const BuildingBase*>(e)) {
    b->GetAreaRect(left, right, top, bottom);
    return;
  }
  // A bare entity with a building's template (the demo data's generator) takes the same area.
  uint32_t a[4];
  // a holds the footprint's first tile and its size, and the rectangle is the ring one tile
  // outside it. For a = {10, 20, 3, 2} left is 9, right 13, top 19 and bottom 22, so the footprint
  // is what lies strictly inside: x 10 to 12, y 20 to 21.
  BuildingBase::AreaOf(e->tmpl ? e->tmpl->footprint.length : 0, e->tmpl ? e->tmpl->footprint.width : 0, e->props.x,
                       e->props.y, e->props.direction, a);
  *left = static_cast<int>(a[0]) - 1;
  *right = static_cast<int>(a[0] + a[2]);
  *top = static_cast<int>(a[1]) - 1;
  *bottom = static_cast<int>(a[1] + a[3]);
}

// ---- The net ----

TubesNet::TubesNet(PlayerRecord* owner) : player(owner) {}

TubesNet::~TubesNet() {
  FreeChain(building_plan);
  FreeChain(dirty_nodes);
  FreeChain(areas);
  FreeGroups(&main_groups);
  FreeGroups(&plan_groups);
  FreeChain(tube_centre_requests);
  FreeChain(draw_segments);
}

void TubesNet::FreeGroups(TubeGroup** list) { FreeChain(*list); }

// A record inside the player table gets its position there; the record's own index counts only for
// one outside the table. Without a player the answer is 0.
int TubesNet::PlayerIndex() const {
  PlayerTable& table = thePlayerTable();
  if (player && table.records && player >= table.records && player < table.records + PlayerTable::kPlayers)
    return static_cast<int>(player - table.records);
  return player ? player->index : 0;
}

// Creates the group on first use, so the result is not null. Building centres and their joins go
// into this group.
TubeGroup* TubesNet::FirstMainGroup() {
  if (!main_groups) main_groups = new TubeGroup;
  return main_groups;
}

// A node is listed once, however many of its links go. Callers check for null first, since entries
// emptied by RemoveNode hold a null node.
void TubesNet::MarkDirty(TubeGroup* group, TubeNode* node) {
  for (DirtyNodeEntry* d = dirty_nodes; d; d = d->next)
    if (d->node == node) return;
  auto* d = new DirtyNodeEntry;
  d->group = group, d->node = node, d->next = dirty_nodes;
  dirty_nodes = d;
}

BuildingArea* TubesNet::FindArea(const Entity* building) const {
  for (BuildingArea* r = areas; r; r = r->next)
    if (r->building == building) return r;
  return nullptr;
}

// Cuts a link in two at a tile that holds one of its points, and returns the node there. Null
// means nothing was changed: an end is missing, or the tile is an end, outside the ends' box or
// without a point. With points at x = 2 to 8 and a cut at 5, the link keeps 2 to 5 and the new
// link gets 5 to 8.
TubeNode* TubesNet::SplitLink(TubeGroup* group, TubeLink* link, int x, int y) {
  if (!link->a || !link->b) return nullptr;
  const int ax = link->a->x, ay = link->a->y, bx = link->b->x, by = link->b->y;
  if (x < std::min(ax, bx) || x > std::max(ax, bx) || y < std::min(ay, by) || y > std::max(ay, by)) return nullptr;
  if ((x == ax && y == ay) || (x == bx && y == by)) return nullptr;
  TubePoint* at = link->points;
  while (at && !(at->x == x && at->y == y)) at = at->next;
  if (!at) return nullptr;

  auto* second = new TubeLink;
  second->route_length = link->route_length;
  second->inside_area = link->inside_area;
  // The cut tile belongs to both halves, so its point is copied, and both copies refer to the same
  // tube entity.
  auto* copy = new TubePoint(*at);
  copy->prev = nullptr;
  copy->next = at->next;
  if (at->next) at->next->prev = copy;
  at->next = nullptr;
  second->points = copy;
  second->b = link->b;
  // Right after the first half, so that a walk along next visits it in turn.
  second->prev = link;
  second->next = link->next;
  if (link->next) link->next->prev = second;
  link->next = second;

  // A node already on the tile is reused, so that links meeting there share it.
  TubeNode* node = group->FindNode(x, y);
  if (!node) node = group->AddNode(x, y);
  link->b = node;
  second->a = node;
  node->changed = 1;
  // A point without a tube must not wipe out the tube a reused node already has.
  if (at->tube) node->tube = at->tube;
  return node;
}

// Can be run again: AddBuilding ignores a building that already has an area.
void TubesNet::ScanForBuildings() {
  LogEai("  AllConnections:ScanForBuildings\n");
  if (!player) return;
  for (Entity* e = player->first_entity; e; e = e->next)
    if (e->tmpl && e->tmpl->kind == TEMPLATE_BUILDING && e->TypeId() != kTypeRailwayTube &&
        (e->tmpl->flags & kTemplateFlagTubeNet))
      AddBuilding(e);
}

// Plans one building per tile; a second on the same tile is dropped, even of another class. The
// entry copies what it needs and keeps no pointer, so it may outlive the entity.
void TubesNet::AddBuildingToPlan(Entity* building) {
  LogEai(" AddBuildingToPlan (Tubes Net)\n");
  if (!building) return;
  int x, y;
  EntityTile(building, &x, &y);
  for (BuildingPlanEntry* p = building_plan; p; p = p->next)
    if (p->x == x && p->y == y) return;
  auto* p = new BuildingPlanEntry;
  if (building->tmpl) p->class_name = building->tmpl->class_name;
  p->x = x, p->y = y;
  p->direction = static_cast<uint8_t>(building->props.direction);
  p->next = building_plan;
  building_plan = p;
}

// Where the line from (xa, ya) along (dx, dy) meets the area: entry t and exit u.
bool TubeClipToArea(int xa, int ya, int dx, int dy, const BuildingArea& r, float* t, float* u) {
  // Clips each axis on its own and intersects the two ranges. t and u are fractions of the line,
  // with borders included. From (0, 5) along (10, 0) with x 3 to 6 and y 4 to 8, x gives 0.3 to
  // 0.6 and y does not limit, so t = 0.3 and u = 0.6. Either may fall outside 0 to 1 when an end
  // lies within the area.
  float tin[2], tout[2];
  const int from[2] = {xa, ya}, d[2] = {dx, dy}, lo[2] = {r.left, r.top}, hi[2] = {r.right, r.bottom};
  for (int k = 0; k < 2; ++k) {
    // Both values lie outside 0 to 1, so an axis without movement leaves the result to the other
    // one.
    tin[k] = -1.0f, tout[k] = 2.0f;
    if (d[k] == 0) {
      if (from[k] < lo[k] || from[k] > hi[k]) return false;
    } else if (d[k] > 0) {
      // The line stops short of the near border or starts beyond the far one.
      if (d[k] < lo[k] - from[k] || hi[k] - from[k] < 0) return false;
      tin[k] = static_cast<float>(lo[k] - from[k]) / static_cast<float>(d[k]);
      tout[k] = static_cast<float>(hi[k] - from[k]) / static_cast<float>(d[k]);
    } else {
      // Going backwards, hi is the border met first; both differences are then zero or negative,
      // so the fractions still come out from 0 up for a border ahead.
      if (hi[k] - from[k] < d[k] || lo[k] - from[k] > 0) return false;
      tin[k] = static_cast<float>(hi[k] - from[k]) / static_cast<float>(d[k]);
      tout[k] = static_cast<float>(lo[k] - from[k]) / static_cast<float>(d[k]);
    }
  }
  // Ranges that only touch still count, so a line grazing a corner passes with t equal to u.
  if (!(tout[0] >= tin[1] && tout[1] >= tin[0])) return false;
  *t = std::max(tin[0], tin[1]);
  *u = std::min(tout[0], tout[1]);
  return true;
}

// Halves go up for either sign: 2.5 gives 3 and -2.5 gives -2.
int TubeRound(float v) { return static_cast<int>(std::floor(v + 0.5f)); }

// Null means there is no building or it already has an area, and callers then stop, so the cutting
// runs once per building. The list owns the area.
BuildingArea* TubesNet::NewArea(Entity* building) {
  LogEai(" AddBuilding (Tubes Net)\n");
  if (!building || FindArea(building)) return nullptr;
  auto* area = new BuildingArea;
  area->building = building;
  BuildingAreaRect(building, &area->left, &area->right, &area->top, &area->bottom);
  area->next = areas;
  areas = area;
  return area;
}

void TubesNet::AddBuilding(Entity* building) {
  BuildingArea* area = NewArea(building);
  if (!area) return;
  const bool cut = CutLinksAtArea(area, false);
  // Comes before Prune because dirty entries hold plain node pointers and Prune deletes nodes
  // without clearing them.
  RefreshDirtyNodes();
  if (cut)
    for (TubeGroup* g = main_groups; g; g = g->next) g->Prune();
}

// Returns whether a link was removed. Take a link from (0, 5) to (10, 5) and an area over x 3 to
// 6: it is split at 3 and at 6, both nodes are joined to the building, and the piece from 3 to 6
// is deleted. With keepJoins, links without points are left alone.
bool TubesNet::CutLinksAtArea(BuildingArea* area, bool keepJoins) {
  bool cut = false;
  for (TubeGroup* g = main_groups; g; g = g->next) {
    for (TubeLink* link = g->links; link;) {
      TubeLink* cur = link;
      if (!cur->a || !cur->b || (keepJoins && !cur->points)) {
        link = cur->next;
        continue;
      }
      // These stay the values of the whole link, so u still gives the right tile after the first
      // split has shortened cur.
      const int xa = cur->a->x, ya = cur->a->y, dx = cur->b->x - xa, dy = cur->b->y - ya;
      float t, u;
      if (!TubeClipToArea(xa, ya, dx, dy, *area, &t, &u)) {
        link = cur->next;
        continue;
      }
      if (t >= 0.0f) {
        const int ex = xa + TubeRound(t * static_cast<float>(dx)), ey = ya + TubeRound(t * static_cast<float>(dy));
        // SplitLink hangs the second half right behind the first, so next is the piece that starts
        // at the border.
        if (t > 0.0f && t < 1.0f && SplitLink(g, cur, ex, ey)) cur = cur->next;
        ConnectToBuilding(ex, ey, area);
      }
      if (t != u && u <= 1.0f) {
        const int qx = xa + TubeRound(u * static_cast<float>(dx)), qy = ya + TubeRound(u * static_cast<float>(dy));
        if (u > 0.0f && u < 1.0f) SplitLink(g, cur, qx, qy);
        ConnectToBuilding(qx, qy, area);
      }
      // Read before cur may be deleted. After a second split this is the piece beyond the area;
      // its u is 0, so it is kept.
      link = cur->next;
      // Only a stretch of some length within the area goes. A link that merely touches it with an
      // end or at a corner stays.
      if (t < 1.0f && u > 0.0f && t != u) {
        DestroyLinkTubes(cur);
        g->UnlinkLink(cur);
        if (cur->a) MarkDirty(g, cur->a);
        if (cur->b) MarkDirty(g, cur->b);
        delete cur;
        cut = true;
      }
    }
  }
  return cut;
}

// True when the building's footprint would cover a node of the main groups. It asks only about
// buildings outside the net: those with the tube net flag and the tube types themselves are ruled
// out. Nodes on the border ring do not count.
bool TubesNet::SiteLevelsNode(const Entity* building) const {
  const UnitTemplate* t = building ? building->tmpl : nullptr;
  if (!t || t->kind != TEMPLATE_BUILDING || (t->flags & kTemplateFlagTubeNet)) return false;
  if (t->type_id == kTypeRailwayTube || t->type_id == kTypeTubeCentre) return false;
  // A ready-made building clears no site.
  const auto* b = dynamic_cast<const BuildingBase*>(building);
  if (!b || b->IsReadyMade()) return false;
  int left, right, top, bottom;
  BuildingAreaRect(building, &left, &right, &top, &bottom);
  for (const TubeGroup* g = main_groups; g; g = g->next)
    for (const TubeNode* n = g->nodes; n; n = n->next)
      if (left < n->x && n->x < right && top < n->y && n->y < bottom) return true;
  return false;
}

void TubesNet::TakeNodesUnder(Entity* building) {
  BuildingArea* area = NewArea(building);
  if (!area) return;
  // The tube centres of the nodes under the footprint go now, as under one of the net's own
  // buildings: levelled by the clearing, each would take its node and every link there along.
  // Every node lets go of them first, so that their removal leaves the nodes be.
  std::vector<const Entity*> levelled;
  for (TubeGroup* g = main_groups; g; g = g->next)
    for (TubeNode* n = g->nodes; n; n = n->next)
      if (n->tube && area->StrictlyInside(n->x, n->y) &&
          std::find(levelled.begin(), levelled.end(), n->tube) == levelled.end())
        levelled.push_back(n->tube);
  // The ids are copied while the entities still exist; the destroying loop then needs no entity
  // pointer.
  std::vector<uint32_t> ids;
  for (const Entity* tube : levelled) ids.push_back(tube->props.id);
  for (TubeGroup* g = main_groups; g; g = g->next)
    for (TubeNode* n = g->nodes; n; n = n->next)
      if (std::find(levelled.begin(), levelled.end(), n->tube) != levelled.end()) n->tube = nullptr;
  for (uint32_t id : ids) theGameServer().DestroyEntity(id);

  // The tubes that cross the area end at the building. The joins of another building whose
  // border lies under this one are no tubes on the ground: they stay, and their nodes under the
  // footprint are joined to this building as well.
  const bool cut = CutLinksAtArea(area, true);
  TubeGroup* g = FirstMainGroup();
  for (TubeNode* n = g->nodes; n; n = n->next) {
    if (!area->StrictlyInside(n->x, n->y) || n->building == building) continue;
    bool linked = false;
    // A node without links has nothing to carry over to the building, so it gets no join.
    for (const TubeLink* l = g->links; l && !linked; l = l->next) linked = l->a == n || l->b == n;
    if (!linked) continue;
    // Made only when a node needs it, so a building with nothing under it gets no centre here. A
    // new centre is prepended and the running walk does not meet it.
    TubeNode* centre = CentreNode(g, building);
    if (LinkExists(g, n, centre)) continue;
    auto* l = new TubeLink;
    l->inside_area = 1;
    l->a = n, l->b = centre;
    g->AddLink(l);
  }
  RefreshDirtyNodes();
  if (cut)
    for (TubeGroup* m = main_groups; m; m = m->next) m->Prune();
}

// Tile and building must both match, because a node of something else may lie on the same tile. A
// new centre of the headquarters also becomes the group's hq_node.
TubeNode* TubesNet::CentreNode(TubeGroup* g, Entity* b) {
  int cx, cy;
  EntityTile(b, &cx, &cy);
  for (TubeNode* n = g->nodes; n; n = n->next)
    if (n->x == cx && n->y == cy && n->building == b) return n;
  TubeNode* centre = g->AddNode(cx, cy);
  centre->building = b;
  if (b->TypeId() == kTypeHQEconomy) g->hq_node = centre;
  return centre;
}

// Joins the node at (x, y), and each other node of the building, to its centre by links without
// points. If no node lies at (x, y), because the split there failed, that join is left out.
void TubesNet::ConnectToBuilding(int x, int y, BuildingArea* area) {
  if (!area || !area->building) return;
  Entity* b = area->building;
  int cx, cy;
  EntityTile(b, &cx, &cy);
  TubeGroup* g = FirstMainGroup();
  TubeNode* from = (x != cx || y != cy) ? g->FindNode(x, y) : nullptr;
  TubeNode* centre = CentreNode(g, b);
  auto join = [&](TubeNode* n) {
    // A border node reached twice (both halves of a cut tube touch it) keeps one link.
    if (LinkExists(g, n, centre)) return;
    auto* l = new TubeLink;
    l->inside_area = 1;
    l->a = n, l->b = centre;
    g->AddLink(l);
  };
  for (TubeNode* n = g->nodes; n; n = n->next)
    if (n != centre && n->building == b) join(n);
  if (from && from != centre) join(from);
}

// Removes the node's links along with their tubes, then the node. The far ends are marked dirty.
// linkRemoved is only ever set, so one flag can gather the result of many calls.
void TubesNet::RemoveNode(TubeGroup* group, TubeNode* n, bool* linkRemoved) {
  for (TubeLink* l = group->links; l;) {
    TubeLink* next = l->next;
    if (l->a == n || l->b == n) {
      DestroyLinkTubes(l);
      group->UnlinkLink(l);
      TubeNode* other = l->a == n ? l->b : l->a;
      if (other && other != n) MarkDirty(group, other);
      delete l;
      *linkRemoved = true;
    }
    l = next;
  }
  // Entries for this node would dangle after the delete; they stay in the list with a null node.
  for (DirtyNodeEntry* d = dirty_nodes; d; d = d->next)
    if (d->node == n) d->node = nullptr;
  group->UnlinkNode(n);
  delete n;
}

// Takes any entity, building or tube. Its area leaves the list first and its points are cleared
// before links are torn down, so that DestroyLinkTubes does not meet it in a point.
void TubesNet::RemoveBuilding(Entity* entity) {
  LogEai(" RemoveBuilding (Tubes Net)\n");
  if (!entity) return;
  BuildingArea* removed = nullptr;
  for (BuildingArea** r = &areas; *r; r = &(*r)->next)
    if ((*r)->building == entity) {
      removed = *r;
      *r = removed->next;
      break;
    }
  for (TubeGroup* g = main_groups; g; g = g->next)
    for (TubeLink* l = g->links; l; l = l->next)
      for (TubePoint* p = l->points; p; p = p->next)
        if (p->tube == entity) p->tube = nullptr;
  bool linkRemoved = false, nodeRemoved = false;
  for (TubeGroup* g = main_groups; g; g = g->next)
    for (TubeNode* n = g->nodes; n;) {
      TubeNode* next = n->next;
      // A node goes if it belongs to the building, stands under its footprint or has the entity as
      // its tube. Nodes on the border stay and fall to Prune if they have no other link.
      if (n->building == entity || (removed && removed->StrictlyInside(n->x, n->y)) || n->tube == entity) {
        RemoveNode(g, n, &linkRemoved);
        nodeRemoved = true;
      }
      n = next;
    }
  // Plan groups only forget the entity; their nodes go just when no link uses them.
  for (TubeGroup* g = plan_groups; g; g = g->next) {
    for (TubeNode* n = g->nodes; n; n = n->next) {
      if (n->tube == entity) n->tube = nullptr;
      if (n->building == entity) n->building = nullptr;
    }
    g->Prune();
  }
  // Kept until now because the node walk above still tests against it.
  delete removed;
  if (linkRemoved) RefreshDirtyNodes();
  if (nodeRemoved)
    for (TubeGroup* g = main_groups; g; g = g->next) g->Prune();
}

// Looks in each place where the net keeps a pointer to an entity: areas, nodes and points, of main
// and plan groups alike. The building plan holds none.
bool TubesNet::Holds(const Entity* entity) const {
  if (!entity) return false;
  for (const BuildingArea* r = areas; r; r = r->next)
    if (r->building == entity) return true;
  for (const TubeGroup* list : {main_groups, plan_groups})
    for (const TubeGroup* g = list; g; g = g->next) {
      for (const TubeNode* n = g->nodes; n; n = n->next)
        if (n->building == entity || n->tube == entity) return true;
      for (const TubeLink* l = g->links; l; l = l->next)
        for (const TubePoint* p = l->points; p; p = p->next)
          if (p->tube == entity) return true;
    }
  return false;
}

// Sets the connected marks of the nodes afresh. On entities tube_connected is only set here, not
// cleared, so one that has lost its link keeps its old value through this call.
void TubesNet::LookWhoIsWithHQ() {
  LogEai(" LookWhoIsWithHQ (Tubes Net)\n");
  for (TubeGroup* g = main_groups; g; g = g->next)
    for (TubeNode* n = g->nodes; n; n = n->next) n->visited = n->connected = 0;
  // The group index counts from 1, and -1 means not yet found. Once found it is kept, and later
  // calls skip the search.
  if (hq_group_index == -1) {
    int index = 1;
    for (TubeGroup* g = main_groups; g && hq_group_index == -1; g = g->next, ++index)
      for (TubeNode* n = g->nodes; n; n = n->next)
        if (n->building && n->building->TypeId() == kTypeHQEconomy) {
          g->hq_node = n;
          hq_group_index = index;
          break;
        }
    if (hq_group_index == -1) return;
  }
  TubeGroup* g = main_groups;
  for (int i = 1; g && i < hq_group_index; ++i) g = g->next;
  if (!g || !g->hq_node) return;

  // Depth first in link-list order; an explicit stack, since a long chain of nodes would be as
  // deep a recursion.
  struct Frame {
    TubeNode* node;
    TubeLink* link;
  };
  std::vector<Frame> stack;
  auto visit = [&](TubeNode* n) {
    if (n->visited) return;
    n->connected = 1;
    if (n->tube) n->tube->props.tube_connected = 1;
    if (n->building) {
      n->building->props.tube_connected = 1;
      LogEai("   building connected: %s\n", n->building->tmpl ? n->building->tmpl->name.c_str() : "");
    }
    n->visited = 1;
    // The frame remembers where in the link list to resume, so each node runs through the list
    // once.
    stack.push_back({n, g->links});
  };
  visit(g->hq_node);
  while (!stack.empty()) {
    Frame& f = stack.back();
    TubeLink* l = f.link;
    while (l && l->a != f.node && l->b != f.node) l = l->next;
    if (!l) {
      stack.pop_back();
      continue;
    }
    // f refers into the vector and visit may push and reallocate it, so the resume point is
    // stored, and the far end read, before that call.
    f.link = l->next;
    TubeNode* other = l->a == f.node ? l->b : l->a;
    if (other) visit(other);
  }
}

// Nearest connected node or link point to a tile, searching from the given group, or the first
// one, to the end of the chain. Results are in grid units, two per tile: tile (7, 4) gives 14 and
// 8. On a return of 0 the outputs are untouched.
int32_t TubesNet::FindNearestConn(int x, int y, int* gx, int* gy, Entity** found, TubeGroup* group) {
  LogEai(" FindNearestConn - 1 (Tubes Net)\n");
  TubeNode* bestNode = nullptr;
  int64_t nodeDist = 0;
  TubePoint* bestPoint = nullptr;
  int64_t pointDist = 0;
  for (TubeGroup* g = group ? group : main_groups; g; g = g->next) {
    for (TubeNode* n = g->nodes; n; n = n->next) {
      if (!n->connected) continue;
      const int64_t d = DistSq(n->x, n->y, x, y);
      if (!bestNode || d < nodeDist) bestNode = n, nodeDist = d;
    }
    for (TubeLink* l = g->links; l; l = l->next) {
      // One end is enough: the flood marks both ends of a link alike.
      if (!l->a || !l->a->connected) continue;
      for (TubePoint* p = l->points; p; p = p->next) {
        const int64_t d = DistSq(p->x, p->y, x, y);
        if (!bestPoint || d < pointDist) bestPoint = p, pointDist = d;
      }
    }
  }
  if (!bestNode && !bestPoint) return 0;
  // At equal distance the node wins. found may become null, as a plain node has no building.
  if (!bestNode || (bestPoint && pointDist < nodeDist)) {
    if (gx) *gx = bestPoint->x * 2;
    if (gy) *gy = bestPoint->y * 2;
    if (found) *found = bestPoint->tube;
  } else {
    if (gx) *gx = bestNode->x * 2;
    if (gy) *gy = bestNode->y * 2;
    if (found) *found = bestNode->building;
  }
  return 1;
}

int32_t TubesNet::FindNearestConn(const Entity* entity, int* gx, int* gy, Entity** found) {
  LogEai(" FindNearestConn - 2 (Tubes Net)\n");
  if (!entity) return 0;
  int x, y;
  EntityTile(entity, &x, &y);
  return FindNearestConn(x, y, gx, gy, found, nullptr);
}

// True at once if the building's own tile holds a connected node or a point of a connected link;
// otherwise the answer is PlanRoute's.
bool TubesNet::ConnectBuilding(Entity* building, PlayerRecord* owner) {
  if (!building) return false;
  int x, y;
  EntityTile(building, &x, &y);
  for (TubeGroup* g = main_groups; g; g = g->next) {
    for (TubeNode* n = g->nodes; n; n = n->next)
      if (n->x == x && n->y == y && n->connected) return true;
    for (TubeLink* l = g->links; l; l = l->next)
      if (l->a && l->a->connected)
        for (TubePoint* p = l->points; p; p = p->next)
          if (p->x == x && p->y == y) return true;
  }
  return PlanRoute(building, x, y, owner);
}

// Adds two new nodes without looking for existing ones. Here a is the building's end, the reverse
// of the joins made by ConnectToBuilding. The group owns the returned link.
TubeLink* TubesNet::AddBuildingExit(int bx, int by, int ex, int ey, Entity* building) {
  TubeGroup* g = FirstMainGroup();
  TubeNode* inner = g->AddNode(bx, by);
  inner->building = building;
  TubeNode* outer = g->AddNode(ex, ey);
  auto* l = new TubeLink;
  l->inside_area = 1;
  l->a = inner, l->b = outer;
  g->AddLink(l);
  return l;
}

// A tube centre is placed as the headquarters places its type.
static int TubePlacementKind() { return BHQEconomyMode::BuildPlaceKindOfType(72); }

// The answer is in the low byte; the higher bits pass through. A tile the placement map refuses is
// still allowed inside a building area of this net, where 0x500 becomes 0x501.
int32_t TubesNet::CanPlaceTubeAt(int x, int y) {
  uint8_t map = 0;
  int32_t result = BuildPlacementMap(&map, PlayerIndex(), x * 2, y * 2, 1, 1, TubePlacementKind(), 0, false, 0, nullptr);
  if (map == 0)
    result &= ~0xFF;
  else if (result & 0xFF)
    return result;
  for (const BuildingArea* r = areas; r; r = r->next)
    if (r->Contains(x, y)) return (result & ~0xFF) | 1;
  return result;
}

// Expects a straight or 45 degree line, since each step moves by at most one tile on both axes:
// (0, 0) to (3, -3) tests four tiles. The net's player stays set to owner afterwards, as
// CanPlaceTubeAt reads it.
bool TubesNet::CanPlaceTubeLine(int x0, int y0, int x1, int y1, PlayerRecord* owner) {
  player = owner;
  const int n = std::max(std::abs(x1 - x0), std::abs(y1 - y0)) + 1;
  const int sx = x1 > x0 ? 1 : x1 < x0 ? -1 : 0, sy = y1 > y0 ? 1 : y1 < y0 ? -1 : 0;
  for (int i = 0; i < n; ++i)
    if ((CanPlaceTubeAt(x0 + i * sx, y0 + i * sy) & 0xFF) == 0) return false;
  return true;
}

// Share of the line's tiles, the first left out, that need open ground. From (0, 5) to (10, 5)
// across an area with x 3 to 6, tiles 1 to 3 and 7 to 10 count, which gives 7 of 10, or 0.7. Both
// ends in one area give 0.
float TubesNet::GetLineFreeShare(int x0, int y0, int x1, int y1) const {
  if (!areas) return 1.0f;
  for (const BuildingArea* r = areas; r; r = r->next)
    if (r->Contains(x0, y0) && r->Contains(x1, y1)) return 0.0f;
  const int n = std::max(std::abs(x1 - x0), std::abs(y1 - y0)) + 1;
  const int sx = x1 > x0 ? 1 : x1 < x0 ? -1 : 0, sy = y1 > y0 ? 1 : y1 < y0 ? -1 : 0;
  int counted = 0;
  const BuildingArea* prevArea = nullptr;
  for (int i = 0; i < n; ++i) {
    const int x = x0 + i * sx, y = y0 + i * sy;
    const BuildingArea* hit = nullptr;
    for (const BuildingArea* r = areas; r && !hit; r = r->next)
      if (r->Contains(x, y)) hit = r;
    const bool inside = hit && hit->StrictlyInside(x, y);
    // Free: open ground, or the first border tile reached from open ground or from another area.
    if (i > 0 && !inside && (!hit || !prevArea || hit != prevArea)) ++counted;
    prevArea = hit;
  }
  return n > 1 ? static_cast<float>(counted) / static_cast<float>(n - 1) : 1.0f;
}

bool TubesNet::DrawingConnects() const {
  if (!draw_segments || !drawing) return false;
  const TubeDrawSegment* last = draw_segments;
  while (last->next) last = last->next;
  const int sx = draw_segments->x0, sy = draw_segments->y0, ex = last->x1, ey = last->y1;
  const Entity* startB = nullptr;
  const Entity* endB = nullptr;
  for (const BuildingArea* r = areas; r; r = r->next) {
    if (r->Contains(sx, sy)) startB = r->building;
    if (r->Contains(ex, ey)) endB = r->building;
    if (startB && endB) break;
  }
  // A start on open ground leaves startB null, so ending at any building counts; ending at the
  // building it started from does not.
  if (endB && startB != endB) return true;
  return main_groups && main_groups->HasPointAt(ex, ey);
}

void TubesNet::ClearChangedMarks() {
  for (TubeGroup* g = main_groups; g; g = g->next)
    for (TubeNode* n = g->nodes; n; n = n->next) n->changed = 0;
}

// Where the tubes, items, goals and editor files go: the save code points it (with the grid's)
// at the directory it writes; "save\work" when none is set.
namespace {
// A static inside a function is built on first use, so the order in which source files are
// initialised does not matter. The text is shared by the nets of all players.
std::string& OutputDirectoryText() {
  static std::string dir;
  return dir;
}
}  // namespace

std::string TubesNet::OutputDirectory() {
  const std::string& dir = OutputDirectoryText();
  return dir.empty() ? std::string("save\\work") : dir;
}

void TubesNet::SetOutputDirectory(const char* dir) { OutputDirectoryText() = dir ? dir : ""; }

// The pointer is borrowed from the player's economy and must not be deleted; null when the player
// has no record, economy or net.
TubesNet* PlayerTubesNet(int player) {
  PlayerRecord* rec = thePlayerTable().get(player);
  return rec && rec->economy ? rec->economy->tubesNet.get() : nullptr;
}

TubesNet* LocalTubesNet() { return PlayerTubesNet(thePlayerTable().local_player); }
