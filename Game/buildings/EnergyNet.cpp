/*
 * Joins working buildings into trees of energy nodes rooted at headquarters, shares out energy
 * among them and turns the beams to match. ScanForBuildings collects nodes in unconnected;
 * MakeConnections links those within range and passes the rest to secondary, a further net of the
 * same kind, so many queries walk that chain. DistributeEnergy sets the nodes' flows, and
 * AccumulateFlow has to follow it because it sums them up the trees. Nodes are owned by the list
 * that holds them. Removing a building or post takes nodes back to unconnected and connects again.
 */
#include "buildings/EnergyNet.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "buildings/BuildingBase.h"
#include "core/PlayerTable.h"
#include "objects/Entity.h"
#include "scenario/UnitTemplate.h"
#include "services/CLogManager.h"
#include "services/GameConstants.h"
#include "terrain/Grid.h"
#include "terrain/GridRay.h"

// Squared, and shared by all nets. ScanForBuildings replaces this starting value with the square
// of the game constant.
int64_t EnergyNet::link_range_sq = 200 * 200;

namespace {

constexpr int kTypeTidalPowerPlant = 60;
constexpr int kTypeEnergyRelayPost = 66;
constexpr int kTypeERPMilitary = 79;
constexpr int kTypeEconomyHQ = 62;
constexpr int kTypeMilitaryHQ = 68;
constexpr uint8_t kAlphaDim = 85;
constexpr uint8_t kAlphaBright = 255;
// Below this much energy (stock and production) the net does not run.
constexpr float kMinimumEnergy = 10.0f;

// Distances stay squared and in 64 bits: a difference of 50000 squares to 2500000000, more than a
// signed 32-bit number holds.
int64_t DistSq(int64_t x0, int64_t z0, int64_t x1, int64_t z1) {
  const int64_t dx = x1 - x0, dz = z1 - z0;
  return dx * dx + dz * dz;
}

int64_t DistSq(const EnergyNode* a, const EnergyNode* b) { return DistSq(a->x, a->z, b->x, b->z); }

// A negative range asks for the link range.
int64_t RangeSq(int range) { return range < 0 ? EnergyNet::link_range_sq : int64_t{range} * range; }

bool IsEnergyNode(const Entity* e) { return e && e->tmpl && (e->tmpl->flags & kTemplateFlagEnergyNode); }

// A building's state; other entities never work.
int StateOf(const Entity* e) {
  return e && e->IsBuilding() ? static_cast<const BuildingBase*>(e)->state : -1;
}

// An economy headquarters qualifies in any case, a military one just while its work switch is on.
bool CanBeRoot(const Entity* e) {
  const int type = e ? e->TypeId() : 0;
  return type == kTypeEconomyHQ || (type == kTypeMilitaryHQ && e->props.work_state);
}

void SetPowered(EnergyNode* n, uint8_t on) {
  // This is the flag StartWorkStep tests before a building may work.
  if (n->building) n->building->props.energy_connected = on;
}

// Overwrites the node's list pointers, so the node must have been unlinked from its former list
// first.
void Prepend(EnergyNode** list, EnergyNode* n) {
  n->prev = nullptr;
  n->next = *list;
  if (*list) (*list)->prev = n;
  *list = n;
}

// The list given must be the one that holds the node: for a first node, it is this list's head
// that has to move on.
void Unlink(EnergyNode** list, EnergyNode* n) {
  if (n->prev)
    n->prev->next = n->next;
  else if (*list == n)
    *list = n->next;
  if (n->next) n->next->prev = n->prev;
  n->next = n->prev = nullptr;
}

bool Contains(const EnergyNode* list, const EnergyNode* n) {
  for (; list; list = list->next)
    if (list == n) return true;
  return false;
}

void FreeNodes(EnergyNode* n) {
  while (n) {
    EnergyNode* next = n->next;
    delete n;
    n = next;
  }
}

// The first node of the list nearest to (x, z).
EnergyNode* Nearest(EnergyNode* list, const EnergyNode* to, int64_t* dist) {
  EnergyNode* best = nullptr;
  int64_t bestSq = 0;
  for (EnergyNode* n = list; n; n = n->next) {
    const int64_t d = DistSq(n, to);
    // On equal distances the earlier node in the list stays.
    if (!best || d < bestSq) best = n, bestSq = d;
  }
  // An empty list gives null and a distance of 0, so the distance alone does not show that
  // something was found.
  if (dist) *dist = bestSq;
  return best;
}

// Leaves child->parent as it was; the caller must set or clear it.
void TakeChild(EnergyNode* parent, EnergyNode* child) {
  for (EnergyNode** c = &parent->first_child; *c; c = &(*c)->next_sibling)
    if (*c == child) {
      *c = child->next_sibling;
      break;
    }
  child->next_sibling = nullptr;
}

// Overwrites next_sibling, so the child must already be out of its former parent's list.
void AddChild(EnergyNode* parent, EnergyNode* child) {
  child->parent = parent;
  child->next_sibling = parent->first_child;
  parent->first_child = child;
}

float EnergyRate(const Entity* e) { return e->tmpl ? e->tmpl->resource_consumption[0] : 0.0f; }

}  // namespace

