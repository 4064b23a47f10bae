/*
 * Plans what a computer player builds, researches and trains. Work sits in three lists (work,
 * research, unit requests) whose entries name an ItemsNet item and a remaining count; each pass of
 * a step picks the list furthest behind its target share and orders the first missing requirement
 * of one of its entries. A ProducerSlot ties that order to its entry, so when the template is
 * reported finished the step can free the slot, lower the count and refill drained lists from the
 * build blocks or the quickest research. Slots point into the lists without owning entries, so
 * they must be released before a list is deleted. FindKeyItems has to run before MakeBuildBlocks,
 * which turns type ids into items through its results.
 */
#include "ai/EAIPlanner.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "ai/EAIController.h"
#include "buildings/BAcademy.h"
#include "buildings/BHQEconomyMode.h"
#include "buildings/ItemsNet.h"
#include "core/PlayerTable.h"
#include "net/GameServer.h"
#include "objects/Entity.h"
#include "scenario/UnitTemplate.h"
#include "services/CLogManager.h"
#include "terrain/Grid.h"
#include "terrain/GridTypes.h"

using C = EAIController;

// The position here is also the index into keyItems, so reordering this table moves the key items
// with it.
const int EAIPlanner::kKeyTypes[kBuildingKeys] = {
    C::kTypeEconomyHQ,      C::kTypeAldiniumMine,   C::kTypeIronMine,           C::kTypePumpingStation,
    C::kTypePowerPlant,     C::kTypeSteelWorks,     C::kTypeSpecialSteelWorks,  C::kTypeAcademy,
    C::kTypeRelayPost,      C::kTypeWindmill,       C::kTypeSolarPlant,         C::kTypeTidalPlant,
    C::kTypeLightFactory,   C::kTypeStructuresFactory, C::kTypeHeavyFactory,    C::kTypeAirplaneFactory,
    C::kTypeBigAirport,     C::kTypeShipyard,       C::kTypeHarbour};
// Each type takes three consecutive keyItems, one per upgrade level. Steel works is index 3, so
// its level 2 sits at kKeyUpgrades + 3 * 3 + 1, that is kKeyUpgrades + 10.
const int EAIPlanner::kUpgradeTypes[6] = {C::kTypeAldiniumMine, C::kTypeIronMine,       C::kTypePowerPlant,
                                          C::kTypeSteelWorks,   C::kTypePumpingStation, C::kTypeSpecialSteelWorks};

namespace {

// Must stay above kTimeLimit: a node with no known research time keeps this value and is rejected
// by the limit test.
constexpr float kNoTime = 10000000.0f;
constexpr float kTimeLimit = 1000000.0f;

// Relies on the research kind and the three upgrade kinds being consecutive in the enum.
bool IsResearchKind(int kind) { return kind >= ItemsNet::kResearch && kind <= ItemsNet::kUpgrade3; }

// A null pointer or an entity that is not a building fails the cast and counts as unfinished.
bool Finished(const Entity* e) {
  const auto* b = dynamic_cast<const BuildingBase*>(e);
  return b && b->state == Working;
}

bool Lists(const UnitTemplate* producer, const UnitTemplate* unit) {
  return producer && std::find(producer->children.begin(), producer->children.end(), unit) != producer->children.end();
}

// Slots keep ids instead of pointers, so a producer that has left the game shows up here as null.
Entity* Resolve(uint32_t id) { return id == kNoEntityId ? nullptr : theGameServer().FindEntityById(id); }

}  // namespace

EAIPlanner::EAIPlanner(EAIController* c) : controller(c) { std::fill(std::begin(keyItems), std::end(keyItems), -1); }

EAIPlanner::~EAIPlanner() {
  DeleteSlots(&hqSlots);
  DeleteSlots(&producers);
  DeleteList(&workList);
  DeleteList(&researchList);
  DeleteList(&unitRequests);
  for (BuildBlock& b : blocks) DeleteList(&b.entries);
  while (FailedPlacement* f = failedPlacements) {
    failedPlacements = f->next;
    delete f;
  }
}

ItemsNet* EAIPlanner::Net() const { return controller ? controller->GetItemsNet() : nullptr; }

// Takes any index: -1 or one past the net gives kNone, so callers can pass an unset key item
// without checking it first.
int EAIPlanner::ItemKind(int item) const {
  const ItemsNet* net = Net();
  return net && item >= 0 && item < net->NodeCount() ? net->GetNode(item).kind : ItemsNet::kNone;
}

const UnitTemplate* EAIPlanner::ItemTemplate(int item) const {
  const ItemsNet* net = Net();
  return net && item >= 0 && item < net->NodeCount() ? net->GetNode(item).tmpl : nullptr;
}

