// The tube centres of a tubes net: one entity per tube tile, made from the graph's changed nodes
// and link interiors, updated where one stands already, bound back to the graph when created, and
// removed with a burst pipe when their link goes.
#include <algorithm>
#include <cstdlib>
#include <utility>

#include "buildings/BTubeCenter.h"
#include "buildings/TubesNet.h"
#include "core/GameState.h"
#include "core/PlayerTable.h"
#include "net/GameServer.h"
#include "objects/Entity.h"
#include "scenario/UnitCreation.h"
#include "scenario/UnitTemplate.h"
#include "services/CLogManager.h"
#include "services/GameRandom.h"
#include "terrain/Grid.h"

namespace {

constexpr int kInGame = 2;
constexpr int kMaxSceneryPerTile = 16;

// The direction code of a step by the signs of dx and dy.
uint32_t DirectionCode(int dx, int dy) {
  const int sx = (dx > 0) - (dx < 0), sy = (dy > 0) - (dy < 0);
  static const uint32_t kCodes[3][3] = {
      // sy = -1, 0, +1
      {8, 16, 32},   // sx = -1
      {4, 0, 64},    // sx = 0
      {2, 1, 128},   // sx = +1
  };
  return kCodes[sx + 1][sy + 1];
}

uint32_t StepCode(const TubePoint* from, const TubePoint* to) { return DirectionCode(to->x - from->x, to->y - from->y); }

// The side code of a tile of a building's area rectangle (borders included).
uint32_t SideCode(int x, int y, int left, int right, int top, int bottom) {
  if (x == left) return y == top ? 2 : y == bottom ? 128 : 1;
  if (x == right) return y == top ? 8 : y == bottom ? 32 : 16;
  if (y == top) return 4;
  if (y == bottom) return 64;
  return 0;
}

// A request's word with a building's side code: the side replaces the high byte, so a node's
// 0x100 stays only where no building is beside it. (Adding it would carry into the direction:
// side 1 on a node gave 2, an adaptor facing +x-z.)
uint32_t WordWithSide(uint32_t word, uint32_t side) { return side ? (word & 0xFFu) | side << 8 : word; }

bool HasTubeNetFlag(const Entity* e) { return e->tmpl && (e->tmpl->flags & kTemplateFlagTubeNet); }

// The mask of directions from the node's tile along every link of the group that ends there.
uint32_t NodeMask(const TubeGroup* group, const TubeNode* node, bool* any) {
  uint32_t mask = 0;
  *any = false;
  for (const TubeLink* link = group->links; link; link = link->next) {
    if (link->inside_area || link->PointCount() < 2) continue;
    if (link->a == node) {
      mask |= StepCode(link->points, link->points->next);
      *any = true;
    }
    if (link->b == node) {
      const TubePoint* last = link->LastPoint();
      mask |= StepCode(last, last->prev);
      *any = true;
    }
  }
  return mask;
}

void SetWord(Entity* e, uint32_t word) {
  if (auto* tube = dynamic_cast<BTubeCenter*>(e)) tube->SetConnections(word);
}

// Scenery that may be levelled goes at once, each leaving its explosion object. Buildings carry
// the levelling flag too (for their own sites) but are no scenery: a tube beside or under the
// edge of one must not flatten it.
void ClearTileScenery(int x, int y) {
  if (!theGrid) return;
  Entity* found[kMaxSceneryPerTile];
  const int count = theGrid->find_objects_at_tile(static_cast<unsigned>(x), static_cast<unsigned>(y), found,
                                                  kMaxSceneryPerTile, false);
  for (int i = 0; i < count; ++i) {
    Entity* e = found[i];
    if (!e || !e->tmpl || !(e->tmpl->flags & kTemplateFlagLevelOnDestroy) || e->IsBuilding()) continue;
    e->StartDestruction(-1.0f);
    const char* name = e->tmpl->explosion.empty() ? "Obj_destruction" : e->tmpl->explosion.c_str();
    if (Entity* x2 = CreateUnit(name, kNeutralPlayer, kNoEntityId)) {
      x2->SetPosition(e->props.x, e->props.y, e->props.height, true, false);
      x2->SetDirection(korv::rand() & 7, true);
      InitUnit(x2);
    }
  }
}

// The ground height at a world point from the four terrain samples around it; integer part.
int SampledHeight(int wx, int wy) { return theGrid ? static_cast<int>(theGrid->sample_height(wx, wy)) : 0; }

}  // namespace