EnergyNet::~EnergyNet() { FreeAll(); }

void EnergyNet::FreeAll() {
  // Deleting the next net frees the rest of the chain, since its destructor calls FreeAll in turn.
  delete secondary;
  secondary = nullptr;
  FreeNodes(unconnected);
  FreeNodes(connected);
  unconnected = connected = root = nullptr;
  // The beams go with the grid when the mission's grid went first.
  const bool gridLives = beam_grid_ && beam_grid_ == theGrid;
  while (EnergyLink* l = links) {
    links = l->next;
    // The ray is removed just while the grid that made it is still the current one; after that the
    // pointer is no longer usable.
    if (gridLives && l->beam) theGrid->remove_ray(l->beam);
    delete l;
  }
  beam_grid_ = nullptr;
}

void EnergyNet::Clear() {
  // Has to come before FreeAll, which deletes the nodes without touching the buildings' power
  // flags.
  for (EnergyNet* net = this; net; net = net->secondary)
    for (EnergyNode* n = net->connected; n; n = n->next) SetPowered(n, 0);
  // Neither of the two alpha values in use, so the next SetBeamAlpha does not return early.
  beam_alpha = 2;
  FreeAll();
}

// Makes a node for each qualifying building without looking for one that exists, so it expects an
// emptied net; otherwise a building would get two nodes.
void EnergyNet::ScanForBuildings(Entity* first) {
  LogEai(" ScanForBuildings (E-NET)\n");
  link_range_sq = int64_t{EAI_EnergyNet_MaxRailLength} * EAI_EnergyNet_MaxRailLength;
  for (Entity* e = first; e; e = e->next) {
    // The building named in removing is still in the entity list but must not get a node again.
    if (e == removing || !e->tmpl) continue;
    // The military headquarters is let in by type because it can serve as root even without the
    // template flag.
    if (!IsEnergyNode(e) && e->TypeId() != kTypeMilitaryHQ) continue;
    if (StateOf(e) != Working || e->props.destruction_time >= 0.0f) continue;
    Vec3 at;
    e->GetTargetPoint(&at);
    auto* n = new EnergyNode;
    n->x = static_cast<int32_t>(at.x);
    n->z = static_cast<int32_t>(at.z);
    n->y = static_cast<int32_t>(at.y);
    n->building = e;
    Prepend(&unconnected, n);
  }
  MakeConnections();
  // Runs after the connections are made, when the power flags are settled.
  for (Entity* e = first; e; e = e->next) e->UpdateEnergyLink();
}