// These buildings are ordered like units, from a producer whose template lists them, instead of
// being placed through the HQ with creators.
bool EAIPlanner::CountsAsUnit(int item) const {
  const UnitTemplate* t = ItemTemplate(item);
  if (!t || ItemKind(item) != ItemsNet::kBuilding) return false;
  const int type = t->type_id;
  return type == C::kTypeMilitaryHQ || type == C::kTypePillbox || type == C::kTypeSmallAirport ||
         type == C::kTypeERPMilitary;
}

// ---- Lists ----

WorkEntry* EAIPlanner::Append(WorkEntry** list, int item, int count) {
  // Walking the links instead of the nodes lets an empty list take the same path, and appending at
  // the tail keeps the order in which blocks name their work.
  WorkEntry** link = list;
  while (*link) link = &(*link)->next;
  *link = new WorkEntry{item, count, nullptr, 0, 0};
  return *link;
}

// Leaves the head null. Slots that still point at these entries would dangle, so call ReleaseSlots
// first while slots are alive.
void EAIPlanner::DeleteList(WorkEntry** list) {
  while (WorkEntry* e = *list) {
    *list = e->next;
    delete e;
  }
}

void EAIPlanner::DeleteSlots(ProducerSlot** list) {
  while (ProducerSlot* s = *list) {
    *list = s->next;
    delete s;
  }
}

// Detaches the slots whose entry is in this list. Orders already given are not cancelled; the
// planner just stops waiting for them.
void EAIPlanner::ReleaseSlots(const WorkEntry* list) {
  for (ProducerSlot* head : {hqSlots, producers})
    for (ProducerSlot* s = head; s; s = s->next) {
      if (!s->entry) continue;
      for (const WorkEntry* e = list; e; e = e->next)
        if (s->entry == e) {
          s->item = -1;
          s->entry = nullptr;
          break;
        }
    }
}

// The same index selects the list's share in targets and effort: 0 work, 1 research, 2 unit
// requests.
WorkEntry** EAIPlanner::List(int list) {
  return list == 0 ? &workList : list == 1 ? &researchList : &unitRequests;
}

// Compares the item actually ordered, which may be a prerequisite of the slot's entry and not the
// entry's own item.
bool EAIPlanner::IsInProgress(int item) const {
  for (const ProducerSlot* head : {hqSlots, producers})
    for (const ProducerSlot* s = head; s; s = s->next)
      if (s->item == item) return true;
  return false;
}

bool EAIPlanner::IsFailed(const UnitTemplate* t) const {
  for (const FailedPlacement* f = failedPlacements; f; f = f->next)
    if (f->tmpl == t) return true;
  return false;
}

// True when the next thing this item needs is another item whose building found no site. The
// item's own failure is left to IsFailed.
bool EAIPlanner::WaitsOnFailed(int item) {
  const int next = item >= 0 ? Net()->FindFirstMissingRequirement(item) : -1;
  const UnitTemplate* t = next >= 0 && next != item ? ItemTemplate(next) : nullptr;
  return t && IsFailed(t);
}

void EAIPlanner::AddFailed(const UnitTemplate* t) { failedPlacements = new FailedPlacement{t, failedPlacements}; }

// The HQ can have several buildings under way, so its chain grows by one slot when all are busy.
// It needs a first slot from AddBuilding to copy the producer id from, and returns null without
// one.
ProducerSlot* EAIPlanner::FreeHQSlot() {
  ProducerSlot** link = &hqSlots;
  for (; *link; link = &(*link)->next)
    if ((*link)->item < 0) return *link;
  if (!hqSlots) return nullptr;
  *link = new ProducerSlot{hqSlots->producer, -1, nullptr, nullptr};
  return *link;
}

// ---- Key items and blocks ----

void EAIPlanner::FindKeyItems() {
  // Keys the net has no node for stay -1. If several nodes match one key, the last one wins.
  std::fill(std::begin(keyItems), std::end(keyItems), -1);
  const ItemsNet* net = Net();
  for (int i = 0; net && i < net->NodeCount(); ++i) {
    const ItemsNet::Node& n = net->GetNode(i);
    if (!n.tmpl) continue;
    if (n.kind == ItemsNet::kBuilding || n.kind == ItemsNet::kUnit) {
      for (int k = 0; k < kBuildingKeys; ++k)
        if (kKeyTypes[k] == n.tmpl->type_id) keyItems[k] = i;
    } else if (n.kind >= ItemsNet::kUpgrade1 && n.kind <= ItemsNet::kUpgrade3) {
      for (int k = 0; k < 6; ++k)
        if (kUpgradeTypes[k] == n.tmpl->type_id) keyItems[kKeyUpgrades + 3 * k + (n.kind - ItemsNet::kUpgrade1)] = i;
    }
  }
}

