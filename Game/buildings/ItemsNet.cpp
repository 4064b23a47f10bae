/*
 * Turns the template lists into a graph of research, creation and upgrade nodes, and tracks which
 * of them a player can start now and which become possible once the current ones finish. Build
 * makes the nodes, resolves condition names into requirement links, ties units to their producing
 * buildings and then evaluates every node. After that SetNodeDone is the entry for progress: it
 * re-evaluates the neighbours, whose availability flows through UpdateAvailability and
 * SetNodeAvailable into UpdateNextLayer. Both result sets are linked lists threaded through the
 * nodes by index, with -1 as the end. The queries read the flags these steps leave behind, and
 * FindFirstMissingRequirement and QueueMissingResearch walk the same links to choose what to do
 * next.
 */
#include "buildings/ItemsNet.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "buildings/BAcademy.h"
#include "core/PlayerTable.h"
#include "objects/Entity.h"
#include "scenario/ScriptCondition.h"
#include "scenario/UnitTemplate.h"
#include "services/CLogManager.h"
#include "services/StrFormat.h"

namespace {

// Template lists that get nodes, with the kind of their creation node.
constexpr int kTreeLists[3] = {TEMPLATE_BUILDING, TEMPLATE_UNIT, TEMPLATE_TECHNOLOGY};
constexpr int kCreationKinds[3] = {ItemsNet::kBuilding, ItemsNet::kUnit, ItemsNet::kTechnology};

// Relies on research and the three upgrades being consecutive kinds, as the loops from kUpgrade1
// to kUpgrade3 do too.
bool IsUpgradeOrResearch(int kind) { return kind >= ItemsNet::kResearch && kind <= ItemsNet::kUpgrade3; }

// `at` is the distance from the end of s where the tail must start, so the tail need not reach the
// end. In "tank_upg1_created", "_created" is found at 8 and "_upg" at 13, with the upgrade digit
// between them.
bool EndsWithNoCase(const std::string& s, const char* tail, size_t at) {
  const size_t n = strlen(tail);
  return s.size() >= at && at >= n && strncasecmp(s.c_str() + s.size() - at, tail, n) == 0;
}

// A set name without a trailing "_researched" (names of 13 characters and more only).
std::string StripResearched(const std::string& s) {
  // "ab_researched" has 13 characters and becomes "ab"; "a_researched" has 12 and stays whole.
  if (s.size() >= 13 && EndsWithNoCase(s, "_researched", 11)) return s.substr(0, s.size() - 11);
  return s;
}

// Null for kinds without a cost record. Build dereferences the result unchecked, which holds
// because it asks for upgrade kinds only.
const ProductionCost* Record(const UnitTemplate* t, int kind) {
  switch (kind) {
    case ItemsNet::kBuilding: case ItemsNet::kUnit: return &t->create_unit;
    case ItemsNet::kResearch: return &t->research_unit;
    case ItemsNet::kUpgrade1: return &t->research_upg1;
    case ItemsNet::kUpgrade2: return &t->research_upg2;
    case ItemsNet::kUpgrade3: return &t->research_upg3;
    default: return nullptr;
  }
}

// Build dereferences this as well: it makes no node of kind kTechnology, so each node's kind has a
// case here.
const ConditionChain* Conditions(const UnitTemplate* t, int kind) {
  switch (kind) {
    case ItemsNet::kBuilding: case ItemsNet::kUnit: return &t->create_cond;
    case ItemsNet::kResearch: return &t->research_unitcond;
    case ItemsNet::kUpgrade1: return &t->research_upg1cond;
    case ItemsNet::kUpgrade2: return &t->research_upg2cond;
    case ItemsNet::kUpgrade3: return &t->research_upg3cond;
    default: return nullptr;
  }
}

// Null for creation nodes, whose `names` therefore stay null; Build reads their create_unit_set
// directly.
const std::vector<std::string>* NameSet(const UnitTemplate* t, int kind) {
  switch (kind) {
    case ItemsNet::kResearch: return &t->research_unit_set;
    case ItemsNet::kUpgrade1: return &t->research_weap1_set;
    case ItemsNet::kUpgrade2: return &t->research_weap2_set;
    case ItemsNet::kUpgrade3: return &t->research_weap3_set;
    default: return nullptr;
  }
}

// A template that a set name of another template leads to, with the node kind and whether the
// requirement's created flag may stay (never for buildings).
struct SetMatch {
  const UnitTemplate* tmpl;
  int kind;
  // Also false for matches through create_unit_set, so the flag survives only on research and
  // upgrade nodes of units and technologies.
  bool keepCreated;
};

}  // namespace