// Grows this net from its root out of the unconnected nodes. It returns false when a net of the
// chain has nothing connected and finds no headquarters; the nodes then wait unpowered in that
// net's unconnected list.
bool EnergyNet::MakeConnections() {
  LogEai(" MakeConnections (E-NET)\n");
  EnergyNode* work = unconnected;
  unconnected = nullptr;
  if (!connected) {
    // Condense empties the lists but leaves root set, so after a rebuild the same headquarters is
    // the root again.
    if (root) {
      if (Contains(work, root)) Unlink(&work, root);
      SetPowered(root, 1);
      Prepend(&connected, root);
    }
    if (!connected) {
      EnergyNode* hq = work;
      while (hq && !CanBeRoot(hq->building)) hq = hq->next;
      if (!hq) {
        unconnected = work;
        return false;
      }
      Unlink(&work, hq);
      SetPowered(hq, 1);
      Prepend(&connected, hq);
    }
  }
  if (!root) {
    root = connected;
    LogEai("     HQ finded (E-NET)\n");
  }

  for (;;) {
    bool joined = false;
    while (work) {
      // Nodes are taken in order of distance from the root, but each is tied to the nearest
      // connected node, so lines grow outwards in short steps.
      EnergyNode* r = Nearest(work, root, nullptr);
      int64_t d = 0;
      EnergyNode* p = Nearest(connected, r, &d);
      Unlink(&work, r);
      if (d > link_range_sq) {
        Prepend(&unconnected, r);
        continue;
      }
      Connect(p, r);
      joined = true;
    }
    // A new connection may have brought the far ones within range.
    if (!joined || !unconnected) break;
    // With range 200, root (0,0) and (190,0) joined, (290,175) is tried before (380,0), being
    // nearer the root. It lies 201.6 from (190,0) and is set aside, but is 196.8 from (380,0) once
    // that has joined. The second pass picks it up.
    work = unconnected;
    unconnected = nullptr;
  }

  if (unconnected) {
    if (secondary) {
      secondary->CondenseFar(unconnected);
    } else {
      secondary = new EnergyNet;
      secondary->unconnected = unconnected;
    }
    unconnected = nullptr;
    // Each further net needs a headquarters of its own among the nodes left over, so the recursion
    // ends when none are left over or none can be a root.
    return secondary->MakeConnections();
  }
  LogEai(" MakeConnections (E-NET)  (END OK)\n");
  return true;
}

// Expects p to be connected and r to be out of any list. A link is recorded even if no beam can be
// made for it.
void EnergyNet::Connect(EnergyNode* p, EnergyNode* r) {
  AddChild(p, r);
  SetPowered(r, 1);
  Prepend(&connected, r);
  auto* link = new EnergyLink;
  link->from = p;
  link->to = r;
  if (theGrid && p->building && r->building) {
    RayEndpoint ends[2];
    Entity* at[2] = {p->building, r->building};
    for (int i = 0; i < 2; ++i) {
      ends[i].kind = 2;
      ends[i].object.entity = at[i];
      ends[i].object.node = -1;
      ends[i].object.refresh = -2.0f;
      // A tidal plant rides the waves: its end follows it.
      ends[i].object.flags = kRayResolveOnce | (at[i]->TypeId() == kTypeTidalPowerPlant ? kRayFollow : 0);
    }
    link->beam = theGrid->add_ray(&ends[0], &ends[1], 0, 0, -1.0f, 0.0f, 1.0f, 1.0f);
    beam_grid_ = theGrid;
  }
  link->next = links;
  links = link;
  // The new node may lie close enough to a further net to join the two trees.
  TryTheNextNet(r);
}