// Level 0 asks for the building itself and 1 to 3 for its upgrades. An unknown type or another
// level gives -1.
int EAIPlanner::KeyItemOfType(int type, int level) const {
  if (level == 0) {
    for (int k = 0; k < kBuildingKeys; ++k)
      if (kKeyTypes[k] == type) return keyItems[k];
    return -1;
  }
  for (int k = 0; k < 6; ++k)
    if (kUpgradeTypes[k] == type && level >= 1 && level <= 3) return keyItems[kKeyUpgrades + 3 * k + level - 1];
  return -1;
}

// Rows are type id, upgrade level and count. For buildings the count is a total to own, not an
// addition: owning one of type 57 satisfies {57, 0, 1} in the first block but leaves {57, 0, 2} in
// the second open.
void EAIPlanner::MakeBuildBlocks() {
  struct Row {
    int type, level, count;
  };
  static const std::vector<Row> kTable[kBlocks] = {
      {{57, 0, 1}, {61, 0, 1}, {48, 0, 1}, {55, 0, 1}, {49, 0, 1}},
      {{55, 0, 2}, {57, 0, 2}, {63, 0, 2}, {55, 1, 1}, {48, 1, 1}, {49, 1, 1}, {61, 1, 1}, {55, 0, 3}, {61, 0, 2},
       {63, 0, 2}, {55, 2, 1}, {48, 2, 1}, {49, 2, 1}, {61, 2, 1}, {55, 3, 1}, {48, 3, 1}, {49, 3, 1}, {61, 3, 1}},
      {{57, 0, 3}, {56, 0, 1}, {48, 0, 2}, {49, 0, 2}, {58, 0, 1}, {56, 1, 1}, {56, 0, 2}, {50, 0, 1}, {65, 0, 1},
       {53, 0, 1}, {56, 2, 1}},
      {{56, 0, 6}, {63, 0, 4}, {52, 0, 1}, {57, 0, 3}, {55, 0, 4}, {61, 0, 2}, {53, 0, 3}},
      {{52, 0, 7}, {64, 0, 1}, {51, 0, 10}, {56, 3, 1}, {54, 0, 2}, {50, 0, 10}, {57, 0, 8}, {61, 0, 4}, {55, 0, 7},
       {48, 0, 3}, {49, 0, 3}},
      {{50, 0, 1}},
      {{54, 0, 1}},
      {{51, 0, 1}},
      {{53, 0, 1}, {65, 0, 1}},
      {{52, 0, 1}, {64, 0, 1}},
      {{58, 0, 4}},
      {{60, 0, 3}, {58, 0, 8}, {59, 0, 6}},
  };
  for (int b = 0; b < kBlocks; ++b) {
    DeleteList(&blocks[b].entries);
    blocks[b].done = 0;
    // A type absent from the net is added with item -1; ApplyToDoBlc finds no kind for it and
    // passes over it, so it does not hold up the phase.
    for (const Row& r : kTable[b]) Append(&blocks[b].entries, KeyItemOfType(r.type, r.level), r.count);
  }
}

// ---- Producers ----

void EAIPlanner::AddBuilding(Entity* b) {
  if (!b || !b->tmpl) return;
  const uint32_t id = b->props.id;
  if (b->TypeId() == C::kTypeEconomyHQ) {
    if (!hqSlots) {
      hqSlots = new ProducerSlot{id, -1, nullptr, nullptr};
      return;
    }
    // A different HQ takes over the whole chain, with the orders already recorded in it, instead
    // of starting a second one.
    if (hqSlots->producer != id) {
      for (ProducerSlot* s = hqSlots; s; s = s->next) s->producer = id;
      return;
    }
  }
  // An academy is admitted even with no children, because FindProducer picks it for research by
  // type and not by its child list.
  if (b->TypeId() != C::kTypeAcademy && b->tmpl->children.empty()) return;
  for (const ProducerSlot* s = producers; s; s = s->next)
    if (s->producer == id) return;
  ProducerSlot** link = &producers;
  while (*link) link = &(*link)->next;
  *link = new ProducerSlot{id, -1, nullptr, nullptr};
}