// Null for an item without a condition, such as the entries in a node's dependents list. The
// string belongs to the template's condition, so the pointer lives no longer than that template.
const std::string* ItemsNet::Item::Name() const {
  if (!condition || name_index < 0 || static_cast<size_t>(name_index) >= condition->names.size()) return nullptr;
  return &condition->names[static_cast<size_t>(name_index)];
}

// Leaves the nodes in place but without requirement links and off both lists' heads; Build drops
// the nodes themselves right after.
void ItemsNet::Clear() {
  for (Node& n : nodes_) {
    n.groups.clear();
    n.dependents.clear();
  }
  tech_list_.clear();
  available_head_ = next_layer_head_ = -1;
  cycle_logged_ = false;
}

// Index of the template's first node, or -1 for a template that got none. Its other nodes follow
// directly in nodes_, which is why many loops here just count up while tmpl stays the same.
int ItemsNet::FirstNodeOf(const UnitTemplate* t) const {
  auto it = first_.find(t);
  return it == first_.end() ? -1 : it->second;
}

void ItemsNet::Build(int) {
  Clear();
  nodes_.clear();
  first_.clear();
  TemplateLists& lists = theTemplateLists();

  // Nodes: each template's chain research, creation, upgrades 1-3, made one after the other. The
  // table grows with the templates instead of stopping at a fixed size.
  for (int l = 0; l < 3; ++l)
    for (const UnitTemplate* t = lists.heads[kTreeLists[l]]; t; t = t->next) {
      const int first = NodeCount();
      int last = -1, research = -1, creation = -1;
      // Two different orders are linked here. chain_next follows the order of creation, chain_prev
      // the real precondition. With research at 5, creation at 6 and upgrade 1 at 7, chain_next
      // runs 5, 6, 7, while both 6 and 7 have chain_prev 5. Indices are used because push_back may
      // move the nodes.
      auto make = [&](int kind, int prev) {
        Node n;
        n.kind = kind;
        n.tmpl = t;
        n.chain_prev = prev;
        const int index = NodeCount();
        nodes_.push_back(std::move(n));
        if (last >= 0) nodes_[static_cast<size_t>(last)].chain_next = index;
        last = index;
        return index;
      };
      // A creation time of zero means there is nothing to make, so no node appears for that step.
      if (UnitTemplate::GetCreationTime(t->research_unit)) research = make(kResearch, -1);
      if (kCreationKinds[l] != kTechnology && UnitTemplate::GetCreationTime(t->create_unit))
        creation = make(kCreationKinds[l], research);
      int prev = research;
      for (int kind = kUpgrade1; kind <= kUpgrade3; ++kind) {
        // The first upgrade without a time ends the chain, so upgrade 3 can't exist without
        // upgrade 2, nor 2 without 1.
        if (!UnitTemplate::GetCreationTime(*Record(t, kind))) break;
        prev = make(kind, prev);
      }
      if (NodeCount() == first) continue;
      first_.emplace(t, first);
      // Stays -1 for a template that has upgrades but neither research nor creation.
      const int root = research >= 0 ? research : creation;
      for (int i = first; i < NodeCount(); ++i) nodes_[static_cast<size_t>(i)].chain_root = root;
    }

  // Every set name, stripped, with the templates and kinds it leads to, in matching order.
  std::unordered_map<std::string, std::vector<SetMatch>> bySetName;
  for (int l = 0; l < 3; ++l)
    for (const UnitTemplate* m = lists.heads[kTreeLists[l]]; m; m = m->next) {
      // Several templates may share a set name; each becomes an alternative that can meet the
      // requirement.
      for (const std::string& s : m->create_unit_set) bySetName[StripResearched(s)].push_back({m, kCreationKinds[l], false});
      for (int kind = kResearch; kind <= kUpgrade3; ++kind)
        for (const std::string& s : *NameSet(m, kind))
          bySetName[StripResearched(s)].push_back({m, kind, kTreeLists[l] != TEMPLATE_BUILDING});
    }

  // Requirements.
  for (int l = 0; l < 3; ++l)
    for (const UnitTemplate* t = lists.heads[kTreeLists[l]]; t; t = t->next) {
      for (int n = FirstNodeOf(t); n >= 0; n = nodes_[static_cast<size_t>(n)].chain_next) {
        // The reference stays valid through this pass, since only groups and dependents grow here,
        // not nodes_ itself.
        Node& node = nodes_[static_cast<size_t>(n)];
        node.names = NameSet(t, node.kind);
        for (const ConditionItem& c : *Conditions(t, node.kind)) {
          // One group per condition: its items are alternatives and all groups of a node must
          // pass. A kNot condition passes when none of its items is met.
          node.groups.emplace_back();
          node.groups.back().inverted = c.kind == ConditionItem::kNot;
          for (size_t ni = 0; ni < c.names.size(); ++ni) {
            std::string name = c.names[ni];
            bool created = false;
            // "tank_upg1_created" becomes "tank_upg1" with created set, meaning a unit built after
            // the upgrade is wanted and not just the upgrade.
            if (name.size() >= 13 && EndsWithNoCase(name, "_created", 8) && EndsWithNoCase(name, "_upg", 13)) {
              name.resize(name.size() - 8);
              created = true;
            } else {
              name = StripResearched(name);
            }
            auto it = bySetName.find(name);
            if (it != bySetName.end())
              for (const SetMatch& m : it->second)
                if (Item* item = AddRequirementItem(n, m.tmpl, m.kind, created && m.keepCreated)) {
                  // The returned pointer is used at once, because the next item added to the group
                  // may move the array.
                  item->condition = &c;
                  item->name_index = static_cast<int>(ni);
                }
            if (node.groups.back().items.empty())
              LogEai("           !!! items_net : cannot find string : %s requested by : %s\n", name.c_str(),
                     t->name.c_str());
          }
        }
        // Heads of lists: the newest group, item and dependent come first.
        std::reverse(node.groups.begin(), node.groups.end());
        // The order matters later: the first item's force flags decide for the whole group, and
        // the first of equally priced items wins in FindFirstMissingRequirement.
        for (Group& g : node.groups) std::reverse(g.items.begin(), g.items.end());
      }
    }
  for (Node& node : nodes_) std::reverse(node.dependents.begin(), node.dependents.end());

  // Producers: each building's children get it as their producer, once.
  for (int b = 0; b < NodeCount(); ++b) {
    Node& building = nodes_[static_cast<size_t>(b)];
    if (building.kind != kBuilding) continue;
    for (const UnitTemplate* u : building.tmpl->children) {
      const int first = FirstNodeOf(u);
      if (first < 0) continue;
      for (int j = first; j < NodeCount() && nodes_[static_cast<size_t>(j)].tmpl == u; ++j)
        for (int p = j; p >= 0; p = nodes_[static_cast<size_t>(p)].chain_next) {
          Node& unit = nodes_[static_cast<size_t>(p)];
          if (unit.kind != kUnit) continue;
          // A unit already in this building's list is not linked again: its next link would
          // close the list into a ring.
          if (unit.producer != b) {
            unit.producer = b;
            unit.produced_next = building.produced_head;
            building.produced_head = p;
          }
          break;
        }
    }
  }

  // One pass in any order is enough, because availability depends on what is done and not on what
  // else is available. SetNodeAvailable refreshes the next layer of the nodes that do depend on
  // it.
  for (int i = 0; i < NodeCount(); ++i) UpdateAvailability(i);
}