// Joins trees of further nets to r through the parent and child pointers alone. Their nodes stay
// in their own net's lists and no link or beam is added.
void EnergyNet::TryTheNextNet(EnergyNode* r) {
  LogEai(" TryTheNextNet (E-NET)\n");
  for (EnergyNet* s = secondary; s; s = s->secondary) {
    int64_t d = 0;
    EnergyNode* q = Nearest(s->connected, r, &d);
    if (!q || d > link_range_sq) continue;
    // Re-root q's tree under r: each former parent becomes the child of the node below it.
    EnergyNode* below = r;
    EnergyNode* node = q;
    while (node) {
      // Read before AddChild overwrites it, or the way up the old tree would be lost.
      EnergyNode* above = node->parent;
      if (above) TakeChild(above, node);
      AddChild(below, node);
      // If the old tree is A over B over C and C is the node near r, the result is r over C over B
      // over A.
      below = node;
      node = above;
    }
  }
}

// Gathers the unconnected nodes of the nets behind this one, and then the given chain, at the end
// of this net's unconnected list. Connected nodes stay where they are.
void EnergyNet::CondenseFar(EnergyNode* nodes) {
  LogEai(" CondenseFar (E-NET)\n");
  // tail and last keep their place between calls, so each append goes on from the end reached
  // before and can set the chain's prev pointer.
  EnergyNode** tail = &unconnected;
  EnergyNode* last = nullptr;
  auto append = [&](EnergyNode* chain) {
    while (*tail) last = *tail, tail = &(*tail)->next;
    *tail = chain;
    if (chain) chain->prev = last;
  };
  for (EnergyNet* s = secondary; s; s = s->secondary) {
    append(s->unconnected);
    s->unconnected = nullptr;
  }
  append(nodes);
}

void EnergyNet::SetBeamAlpha(uint8_t alpha) {
  if (alpha == beam_alpha) return;
  for (EnergyLink* l = links; l; l = l->next)
    if (l->beam) l->beam->alpha = alpha;
  beam_alpha = alpha;
}

// Works out each node's balance, then either meets every need or shares the shortage. A net with
// an economy headquarters takes the player's stock into the sum and writes back what is left; a
// net without one leaves the stock as it was. The nets behind it run first.
bool EnergyNet::DistributeEnergy(float dt, PlayerRecord* player) {
  if (secondary) secondary->DistributeEnergy(dt, player);
  if (!player) return false;
  for (EnergyNode* n = unconnected; n; n = n->next) {
    if (n->building) n->building->props.energy_received = 0.0f;
    n->subtree_flow = 0.0f;
  }
  float surplus = 0.0f, total = 0.0f;
  bool hasHQ = false;
  for (EnergyNode* n = connected; n; n = n->next) {
    n->subtree_flow = 0.0f;
    Entity* b = n->building;
    if (!b) continue;
    const bool works = b->props.work_state && StateOf(b) == Working;
    const float need = works ? b->props.work_time_step * EnergyRate(b) : 0.0f;
    // Positive for a building with energy to spare, negative for one that still needs some. A
    // building that is switched off or not yet working needs none, but what it produces counts.
    n->balance = b->props.produced[RES_ENERGY] - need;
    surplus += std::max(n->balance, 0.0f);
    total += n->balance;
    if (b->TypeId() == kTypeEconomyHQ) hasHQ = true;
  }
  float& stock = player->resources[RES_ENERGY];
  float d = stock;
  if (hasHQ) {
    total += stock;
    surplus += stock;
    stock = 0.0f;
    d = surplus;
  }
  // Gives nobody energy and puts d into the stock, so nothing is lost: a stock of 3 with 4 to
  // spare in a net with a headquarters makes 7, too little to run, and the stock becomes 7.
  auto stopAll = [&] {
    for (EnergyNode* n = connected; n; n = n->next) {
      n->flow = 0.0f;
      if (n->building) n->building->props.energy_received = 0.0f;
    }
    stock = d;
    return false;
  };
  if (!root) return stopAll();
  if (d < kMinimumEnergy) {
    SetBeamAlpha(kAlphaDim);
    return stopAll();
  }
  SetBeamAlpha(kAlphaBright);
  float remainder = 0.0f;
  if (total >= 0.0f) {
    // With a stock of 100, one producer at +20 and consumers at -30 and -50, the total is 40.
    // Everyone is served, and 120 - 30 - 50 = 40 goes back to the stock.
    remainder = surplus;
    for (EnergyNode* n = connected; n; n = n->next) {
      n->flow = n->balance;
      if (n->building) n->building->props.energy_received = -n->balance;
      if (n->balance < 0.0f) remainder += n->balance;
    }
  } else {
    // The share of the demand that can be met, handed to every consumer alike; a producer gives
    // all it has over.
    const float ratio = surplus / std::fabs(total - surplus);
    for (EnergyNode* n = connected; n; n = n->next) {
      Entity* b = n->building;
      float share = -n->balance;
      if (n->balance < 0.0f && b) {
        const float need = b->props.work_time_step * EnergyRate(b);
        // With 60 to give and balances of -40 and -80, the ratio is 60 / 120 = 0.5 and the shares
        // are 20 and 40. The other two terms hold the share to the building's own need and to its
        // consumption over dt.
        share = std::min({ratio * -n->balance, need, dt * EnergyRate(b)});
        share = std::max(share, 0.0f);
      }
      // Flow is positive for giving and negative for taking, in both branches, as AccumulateFlow
      // expects.
      n->flow = -share;
      if (b) b->props.energy_received = share;
    }
  }
  if (hasHQ) stock = remainder > 0.0f ? remainder : 0.0f;
  return true;
}