// Besides dropping the producer, this takes the building's template off the failed list, so
// CreateBuilding will search for a site again.
void EAIPlanner::RemoveBuilding(Entity* b) {
  if (!b) return;
  // Leading entries of the template, then the first later one.
  FailedPlacement** link = &failedPlacements;
  while (*link && (*link)->tmpl == b->tmpl) {
    FailedPlacement* f = *link;
    *link = f->next;
    delete f;
  }
  for (; *link; link = &(*link)->next)
    if ((*link)->tmpl == b->tmpl) {
      FailedPlacement* f = *link;
      *link = f->next;
      delete f;
      break;
    }
  // Only the in-progress mark is cleared. The count stays as it was, so a later step orders the
  // lost work again.
  auto dropSlot = [](ProducerSlot* s) {
    if (s->entry) s->entry->inProgress = 0;
  };
  const uint32_t id = b->props.id;
  if (b->TypeId() == C::kTypeEconomyHQ && hqSlots && hqSlots->producer == id) {
    for (ProducerSlot* s = hqSlots; s; s = s->next) dropSlot(s);
    // Without HQ slots StepAt returns at once, so planning rests until AddBuilding reports an HQ.
    DeleteSlots(&hqSlots);
  }
  for (ProducerSlot** p = &producers; *p;) {
    if ((*p)->producer != id) {
      p = &(*p)->next;
      continue;
    }
    ProducerSlot* s = *p;
    *p = s->next;
    dropSlot(s);
    delete s;
  }
}

// Returns a slot able to take the item, or null when no suitable producer is idle. It also prunes
// dead producers on the way.
ProducerSlot* EAIPlanner::FindProducer(int item) {
  const int kind = ItemKind(item);
  if (kind == ItemsNet::kBuilding && !CountsAsUnit(item)) {
    if (!hqSlots) return nullptr;
    FreeHQSlot();
    return hqSlots;
  }
  // Producers that left the game without passing through RemoveBuilding are freed here.
  for (ProducerSlot** p = &producers; *p;) {
    if (Resolve((*p)->producer)) {
      p = &(*p)->next;
      continue;
    }
    ProducerSlot* s = *p;
    *p = s->next;
    if (s->entry) s->entry->inProgress = 0;
    delete s;
  }
  if (IsResearchKind(kind)) {
    // The pruning above guarantees that Resolve succeeds here, which is why the result is used
    // without a null test.
    for (ProducerSlot* s = producers; s; s = s->next) {
      Entity* e = Resolve(s->producer);
      if (e->TypeId() == C::kTypeAcademy && e->props.creations.empty()) return s;
    }
    return nullptr;
  }
  if (kind == ItemsNet::kUnit || kind == ItemsNet::kBuilding) {
    const UnitTemplate* unit = ItemTemplate(item);
    for (ProducerSlot* s = producers; s; s = s->next) {
      Entity* e = Resolve(s->producer);
      // Idle is judged by the entity's own creation queue, so work queued from elsewhere also
      // makes a producer busy.
      if (Lists(e->tmpl, unit) && e->props.creations.empty()) return s;
    }
  }
  return nullptr;
}

// Lists the finished HQs, big airports and harbours as possible targets and picks one as the
// actual target. It stays -1 if none is on the tubes with room for the unit; if several qualify,
// the last in the entity list wins.
void EAIPlanner::FillDeliveryTargets(Entity* producer, const UnitTemplate* unit) {
  EntityProps& p = producer->props;
  p.creation_targets.clear();
  p.creation_target = -1;
  const PlayerRecord* rec = controller->player;
  for (Entity* e = rec ? rec->first_entity : nullptr; e; e = e->next) {
    const int type = e->TypeId();
    if ((type != C::kTypeEconomyHQ && type != C::kTypeBigAirport && type != C::kTypeHarbour) || !Finished(e)) continue;
    p.creation_targets.push_back(static_cast<int>(e->props.id));
    // The factory delivers only through the tubes: a target off them held the first unit for ever.
    if (e->props.tube_connected && e->HasCargoSpaceFor(unit)) p.creation_target = static_cast<int>(e->props.id);
  }
}

// Buildings still under construction count too, as no state is checked; ApplyToDoBlc therefore
// does not ask again for one already being built.
int EAIPlanner::CountOwned(const UnitTemplate* t) const {
  const PlayerRecord* rec = controller->player;
  int n = 0;
  for (const Entity* e = rec ? rec->first_entity : nullptr; e; e = e->next)
    if (e->tmpl == t && e->props.owner == rec->index) ++n;
  return n;
}

// ---- Placing buildings ----