int32_t TubesNet::CreateRealTubes(PlayerRecord* owner, int update_existing) {
  if (real_tubes_running_) {
    real_tubes_again_ = true;
    real_tubes_again_owner_ = owner;
    real_tubes_again_update_ |= update_existing;
    return 0;
  }
  real_tubes_running_ = true;
  int32_t rc = RealTubesPass(owner, update_existing);
  while (real_tubes_again_) {
    real_tubes_again_ = false;
    owner = real_tubes_again_owner_;
    update_existing = std::exchange(real_tubes_again_update_, 0);
    rc = RealTubesPass(owner, update_existing);
  }
  real_tubes_running_ = false;
  return rc;
}

int32_t TubesNet::RealTubesPass(PlayerRecord* owner, int update_existing) {
  GameServer& server = theGameServer();
  if (server.tube_request_pending || theGameState != kInGame) return 0;
  LogEai(" CreateRealTubes (Tubes Net)\n");
  if (!owner) owner = player;
  const int playerIndex = owner ? owner->index : PlayerIndex();

  FreeChain(tube_centre_requests);
  auto prepend = [this](uint32_t word, int x, int y, int number, TubeNode* node) {
    auto* r = new TubeCentreRequest;
    r->word = static_cast<uint16_t>(word);
    r->x = x;
    r->y = y;
    r->group_number = number;
    r->node = node;
    r->next = tube_centre_requests;
    tube_centre_requests = r;
  };

  int number = 0;
  for (TubeGroup* group = main_groups; group; group = group->next) {
    ++number;
    for (TubeLink* link = group->links; link; link = link->next) {
      link->inside_area = 0;
      for (const BuildingArea* area = areas; area; area = area->next)
        if (area->building && HasTubeNetFlag(area->building) && area->Contains(link->a->x, link->a->y) &&
            area->Contains(link->b->x, link->b->y)) {
          link->inside_area = 1;
          break;
        }
    }
    for (TubeNode* node = group->nodes; node; node = node->next) {
      if (!node->changed) continue;
      node->changed = 0;
      bool any = false;
      const uint32_t mask = NodeMask(group, node, &any);
      if (any) prepend(mask | 0x100u, node->x, node->y, number, node);
    }
    for (TubeLink* link = group->links; link; link = link->next) {
      if (link->inside_area || link->PointCount() < 3) continue;
      for (TubePoint* p = link->points->next; p && p->next; p = p->next)
        prepend(StepCode(p, p->prev) | StepCode(p, p->next), p->x, p->y, number, link->a);
    }
  }

  // Walked off the net: what the creations below set off may rebuild or free the net's list.
  TubeCentreRequest* requests = std::exchange(tube_centre_requests, nullptr);
  int requested = 0;
  for (const TubeCentreRequest* r = requests; r; r = r->next) {
    uint32_t side = 0;
    Entity* found = nullptr;
    for (Entity* e = owner ? owner->first_entity : nullptr; e; e = e->next) {
      if (side == 0 && HasTubeNetFlag(e)) {
        int left, right, top, bottom;
        BuildingAreaRect(e, &left, &right, &top, &bottom);
        if (left <= r->x && r->x <= right && top <= r->y && r->y <= bottom) {
          side = SideCode(r->x, r->y, left, right, top, bottom);
          if (found) {
            const uint32_t word = WordWithSide(r->word, side);
            SetWord(found, word);
            server.ChangeTubeParamsDWORD(found->props.id, 7, word, playerIndex);
          }
        }
      }
      if (e->TypeId() == kTypeTubeCenterId && (update_existing & 0xFF)) {
        int tx, ty;
        EntityTile(e, &tx, &ty);
        if (tx == r->x && ty == r->y) {
          found = e;
          const uint32_t word = WordWithSide(r->word, side);
          SetWord(e, word);
          server.ChangeTubeParamsDWORD(e->props.id, 7, word, playerIndex);
        }
      }
    }
    if (found) continue;

    int wx = 0, wy = 0;
    if (theGrid) theGrid->grid_to_world(2 * r->x, 2 * r->y, &wx, &wy);
    wx += 8;
    wy += 8;
    const int height = SampledHeight(wx, wy);
    ClearTileScenery(r->x, r->y);
    EntityCreateParams c;
    c.class_name = "TubeCenter";
    c.owner = playerIndex;
    c.x = wx;
    c.y = wy;
    c.height = height;
    c.direction = 0;
    c.tube_connection_word = static_cast<uint16_t>(WordWithSide(r->word, side));
    c.tube_link = r->group_number == hq_group_index ? r->group_number + 1 : -(r->group_number + 1);
    server.CreateEntity(c);
    ++requested;
  }
  if (tube_centre_requests) FreeChain(requests);
  else tube_centre_requests = requests;
  if (requested > 0) server.SetLastTubeSegmentFlag(playerIndex);
  server.SetLastCHParamFlag(playerIndex);
  return 0;
}