// Gives each node the sum of the flows in its subtree by walking from every leaf up to the top,
// with reserved marking the nodes already met.
void EnergyNet::AccumulateFlow() {
  if (secondary) secondary->AccumulateFlow();
  for (EnergyNode* n = connected; n; n = n->next) n->reserved = 0;
  for (EnergyNode* n = connected; n; n = n->next) {
    if (n->first_child) continue;
    n->subtree_flow = n->flow;
    n->reserved = 1;
    float carried = n->flow;
    for (EnergyNode* p = n->parent; p; p = p->parent) {
      // A parent met for the first time adds its own flow once.
      if (!p->reserved) {
        p->reserved = 1;
        p->subtree_flow = carried + p->flow;
        carried = p->subtree_flow;
      } else {
        // An earlier walk went from here to the top, so the nodes above have their own flow in
        // already and need just this branch's amount. With leaves -5 and -3 under a parent of +2
        // and a root of 20, the first walk leaves -3 and 17, the second -6 and 14.
        p->subtree_flow += carried;
      }
    }
  }
  for (EnergyLink* l = links; l; l = l->next) {
    // The child's subtree is what the link carries. Joining nets can turn a line's parent and
    // child round, so the child may be at either end.
    const float value = l->from->parent == l->to ? l->from->subtree_flow : l->to->subtree_flow;
    l->reverse = value <= 0.0f ? 1 : 0;
    if (l->beam) l->beam->reverse_scroll = l->reverse;
  }
}

// The root counts even if its template lacks the energy node flag, as with a military
// headquarters; other nodes need the flag.
bool EnergyNet::IsInSupplyRange(int x, int z, int range) const {
  const int64_t r2 = RangeSq(range);
  for (const EnergyNet* net = this; net; net = net->secondary) {
    if (net->root && DistSq(x, z, net->root->x, net->root->z) <= r2) return true;
    for (const EnergyNode* n = net->connected; n; n = n->next)
      if (IsEnergyNode(n->building) && DistSq(x, z, n->x, n->z) <= r2) return true;
  }
  return false;
}