bool EAIPlanner::CreateBuilding(int item, bool create, int creators, uint8_t* placedFlag) {
  const UnitTemplate* t = ItemTemplate(item);
  const ItemsNet* net = Net();
  const ItemsNet::Node* node = net && item >= 0 && item < net->NodeCount() ? &net->GetNode(item) : nullptr;
  LogEai(" create building : %s      bonus : %d      price : %d\n", t ? t->name.c_str() : "",
         node ? node->counters[2] : 0, node ? node->counters[4] : 0);
  // The return value does not tell whether something was placed: it is also true for a type
  // already on the failed list. Callers that need to know read placedFlag.
  if (placedFlag) *placedFlag = 0;
  if (!t) return false;
  if (IsFailed(t)) return true;
  const int width = t->footprint.length, depth = t->footprint.width;
  const Entity* hq = controller->EconomyHQ();
  if (!hq) return false;
  const int rule = BHQEconomyMode::BuildPlaceKindOfType(t->type_id);
  int x = hq->props.x, y = hq->props.y, orientation = 0;
  bool found = controller->FindNearestPlaceInPlan(x, y, width, depth, rule, orientation, t);
  if (!found) {
    // The searches return the site through these variables, so they are set back to the HQ before
    // the second, wider search.
    x = hq->props.x, y = hq->props.y, orientation = 0;
    found = controller->FindNearestPlace(x, y, width, depth, rule, orientation, (t->flags & kTemplateFlagTubeNet) != 0);
  }
  if (!found) {
    // Remembered so that later calls skip both searches until a building of this template is
    // removed.
    AddFailed(t);
    return false;
  }
  // With create false this is only a probe for a site, though a failed probe is still recorded
  // above.
  if (!create) return true;
  // The node is marked done when the order is given, not when the building is complete.
  Net()->SetDone(t, ItemsNet::kBuilding, true);
  int w = width, d = depth;
  // Orientations 2 and 3 turn the building sideways, so its sides trade places before the tiles
  // are counted.
  if (orientation & 2) std::swap(w, d);
  // Rounds each side up to whole 16-unit tiles, at least one: a side of 40 takes (40 + 15) >> 4 =
  // 3 tiles.
  const int nx = std::max(1, (w + 15) >> 4), nz = std::max(1, (d + 15) >> 4);
  EntityCreateParams r;
  r.class_name = t->name;
  r.owner = controller->PlayerIndex();
  // Gives the centre of the occupied tiles, not of the footprint. A side of 40 on 3 tiles adds 20
  // + (48 - 40) / 2 = 24, half of 48.
  r.x = x + (w >> 1) + ((16 * nx - w) >> 1);
  r.y = y + (d >> 1) + ((16 * nz - d) >> 1);
  r.height = 0;
  r.direction = static_cast<uint8_t>(orientation);
  r.construction_state = 0;
  r.carrier = -1;
  // The creator count travels in one byte, so it is clamped instead of being allowed to wrap.
  r.creator_argument = static_cast<uint8_t>(std::clamp(creators, 0, 255));
  ++buildingOrders;
  theGameServer().CreateEntity(r);
  if (placedFlag) *placedFlag = 1;
  return true;
}

void EAIPlanner::CreateBuildingAt(int tileX, int tileY, int item, bool create, int creators) {
  const UnitTemplate* t = ItemTemplate(item);
  const ItemsNet* net = Net();
  const ItemsNet::Node* node = net && item >= 0 && item < net->NodeCount() ? &net->GetNode(item) : nullptr;
  LogEai(" create building : %s      bonus : %d      price : %d\n", t ? t->name.c_str() : "",
         node ? node->counters[2] : 0, node ? node->counters[4] : 0);
  // The caller has chosen the tile, so there is no site search and the failed list is neither read
  // nor changed.
  if (!create || !t) return;
  Net()->SetDone(t, ItemsNet::kBuilding, true);
  const int w = t->footprint.length, d = t->footprint.width;
  const int nx = std::max(1, (w + 15) >> 4), nz = std::max(1, (d + 15) >> 4);
  EntityCreateParams r;
  r.class_name = t->name;
  r.owner = controller->PlayerIndex();
  // Converts the tile's corner to world units, then centres as CreateBuilding does: tile 2 with a
  // side of 40 gives 32 - kGridWorldHalf + 20 + 4.
  r.x = tileX * 16 - kGridWorldHalf + (w >> 1) + ((16 * nx - w) >> 1);
  r.y = tileY * 16 - kGridWorldHalf + (d >> 1) + ((16 * nz - d) >> 1);
  // The four samples around the point, weighted in eighths.
  r.height = theGrid ? static_cast<int>(theGrid->sample_height(r.x, r.y)) : 0;
  r.direction = 0;
  r.construction_state = 0;
  r.carrier = -1;
  r.creator_argument = static_cast<uint8_t>(std::clamp(creators, 0, 255));
  ++buildingOrders;
  theGameServer().CreateEntity(r);
}

// ---- Phases ----