void TubesNet::RegisterTubeEntity(Entity* entity, uint32_t word, int32_t net_code) {
  if (!entity) return;
  SetWord(entity, word & 0xFFFFu);
  entity->ApplyNetCommand(7, static_cast<int>(word & 0xFFFFu));
  entity->props.tube_state = std::abs(net_code) - 1;
  entity->props.tube_connected = net_code >= 2 ? 1 : 0;
  AssignBuildEnt(entity);
}

void TubesNet::AssignBuildEnt(Entity* entity) {
  LogEai(" AssignBuildEnt (Tubes Net)\n");
  if (!entity) return;
  int x, y;
  EntityTile(entity, &x, &y);
  for (TubeGroup* list : {main_groups, plan_groups})
    for (TubeGroup* group = list; group; group = group->next) {
      for (TubeLink* link = group->links; link; link = link->next)
        for (TubePoint* p = link->points; p; p = p->next)
          if (p->x == x && p->y == y) p->tube = entity;
      for (TubeNode* node = group->nodes; node; node = node->next)
        if (node->x == x && node->y == y) {
          node->tube = entity;
          break;
        }
    }
}

void TubesNet::RefreshDirtyNodes() {
  GameServer& server = theGameServer();
  for (const DirtyNodeEntry* d = dirty_nodes; d; d = d->next) {
    if (!d->node || !d->group) continue;
    bool any = false;
    const uint32_t mask = NodeMask(d->group, d->node, &any);
    Entity* tube = d->node->tube;
    if (tube && tube->TypeId() == kTypeTubeCenterId) {
      if (auto* centre = dynamic_cast<BTubeCenter*>(tube)) centre->SetDirectionBits(static_cast<int>(mask));
      server.ChangeEntityParam(tube->props.id, 6, static_cast<int>(mask));
    }
  }
  while (dirty_nodes) {
    DirtyNodeEntry* next = dirty_nodes->next;
    delete dirty_nodes;
    dirty_nodes = next;
  }
}

void TubesNet::DestroyLinkTubes(TubeLink* link) {
  if (!link || !link->points) return;
  link->points->tube = nullptr;  // the node's
  for (TubePoint* p = link->points->next; p && p->next; p = p->next) {
    if (p->tube) DestroyTubeWithBurst(p->tube);
    p->tube = nullptr;
  }
  if (TubePoint* last = link->LastPoint()) last->tube = nullptr;
}

void DestroyTubeWithBurst(Entity* tube) {
  if (!tube) return;
  const int x = tube->props.x, y = tube->props.y, height = tube->props.height;
  theGameServer().DestroyEntity(tube->props.id);
  if (Entity* burst = CreateUnit("explo_pipe", kNeutralPlayer, kNoEntityId)) {
    burst->SetPosition(x, y, height, true, false);
    burst->SetDirection(korv::rand() & 7, true);
    InitUnit(burst);
  }
}