// Links both ways: the item goes into node n's newest group, and the required node records n as a
// dependent so that its progress can reach n. Returns null, with a log line, when the template has
// no node of that kind. The pointer is valid until the group grows again.
ItemsNet::Item* ItemsNet::AddRequirementItem(int n, const UnitTemplate* t, int kind, bool created) {
  if (!Valid(n) || !t) return nullptr;
  int r = FirstNodeOf(t);
  if (r < 0) {
    LogEai("           !!! nobody in items net has ptr to template : %s\n", t->name.c_str());
    return nullptr;
  }
  while (r >= 0 && nodes_[static_cast<size_t>(r)].kind != kind) r = nodes_[static_cast<size_t>(r)].chain_next;
  if (r < 0) {
    LogEai("           !!! nobody in items net has ptr to template : %s  of typ : %d\n", t->name.c_str(), kind);
    return nullptr;
  }
  Node& node = nodes_[static_cast<size_t>(n)];
  if (node.groups.empty()) node.groups.emplace_back();
  Item item;
  item.created = created ? 1 : 0;
  item.node = r;
  node.groups.back().items.push_back(item);
  Item dependent;
  dependent.created = item.created;
  dependent.node = n;
  nodes_[static_cast<size_t>(r)].dependents.push_back(dependent);
  return &node.groups.back().items.back();
}