bool EAIPlanner::ApplyToDoBlc(BuildBlock& block) {
  LogEai(" ApplyToDoBlc\n");
  bool appended = false;
  for (WorkEntry* e = block.entries; e; e = e->next) {
    if (e->done) continue;
    const UnitTemplate* t = ItemTemplate(e->item);
    const int kind = ItemKind(e->item);
    // An entry that waits on a building without a site is passed over as that building's own
    // entries are: it would hold the phase for good (a map without the deposit for a mine).
    if ((t && IsFailed(t)) || WaitsOnFailed(e->item)) {
      e->done = 1;
    } else if (kind == ItemsNet::kBuilding) {
      if (CountOwned(t) >= e->count) {
        e->done = 1;
      } else {
        // The entry is left open on purpose: once the work list drains, the block is applied again
        // and the owned count decides whether it is done.
        Append(&workList, e->item, e->count);
        appended = true;
      }
    } else if (kind == ItemsNet::kUnit) {
      Append(&workList, e->item, e->count);
      // Units are closed as soon as they are queued, so a block asks for them once until phase 0
      // resets it.
      e->done = 1;
      appended = true;
    } else if (IsResearchKind(kind)) {
      if (Net()->GetNode(e->item).done) {
        e->done = 1;
      } else {
        Append(&workList, e->item, e->count);
        appended = true;
      }
    }
  }
  // True means the block had nothing left to queue, which lets the phase move on.
  return !appended;
}

void EAIPlanner::AdvancePhase() {
  auto setTargets = [this](float a, float b, float c) {
    // Scales the three weights to shares that add up to 1: 5, 3, 2 become 0.5, 0.3, 0.2.
    const float sum = a + b + c;
    if (std::fabs(sum) < 0.01f) a = b = c = 0.0f;
    else a /= sum, b /= sum, c /= sum;
    targets[0] = a, targets[1] = b, targets[2] = c;
  };
  // False when the block appended work (the caller returns).
  auto apply = [this](int number) {
    // Blocks are numbered from 1 here but stored from 0.
    BuildBlock& b = blocks[number - 1];
    if (b.done) return true;
    b.done = ApplyToDoBlc(b) ? 1 : 0;
    return b.done != 0;
  };
  // Loops so that a phase with nothing to do passes straight to the next one within the same call.
  for (;;) {
    switch (phase) {
      case 0:
        for (BuildBlock& b : blocks) {
          b.done = 0;
          for (WorkEntry* e = b.entries; e; e = e->next) e->done = 0;
        }
        phase = 1;
        break;
      case 1:
        if (workList) return;
        setTargets(1.0f, 0.0f, 0.0f);
        // Returning here keeps the phase, so the next call with a drained work list checks the
        // same block again before going on.
        if (!apply(1)) return;
        phase = 2;
        break;
      case 2:
        if (workList) return;
        setTargets(5.0f, 3.0f, 2.0f);
        if (!apply(2) || !apply(3)) return;
        phase = 3;
        break;
      default: {
        if (workList) return;
        targets[0] = baseWeights[0], targets[1] = baseWeights[1], targets[2] = baseWeights[2];
        const float u = targets[2];
        // Rows are tried in order and the first block that queues work ends the call. With u =
        // 0.35 and all switches on, block 6 comes first, then 9, then 7; blocks 8 and 10 miss
        // their 0.4 and wait for the fixed order below.
        const struct {
          int block, enabled;
          float above;
        } kMilitary[] = {{6, kLightFactory, 0.3f}, {9, kNaval, 0.4f},     {7, kStructures, 0.4f},
                         {6, kLightFactory, 0.1f}, {9, kNaval, 0.2f},     {7, kStructures, 0.3f},
                         {8, kHeavyFactory, 0.4f}, {10, kAir, 0.4f}};
        for (const auto& m : kMilitary)
          if (blockEnabled[m.enabled] && u > m.above && !apply(m.block)) return;
        // The fallback ignores the switches and thresholds. Blocks already done pass at once, so
        // only the remaining ones can queue work.
        for (int b : {4, 6, 9, 7, 8, 10, 11, 12, 5})
          if (!apply(b)) return;
        // Every block is done or named nothing to do: list 1 stays empty, and the step takes it as
        // exhausted instead of asking again.
        return;
      }
    }
  }
}

void EAIPlanner::AddQuickestResearch() {
  if (phase != 3) return;
  // One waiting entry is enough; another is added only when all the present ones are in progress.
  for (const WorkEntry* e = researchList; e; e = e->next)
    if (!e->inProgress) return;
  const ItemsNet* net = Net();
  int best = -1;
  float bestTime = kNoTime;
  for (int n = net ? net->AvailableHead() : -1; n >= 0 && n < net->NodeCount(); n = net->GetNode(n).avail_next) {
    if (IsInProgress(n)) continue;
    const ItemsNet::Node& node = net->GetNode(n);
    float time = kNoTime;
    if (node.tmpl) {
      const UnitTemplate* t = node.tmpl;
      switch (node.kind) {
        case ItemsNet::kResearch: time = float(UnitTemplate::GetCreationTime(t->research_unit)); break;
        case ItemsNet::kUpgrade1: time = float(UnitTemplate::GetCreationTime(t->research_upg1)); break;
        case ItemsNet::kUpgrade2: time = float(UnitTemplate::GetCreationTime(t->research_upg2)); break;
        case ItemsNet::kUpgrade3: time = float(UnitTemplate::GetCreationTime(t->research_upg3)); break;
        default: break;
      }
    }
    if (time < kTimeLimit && time < bestTime) best = n, bestTime = time;
  }
  // With no candidate, best is still -1. The step sets such an entry's count to 0, and FinishList
  // then clears it.
  Append(&researchList, best, 1);
}