// best is a squared distance, with -1 for none yet. It is handed on to the next net, so a building
// found there replaces this one when it is nearer or stands exactly at the point.
Entity* EnergyNet::FindNearestSupplier(int x, int z, int range, int64_t best) const {
  const int64_t r2 = RangeSq(range);
  Entity* found = nullptr;
  auto consider = [&](const EnergyNode* n) {
    const int64_t d = DistSq(x, z, n->x, n->z);
    if (d <= r2 && (best == -1 || d < best)) {
      found = n->building;
      best = d;
    }
  };
  if (root && root->building) consider(root);
  for (const EnergyNode* n = connected; n; n = n->next) {
    if (!IsEnergyNode(n->building)) continue;
    if (n->x == x && n->z == z) return n->building;
    consider(n);
  }
  if (secondary)
    if (Entity* s = secondary->FindNearestSupplier(x, z, range, best)) found = s;
  return found;
}

// Unlike IsInSupplyRange, any connected building counts here, with or without the energy node
// flag.
bool EnergyNet::IsInLinkRange(int x, int z) const {
  for (const EnergyNet* net = this; net; net = net->secondary) {
    if (net->root && DistSq(x, z, net->root->x, net->root->z) <= link_range_sq) return true;
    for (const EnergyNode* n = net->connected; n; n = n->next)
      if (n->building && DistSq(x, z, n->x, n->z) <= link_range_sq) return true;
  }
  return false;
}

// Measures from the buildings' present positions, height included, rather than from the
// coordinates stored in the nodes, and has no range limit.
Entity* EnergyNet::FindNearestBuilding(Entity* e) const {
  if (!e) return nullptr;
  int ex = 0, ey = 0, eh = 0;
  e->GetPosition(&ex, &ey, &eh);
  Entity* found = nullptr;
  int64_t bestSq = 0;
  for (const EnergyNet* net = this; net; net = net->secondary)
    for (const EnergyNode* n = net->connected; n; n = n->next) {
      if (!n->building) continue;
      int bx = 0, by = 0, bh = 0;
      n->building->GetPosition(&bx, &by, &bh);
      const int64_t dh = int64_t{bh} - eh;
      const int64_t d = DistSq(ex, ey, bx, by) + dh * dh;
      if (!found || d < bestSq) found = n->building, bestSq = d;
    }
  return found;
}

// Drops the links whose to end is among the nodes. Links leading from them to other nodes stay, so
// the caller must pass a whole subtree or clear the remaining links afterwards.
void EnergyNet::FreeLinksTo(const EnergyNode* const* nodes, size_t count) {
  const bool gridLives = beam_grid_ && beam_grid_ == theGrid;
  for (EnergyLink** l = &links; *l;) {
    if (std::find(nodes, nodes + count, (*l)->to) == nodes + count) {
      l = &(*l)->next;
      continue;
    }
    EnergyLink* gone = *l;
    *l = gone->next;
    if (gridLives && gone->beam) theGrid->remove_ray(gone->beam);
    delete gone;
  }
}

// Dissolves the whole chain into this net's unconnected list, with power off and no tree or links.
// Root is kept, and callers have to run MakeConnections next to restore power.
void EnergyNet::Condense() {
  LogEai(" Condense (E-NET)\n");
  // The secondary nets' nodes come home; their links and beams go with them.
  while (EnergyNet* s = secondary) {
    // The net must be cut from the chain and its lists emptied before the delete, whose destructor
    // would otherwise free the following nets and the nodes just moved.
    secondary = s->secondary;
    s->secondary = nullptr;
    for (EnergyNode** list : {&s->connected, &s->unconnected})
      while (EnergyNode* n = *list) {
        Unlink(list, n);
        Prepend(&unconnected, n);
      }
    s->root = nullptr;
    delete s;
  }
  while (EnergyNode* n = connected) {
    Unlink(&connected, n);
    Prepend(&unconnected, n);
  }
  for (EnergyNode* n = unconnected; n; n = n->next) {
    n->parent = n->first_child = n->next_sibling = nullptr;
    SetPowered(n, 0);
  }
  const bool gridLives = beam_grid_ && beam_grid_ == theGrid;
  while (EnergyLink* l = links) {
    links = l->next;
    if (gridLives && l->beam) theGrid->remove_ray(l->beam);
    delete l;
  }
  LogEai(" Condense (E-NET) (END OK)\n");
}