// With orAvailable set, a node that could be started now counts like a done one. A created item
// needs the node's created flag in both modes, so an upgrade that is done but has no unit built
// after it does not meet it.
bool ItemsNet::ItemMet(const Item& item, bool orAvailable) const {
  if (!Valid(item.node)) return false;
  const Node& r = nodes_[static_cast<size_t>(item.node)];
  if (!r.done && !(orAvailable && r.available)) return false;
  return !item.created || r.created;
}

// Requires every group to pass, the chain predecessor to be done unless the node is skippable, and
// the producing building to be done.
void ItemsNet::UpdateAvailability(int n) {
  if (!Valid(n)) return;
  const Node& node = nodes_[static_cast<size_t>(n)];
  bool met = true;
  for (const Group& g : node.groups) {
    bool holds = false;
    // A group without items does not hold, so a plain condition whose names led nowhere keeps the
    // node unavailable, while a kNot one passes.
    if (!g.items.empty()) {
      if (g.items.front().force_met)
        holds = true;
      else if (!g.items.front().force_unmet)
        holds = std::any_of(g.items.begin(), g.items.end(), [&](const Item& it) { return ItemMet(it, false); });
    }
    // Equal values mean failure: a plain group that does not hold, or an inverted one that does.
    if (holds == g.inverted) {
      met = false;
      break;
    }
  }
  if (met && Valid(node.chain_prev) && !nodes_[static_cast<size_t>(node.chain_prev)].done && !node.skippable) met = false;
  if (met && Valid(node.producer) && !nodes_[static_cast<size_t>(node.producer)].done) met = false;
  // A finished research or upgrade drops out, since it is made once; a finished building or unit
  // stays available and can be built again.
  const bool available = met && !node.removed && !(node.done && IsUpgradeOrResearch(node.kind));
  SetNodeAvailable(n, available);
}