// ---- The step ----

void EAIPlanner::Restart() {
  // The planner's own orders create entities, whose creation asks for a restart: the running step
  // plans with them already.
  if (inStep_) return;
  phase = 0;
  // Must come before the deletes below, or slots would keep pointers to freed entries. Unit
  // requests and their slots survive a restart.
  ReleaseSlots(workList);
  ReleaseSlots(researchList);
  DeleteList(&workList);
  DeleteList(&researchList);
  targets[0] = targets[1] = targets[2] = 0.0f;
  Step(nullptr, nullptr);
}

// A list is finished when no entry has a count left, which includes an empty list. It is then
// cleared and, for lists 0 and 1, refilled.
bool EAIPlanner::FinishList(int list) {
  WorkEntry** l = List(list);
  for (const WorkEntry* e = *l; e; e = e->next)
    if (e->count != 0) return false;
  ReleaseSlots(*l);
  DeleteList(l);
  if (list == 0) AdvancePhase();
  else if (list == 1) AddQuickestResearch();
  return true;
}

// Creators allowed for one building. With 12 in total and 5 free, phase 1 gives 6 cut to 5, phase
// 3 gives 3 and other phases 1. The result is 0 when none are free.
int EAIPlanner::CreatorLimit(int phase, int free, int total) {
  int limit = 1;
  if (phase == 1 || phase == 2) limit = total / 2;
  else if (phase == 3) limit = total / 4;
  return std::min(std::max(limit, 1), std::max(free, 0));
}

void EAIPlanner::Step(const UnitTemplate* finished, Entity*) {
  // Orders given below can call back into the planner; a nested call would change the lists while
  // they are being walked.
  if (inStep_) return;
  inStep_ = true;
  StepAt(finished, 0);
  inStep_ = false;
}