// Nodes waiting unconnected count as well.
bool EnergyNet::Holds(const Entity* building) const {
  if (!building) return false;
  for (const EnergyNet* net = this; net; net = net->secondary)
    for (const EnergyNode* list : {net->connected, net->unconnected})
      for (const EnergyNode* n = list; n; n = n->next)
        if (n->building == building) return true;
  return false;
}

void EnergyNet::RemoveBuilding(const Entity* building) {
  LogEai(" RemoveBuilding (E-NET)\n");
  for (EnergyNet* net = this; net; net = net->secondary)
    for (EnergyNode** list : {&net->connected, &net->unconnected})
      for (EnergyNode* n = *list; n; n = n->next) {
        if (n->building != building) continue;
        // Taken out before Condense, which would otherwise carry the node into the new net.
        Unlink(list, n);
        if (net->root == n) net->root = nullptr;
        if (n->parent) TakeChild(n->parent, n);
        net->FreeLinksTo(&n, 1);
        Condense();
        // Deleted after Condense, which clears the children's pointers to this node.
        delete n;
        MakeConnections();
        // The loops cannot go on: Condense may have deleted the net they stand in.
        return;
      }
}

// Reconnects just the nodes that hung below the post and leaves the rest of the net powered, where
// RemoveBuilding rebuilds the whole chain. A post still waiting unconnected is not looked for.
void EnergyNet::DestroyPost(const Entity* post) {
  LogEai(" DestroyPost (E-NET)\n");
  for (EnergyNet* net = this; net; net = net->secondary)
    for (EnergyNode* n = net->connected; n; n = n->next) {
      if (n->building != post) continue;
      if (n->parent) TakeChild(n->parent, n);
      n->parent = nullptr;
      // The post and its subtree, the post first.
      std::vector<EnergyNode*> subtree{n};
      // Goes by index because push_back may move the vector's storage while it is being walked.
      for (size_t i = 0; i < subtree.size(); ++i)
        for (EnergyNode* c = subtree[i]->first_child; c; c = c->next_sibling) subtree.push_back(c);
      net->FreeLinksTo(subtree.data(), subtree.size());
      for (EnergyNode* m : subtree) {
        Unlink(&net->connected, m);
        m->parent = m->first_child = m->next_sibling = nullptr;
        SetPowered(m, 0);
        if (net->root == m) net->root = nullptr;
      }
      // Starts at 1 to leave out the post. The others go to the first net's list, whichever net
      // they came from, since MakeConnections starts there.
      for (size_t i = 1; i < subtree.size(); ++i) Prepend(&unconnected, subtree[i]);
      delete n;
      MakeConnections();
      return;
    }
}

// Looks at connected and waiting nodes alike and returns -1 if none fits. The root is taken once
// at the end and rounded, so differences of 3 and 4 give 5.
int EnergyNet::DistanceToNearest(int x, int z, bool postsOnly) const {
  int64_t best = -1;
  for (const EnergyNet* net = this; net; net = net->secondary)
    for (const EnergyNode* list : {net->connected, net->unconnected})
      for (const EnergyNode* n = list; n; n = n->next) {
        if (!n->building) continue;
        if (postsOnly && n->building->TypeId() != kTypeEnergyRelayPost && n->building->TypeId() != kTypeERPMilitary)
          continue;
        const int64_t d = DistSq(x, z, n->x, n->z);
        if (d == 0) return 0;
        if (best < 0 || d < best) best = d;
      }
  return best < 0 ? -1 : static_cast<int>(std::lround(std::sqrt(static_cast<double>(best))));
}

int EnergyNet::GetDistanceToNearestNode(int x, int z) const { return DistanceToNearest(x, z, false); }
int EnergyNet::GetDistanceToNearestPost(int x, int z) const { return DistanceToNearest(x, z, true); }