// The available flag doubles as list membership, so linking and unlinking happen only when it
// changes. The neighbours are refreshed even when it does not, because their next layer also
// depends on done flags that may just have changed.
void ItemsNet::SetNodeAvailable(int n, bool value) {
  if (!Valid(n)) return;
  Node& node = nodes_[static_cast<size_t>(n)];
  if (node.removed || !value) {
    if (node.available) {
      if (Valid(node.avail_prev)) nodes_[static_cast<size_t>(node.avail_prev)].avail_next = node.avail_next;
      else available_head_ = node.avail_next;
      if (Valid(node.avail_next)) nodes_[static_cast<size_t>(node.avail_next)].avail_prev = node.avail_prev;
      node.avail_next = node.avail_prev = -1;
    }
    node.available = 0;
  } else if (!node.available) {
    node.avail_prev = -1;
    node.avail_next = available_head_;
    if (Valid(available_head_)) nodes_[static_cast<size_t>(available_head_)].avail_prev = n;
    available_head_ = n;
    node.available = 1;
  }
  UpdateNextLayer(n);
  for (const Item& d : node.dependents) UpdateNextLayer(d.node);
  // Covers the direct successor and every later node that waits for n. In the chain 5, 6, 7 above,
  // a change of the research at 5 must reach the creation at 6 and also upgrade 1 at 7.
  for (int c = node.chain_next; Valid(c); c = nodes_[static_cast<size_t>(c)].chain_next)
    if (c == node.chain_next || nodes_[static_cast<size_t>(c)].chain_prev == n) UpdateNextLayer(c);
  // The count bounds the walk, so a list closed into a ring still ends.
  int steps = NodeCount();
  for (int p = node.produced_head; Valid(p) && steps-- > 0; p = nodes_[static_cast<size_t>(p)].produced_next)
    UpdateNextLayer(p);
}

// The next layer holds nodes whose requirements are each done or startable now, though the
// producing building must really be done. It changes only this node's own membership, so calling
// it for neighbours starts no further spread.
void ItemsNet::UpdateNextLayer(int n) {
  if (!Valid(n)) return;
  Node& node = nodes_[static_cast<size_t>(n)];
  bool met = true;
  for (const Group& g : node.groups) {
    // An empty group counts as holding here, unlike in UpdateAvailability.
    bool holds = g.items.empty() || g.items.front().force_met ||
                 std::any_of(g.items.begin(), g.items.end(), [&](const Item& it) { return ItemMet(it, true); });
    if (holds == g.inverted) {
      met = false;
      break;
    }
  }
  if (met && Valid(node.chain_prev)) {
    const Node& prev = nodes_[static_cast<size_t>(node.chain_prev)];
    if (!prev.done && !prev.available && !node.skippable) met = false;
  }
  if (met && Valid(node.producer) && !nodes_[static_cast<size_t>(node.producer)].done) met = false;
  // A node that is available already is excluded, so SetNodeAvailable moves it from this list to
  // the other by updating itself last.
  const bool inLayer = met && !node.removed && !node.done && !node.available;
  if (!inLayer && node.in_next_layer) {
    if (Valid(node.layer_prev)) nodes_[static_cast<size_t>(node.layer_prev)].layer_next = node.layer_next;
    else next_layer_head_ = node.layer_next;
    if (Valid(node.layer_next)) nodes_[static_cast<size_t>(node.layer_next)].layer_prev = node.layer_prev;
    node.layer_next = node.layer_prev = -1;
    node.in_next_layer = 0;
  } else if (inLayer && !node.in_next_layer) {
    node.layer_prev = -1;
    node.layer_next = next_layer_head_;
    if (Valid(next_layer_head_)) nodes_[static_cast<size_t>(next_layer_head_)].layer_prev = n;
    next_layer_head_ = n;
    node.in_next_layer = 1;
  }
}

// Availability is settled first because the next layer test reads it.
void ItemsNet::Reevaluate(int n) {
  UpdateAvailability(n);
  UpdateNextLayer(n);
}