void EAIPlanner::StepAt(const UnitTemplate* finished, int depth) {
  if (!hqSlots) return;
  if (finished) {
    bool matched = false;
    for (ProducerSlot* head : {hqSlots, producers})
      for (ProducerSlot* s = head; s; s = s->next) {
        // Matching goes by template, not by entity, so each slot waiting for this template is
        // released.
        if (s->item < 0 || ItemTemplate(s->item) != finished) continue;
        if (WorkEntry* e = s->entry) {
          e->inProgress = 0;
          // The count drops only if the entry's own item was finished. After a prerequisite, the
          // entry just becomes free to order its next requirement.
          if (s->item == e->item && e->count > 0) --e->count;
        }
        s->item = -1;
        s->entry = nullptr;
        matched = true;
      }
    for (int l = 0; l < 3; ++l) FinishList(l);
    // Something the planner was not waiting for leads to no new orders, though drained lists have
    // been refilled by now.
    if (!matched) return;
  } else {
    if (!workList) AdvancePhase();
    AddQuickestResearch();
  }

  // The creator budget.
  auto* hq = dynamic_cast<BHQEconomyMode*>(controller->EconomyHQ());
  int free = 0, total = 0;
  if (hq) {
    // Can go below zero when more creators are requested than are free; CreatorLimit treats that
    // as none.
    free = static_cast<int>(hq->free_creators.size()) - hq->CountRequestedCreators(-1);
    total = static_cast<int>(hq->free_creators.size() + hq->working_creators.size());
  }
  const int limit = CreatorLimit(phase, free, total);

  bool exhausted[3] = {};
  for (int pass = 0; pass < kMaxPasses; ++pass) {
    // Without creators no building can be placed, so going on makes sense only while some producer
    // has an empty queue.
    if (free < 1) {
      bool idle = false;
      for (const ProducerSlot* s = producers; s && !idle; s = s->next)
        if (const Entity* e = Resolve(s->producer); e && e->props.creations.empty()) idle = true;
      if (!idle) return;
    }
    // Effort is kept between steps and rescaled to shares on each pass, so older spending
    // gradually loses weight.
    const float sum = effort[0] + effort[1] + effort[2];
    for (float& e : effort) e = std::fabs(sum) < 0.01f ? 0.0f : e / sum;
    float r[3];
    for (int i = 0; i < 3; ++i) {
      // The ratio shows how far a list is behind. Targets 0.5, 0.3, 0.2 against effort 0.5, 0.2,
      // 0.3 give 1.0, 1.5 and 0.67, so research goes next.
      r[i] = effort[i] < 0.01f ? targets[i] : targets[i] / effort[i];
      if (targets[i] <= 0.01f || exhausted[i]) r[i] = 0.0f;
    }
    if (r[0] <= 0.01f && r[1] <= 0.01f && r[2] <= 0.01f) return;
    int c;
    // Takes the largest ratio; on a tie the lower list number wins.
    if (r[1] > r[0]) c = r[2] > r[1] ? 2 : 1;
    else c = r[2] > r[0] ? 2 : 0;
    if (c == 1) {
      AddQuickestResearch();
      if (!researchList) {
        exhausted[1] = true;
        continue;
      }
    }
    if (c == 0 && !workList) AdvancePhase();

    bool ordered = false, changed = false;
    // Ends after one order, so the balance between the lists is worked out afresh before the next.
    for (WorkEntry* e = *List(c); e && !ordered && !changed; e = e->next) {
      if (e->inProgress || e->count == 0) continue;
      if (e->item < 0) {
        e->count = 0;
        e->done = 1;
        continue;
      }
      const int next = Net()->FindFirstMissingRequirement(e->item);
      // Nothing is missing any more, so the entry is closed and handled as a finished item, which
      // also frees slots waiting for the same template.
      if (next < 0) {
        e->count = 0;
        e->done = 1;
        // Each level closes one entry, so the entries bound the depth.
        int entries = 0;
        for (int l = 0; l < 3; ++l)
          for (const WorkEntry* w = *List(l); w; w = w->next) ++entries;
        const UnitTemplate* closed = ItemTemplate(e->item);
        if (!closed) continue;
        if (depth >= entries) {
          LogEai(" Step: %d finished entries in a row, no deeper\n", depth);
          continue;
        }
        StepAt(closed, depth + 1);
        // The lists may have been refilled under the walk.
        changed = true;
        break;
      }
      // Another entry has already ordered this prerequisite. Waiting still costs some effort,
      // which tips the balance towards the other lists.
      if (next != e->item && IsInProgress(next)) {
        effort[c] += 0.2f;
        continue;
      }
      const int kind = ItemKind(next);
      const UnitTemplate* t = ItemTemplate(next);
      if (kind == ItemsNet::kBuilding && !CountsAsUnit(next)) {
        if (free <= 0) continue;
        const int creators = std::min(free, limit);
        uint8_t placed = 0;
        CreateBuilding(next, true, creators, &placed);
        if (IsFailed(t) && c == 0) {
          // No site for it: done for now, or the entry holds its phase for good. A restart
          // looks again once the type is off the failed list.
          e->count = 0;
          e->done = 1;
          // On success the list being walked has been deleted, so the loop must stop without
          // touching e again.
          if (FinishList(c)) {
            changed = true;
            break;
          }
          continue;
        }
        if (IsFailed(t) || !placed) continue;
        // The budget was read once before the passes, so it is reduced here by hand.
        free -= creators;
        effort[c] += 0.4f;
        e->inProgress = 1;
        if (ProducerSlot* s = FreeHQSlot()) s->item = next, s->entry = e;
        ordered = true;
      } else if (kind == ItemsNet::kUnit || kind == ItemsNet::kBuilding) {
        ProducerSlot* s = FindProducer(next);
        Entity* producer = s ? Resolve(s->producer) : nullptr;
        // No idle producer for this item; a later entry may still find one.
        if (!producer) continue;
        FillDeliveryTargets(producer, t);
        producer->props.AddCreation(t, 1);
        ++unitOrders;
        e->inProgress = 1;
        s->item = next, s->entry = e;
        effort[c] += 0.1f;
        ordered = true;
      } else if (IsResearchKind(kind)) {
        ProducerSlot* s = FindProducer(next);
        Entity* producer = s ? Resolve(s->producer) : nullptr;
        if (!producer) continue;
        auto* academy = dynamic_cast<BAcademy*>(producer);
        // Research already queued in an academy is not ordered twice, but the slot below still
        // records it so that its completion reaches the entry.
        if (!academy || !academy->IsQueuedInAnyAcademy(t)) {
          producer->props.AddCreation(t, 1);
          ++researchOrders;
        }
        e->inProgress = 1;
        s->item = next, s->entry = e;
        effort[c] += 0.2f;
        ordered = true;
      }
    }
    if (!ordered && !changed) {
      // Nothing could be ordered from this list, so it is left out for the rest of this call. The
      // added effort also lowers its priority in later steps.
      exhausted[c] = true;
      effort[c] += 1.0f;
    }
  }
}