// Records progress or its loss and re-evaluates the nodes one link away: dependents, chain
// successors and produced units. Going further is unnecessary, since their done flags do not
// change here.
void ItemsNet::SetNodeDone(int n, bool value) {
  if (!Valid(n)) return;
  Node& node = nodes_[static_cast<size_t>(n)];
  // A removed node can't become done, whatever the caller asks.
  node.done = node.removed ? 0 : (value ? 1 : 0);
  if (node.done && IsUpgradeOrResearch(node.kind))
    SetNodeAvailable(n, false);
  else if (!node.done)
    Reevaluate(n);
  for (const Item& d : node.dependents) Reevaluate(d.node);
  if (Valid(node.chain_next)) {
    // A unit built after its upgrades were researched counts as a created unit of each of them.
    if (node.done && node.kind == kUnit)
      for (int c = n; Valid(c); c = nodes_[static_cast<size_t>(c)].chain_next) {
        Node& chained = nodes_[static_cast<size_t>(c)];
        if (!chained.done) continue;
        // The order of events counts. With upgrade 1 done first, marking the unit done sets
        // created on it and meets a "_upg1_created" condition; if the unit came first, the flag
        // waits until a unit is marked done again. The walk starts at the unit, so research, which
        // lies before it, is not marked.
        chained.created = 1;
        for (const Item& d : chained.dependents) Reevaluate(d.node);
      }
    Reevaluate(node.chain_next);
    // Upgrade 1 follows the research, not the creation node between them: it waits for this
    // node too, so it is looked at again as well.
    for (int c = nodes_[static_cast<size_t>(node.chain_next)].chain_next; Valid(c); c = nodes_[static_cast<size_t>(c)].chain_next)
      if (nodes_[static_cast<size_t>(c)].chain_prev == n) Reevaluate(c);
  }
  int steps = NodeCount();
  for (int p = node.produced_head; Valid(p) && steps-- > 0; p = nodes_[static_cast<size_t>(p)].produced_next)
    Reevaluate(p);
}

bool ItemsNet::IsAvailable(const UnitTemplate* t, int kind) const {
  for (int i = FirstNodeOf(t); Valid(i) && nodes_[static_cast<size_t>(i)].tmpl == t; ++i)
    if (nodes_[static_cast<size_t>(i)].kind == kind && nodes_[static_cast<size_t>(i)].available) return true;
  return false;
}

bool ItemsNet::IsDone(const UnitTemplate* t, int kind) const {
  const int i = FindNode(t, kind);
  return i >= 0 && nodes_[static_cast<size_t>(i)].done;
}

// Does nothing for a template without nodes.
void ItemsNet::SetDone(const UnitTemplate* t, int kind, bool done) {
  for (int i = FirstNodeOf(t); Valid(i) && nodes_[static_cast<size_t>(i)].tmpl == t; ++i)
    if (nodes_[static_cast<size_t>(i)].kind == kind) SetNodeDone(i, done);
}

// Takes the highest available kind of all and then checks it. This works because upgrades rank
// above creation kinds: unit plus upgrade 1 gives upgrade 1, a unit alone gives -1.
int ItemsNet::GetMaxAvailableUpgradeKind(const UnitTemplate* t) const {
  int best = -1;
  for (int i = FirstNodeOf(t); Valid(i) && nodes_[static_cast<size_t>(i)].tmpl == t; ++i)
    if (nodes_[static_cast<size_t>(i)].available) best = std::max(best, nodes_[static_cast<size_t>(i)].kind);
  return IsUpgradeOrResearch(best) ? best : -1;
}

// The same choice made among the nodes of the next layer.
int ItemsNet::GetMaxUpgradeKind(const UnitTemplate* t) const {
  int best = -1;
  for (int i = FirstNodeOf(t); Valid(i) && nodes_[static_cast<size_t>(i)].tmpl == t; ++i)
    if (nodes_[static_cast<size_t>(i)].in_next_layer) best = std::max(best, nodes_[static_cast<size_t>(i)].kind);
  return IsUpgradeOrResearch(best) ? best : -1;
}

// May return a creation kind, or -1 when nothing is done.
int ItemsNet::GetMaxDoneKind(const UnitTemplate* t) const {
  int best = -1;
  for (int i = FirstNodeOf(t); Valid(i) && nodes_[static_cast<size_t>(i)].tmpl == t; ++i)
    if (nodes_[static_cast<size_t>(i)].done) best = std::max(best, nodes_[static_cast<size_t>(i)].kind);
  return best;
}

int ItemsNet::GetUpgradeLevel(const UnitTemplate* t) const {
  const int kind = GetMaxDoneKind(t);
  // The distance from kResearch is the level: upgrade 2 gives 2, while research or creation alone
  // gives 0.
  return kind >= kUpgrade1 && kind <= kUpgrade3 ? kind - kResearch : 0;
}

// Brings the creation nodes in line with what the player owns. It only sets done and does not
// reset nodes whose objects are gone. Upgrades already done at this point also get their created
// flag through SetNodeDone, so mark them before calling this if that is wanted.
void ItemsNet::MarkOwnedObjects(int player) {
  PlayerRecord* rec = thePlayerTable().get(player);
  if (!rec) return;
  for (Entity* e = rec->first_entity; e; e = e->next) {
    if (!e->tmpl) continue;
    if (e->tmpl->kind == TEMPLATE_BUILDING) SetDone(e->tmpl, kBuilding, true);
    else if (e->tmpl->kind == TEMPLATE_UNIT) SetDone(e->tmpl, kUnit, true);
  }
}

int ItemsNet::FindNode(const UnitTemplate* t, int kind) const {
  for (int i = FirstNodeOf(t); Valid(i) && nodes_[static_cast<size_t>(i)].tmpl == t; ++i)
    if (nodes_[static_cast<size_t>(i)].kind == kind) return i;
  return -1;
}

// Logs once until Clear resets the flag, so repeated searches don't flood the log. The index must
// be valid.
void ItemsNet::LogCycle(int n) {
  if (cycle_logged_) return;
  cycle_logged_ = true;
  const Node& node = nodes_[static_cast<size_t>(n)];
  LogEai("           !!! items_net : requirements of %s  of typ : %d lead back to it\n",
         node.tmpl ? node.tmpl->name.c_str() : "?", node.kind);
}

// Walks from node a down through whatever holds it back until it meets a node that can be started
// now, and returns that index. Returns -1 when the way is blocked, goes round or leads nowhere.
// Only the first unmet group is followed; others show up on later calls, once this one is met.
int ItemsNet::FindFirstMissingRequirement(int a) {
  // The descent changes nothing, so meeting a node again means it would go round for ever.
  std::vector<uint8_t> seen(static_cast<size_t>(std::max(NodeCount(), 0)), 0);
  while (Valid(a)) {
    if (seen[static_cast<size_t>(a)]) {
      LogCycle(a);
      return -1;
    }
    seen[static_cast<size_t>(a)] = 1;
    const Node& node = nodes_[static_cast<size_t>(a)];
    if (node.available) return a;
    int next = -1;
    bool descend = false;
    for (const Group& g : node.groups) {
      const bool met = std::any_of(g.items.begin(), g.items.end(), [&](const Item& it) { return ItemMet(it, false); });
      if (g.inverted) {
        // Something already done breaks a kNot condition, and no further work can mend that.
        if (met) return -1;
        continue;
      }
      if (met) continue;
      // The lambda does not check the index, so both searches below test Valid first.
      auto price = [&](const Item& it) { return nodes_[static_cast<size_t>(it.node)].counters[4]; };
      // Plain items are preferred, the lowest counters[4] winning; items still waiting for a
      // created unit are tried only if no such candidate exists.
      const Item* best = nullptr;
      for (const Item& it : g.items)
        if (it.expect == 0 && Valid(it.node) && (!it.created || nodes_[static_cast<size_t>(it.node)].created) &&
            (!best || price(it) < price(*best)))
          best = &it;
      if (best) {
        next = best->node;
      } else {
        for (const Item& it : g.items)
          if (it.created && Valid(it.node) && !nodes_[static_cast<size_t>(it.node)].created &&
              (!best || price(it) < price(*best)))
            best = &it;
        if (!best) return -1;
        // If the upgrade itself is not done, it is the next goal. Once it is, only building the
        // unit can help.
        next = best->node;
        // A created item waits for a unit built after the upgrade: go to the unit itself.
        if (nodes_[static_cast<size_t>(next)].done)
          while (nodes_[static_cast<size_t>(next)].kind != kUnit) {
            if (next < 2 || nodes_[static_cast<size_t>(next - 1)].tmpl != nodes_[static_cast<size_t>(next)].tmpl)
              return -1;
            // A template's nodes lie side by side with creation before the upgrades, so stepping
            // back from upgrade 1 at 7 reaches the unit at 6.
            --next;
          }
      }
      descend = true;
      break;
    }
    if (descend) {
      a = next;
      continue;
    }
    // All groups pass, so the obstacle must be the chain predecessor or, failing that, the
    // producing building.
    int prev = node.chain_prev;
    if (!Valid(prev) || nodes_[static_cast<size_t>(prev)].done) {
      prev = node.producer;
      if (!Valid(prev) || nodes_[static_cast<size_t>(prev)].done) {
        LogEai("           !!! this couldn't happen... (find TCH163 in files)\n");
        return -1;
      }
    }
    a = prev;
  }
  return -1;
}

// Helps a template along by queueing research that its next-layer node waits for. It acts on the
// first node of t in that list, and only when that node is a research or an upgrade.
void ItemsNet::QueueMissingResearch(const UnitTemplate* t, BAcademy* academy) {
  if (!academy) return;
  int n = next_layer_head_;
  for (int steps = NodeCount(); Valid(n) && steps-- > 0; n = nodes_[static_cast<size_t>(n)].layer_next)
    if (nodes_[static_cast<size_t>(n)].tmpl == t && nodes_[static_cast<size_t>(n)].kind != kNone) break;
  if (!Valid(n) || !IsUpgradeOrResearch(nodes_[static_cast<size_t>(n)].kind)) return;
  const Node& node = nodes_[static_cast<size_t>(n)];
  const auto queue = [academy](const UnitTemplate* r) {
    // Asks about all academies, so the same research is not started twice in different ones.
    if (!academy->IsQueuedInAnyAcademy(r)) academy->props.AddCreation(r, 1);
  };
  for (const Group& g : node.groups) {
    if (g.items.empty() || g.items.front().force_met) continue;
    for (const Item& it : g.items) {
      if (it.expect != 0 || it.created || !Valid(it.node)) continue;
      const Node& r = nodes_[static_cast<size_t>(it.node)];
      // This also covers kNot groups: a node in the next layer has no available plain item in
      // them, so nothing forbidden is queued.
      if (r.done || r.removed || !r.available || !IsUpgradeOrResearch(r.kind)) continue;
      queue(r.tmpl);
      // One per group, as a single met item satisfies it.
      break;
    }
  }
  if (Valid(node.chain_prev)) {
    const Node& v = nodes_[static_cast<size_t>(node.chain_prev)];
    // A skippable predecessor does not hold the node back, so it is not queued.
    if (!v.done && v.available && !v.skippable && IsUpgradeOrResearch(v.kind)) queue(v.tmpl);
  }
}

std::string ItemsNet::Dump() const {
  // Indexed by kind, so the order must match the kind values; anything outside 1 to 7 prints as
  // "-".
  static const char* const kKinds[] = {"-", "technology", "building", "unit", "research", "upgrade1", "upgrade2",
                                       "upgrade3"};
  std::string out;
  for (int i = 0; i < NodeCount(); ++i) {
    const Node& n = nodes_[static_cast<size_t>(i)];
    const char* kind = n.kind >= 1 && n.kind <= 7 ? kKinds[n.kind] : kKinds[0];
    StrAppendFormat(&out, "%4d %-10s %-24s%s%s%s%s%s\n", i, kind, n.tmpl ? n.tmpl->name.c_str() : "?",
                    n.done ? " done" : "", n.available ? " available" : "", n.in_next_layer ? " next" : "",
                    n.created ? " created" : "", n.removed ? " removed" : "");
  }
  return out;
}
