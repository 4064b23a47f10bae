#pragma once
// The technology tree of one player: for every building, unit and technology template, whether the
// player has built or researched it (done), whether it may build or research it now (available),
// and which items are one step away (the next layer). It is rebuilt from the templates at every
// mission load and seeded from the player's objects, the saved tree file and the technology lists.
#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

struct ConditionItem;
struct UnitTemplate;
class BAcademy;
class Entity;

class ItemsNet {
 public:
  // Node kinds: building a building (2) or a unit (3), researching the template (4), upgrades 1-3
  // (5-7). Kind 1, the creation of a technology, never gets a node.
  enum { kNone = -1, kTechnology = 1, kBuilding = 2, kUnit = 3, kResearch = 4, kUpgrade1 = 5, kUpgrade2 = 6,
         kUpgrade3 = 7 };
  // Names of conditions, lists and tree-file entries are at most this long.
  static constexpr size_t kMaxNameLength = 255;
  // The tree file's container type and version and its chunk ids.
  static constexpr uint32_t kFileType = 0xFA00, kFileVersion = 0x10000;
  static constexpr uint32_t kChunkCount = 0xFA01, kChunkKind = 0xFA02, kChunkLength = 0xFA03, kChunkName = 0xFA04;

  // A requirement item (in a group) and a dependent record (at the required node) share a layout:
  // node is the required node of an item and the owner of a dependent record.
  struct Item {
    uint8_t expect = 0;
    uint8_t created = 0;  // also needs the required node's created mark
    int node = -1;
    const ConditionItem* condition = nullptr;
    int name_index = 0;
    uint8_t force_met = 0, force_unmet = 0;  // set by the technology lists; read on a group's first item
    const std::string* Name() const;
  };
  // The items of a group are alternatives; an inverted group must not hold.
  struct Group {
    std::vector<Item> items;
    bool inverted = false;
  };
  struct Node {
    int kind = kNone;
    int counters[5] = {1, 0, 0, 0, 0};  // the third is the AI's bonus, the fifth its price
    uint8_t done = 0, available = 0, in_next_layer = 0, created = 0;
    const UnitTemplate* tmpl = nullptr;
    int producer = -1;
    int produced_head = -1, produced_next = -1;
    int chain_next = -1, chain_prev = -1, chain_root = -1;
    const std::vector<std::string>* names = nullptr;  // kinds 4-7; the first one names the node
    uint8_t skippable = 0, removed = 0;
    int avail_next = -1, avail_prev = -1, layer_next = -1, layer_prev = -1;
    std::vector<Group> groups;
    std::vector<Item> dependents;
    const std::string* Name() const { return names && !names->empty() ? &names->front() : nullptr; }
  };
  struct ListEntry {
    bool flag = false;  // the line began with '!'
    std::string name;
  };

  // Frees the lists and empties both chains; the nodes stay for Build.
  void Clear();
  // Makes the nodes, requirements and producers of every building, unit and technology template
  // and computes what is available.
  void Build(int player);
  void UpdateAvailability(int node);
  void SetNodeAvailable(int node, bool value);
  void UpdateNextLayer(int node);
  void SetNodeDone(int node, bool value);
  Item* AddRequirementItem(int node, const UnitTemplate* t, int kind, bool created);

  bool IsAvailable(const UnitTemplate* t, int kind) const;
  bool IsDone(const UnitTemplate* t, int kind) const;
  void SetDone(const UnitTemplate* t, int kind, bool done);
  int GetMaxAvailableUpgradeKind(const UnitTemplate* t) const;
  int GetMaxUpgradeKind(const UnitTemplate* t) const;
  int GetMaxDoneKind(const UnitTemplate* t) const;
  // 1-3 when the highest done kind is an upgrade, else 0.
  int GetUpgradeLevel(const UnitTemplate* t) const;
  void MarkOwnedObjects(int player);
  int FindNode(const UnitTemplate* t, int kind) const;
  // The node to build or research next on the way to the given one; -1 when blocked or none.
  int FindFirstMissingRequirement(int node);
  // Queues in the academy the research that leads to the template.
  void QueueMissingResearch(const UnitTemplate* t, BAcademy* academy);

  // Technology lists.
  void LoadUpgradeList(const char* path);
  void ApplyUpgradeList();
  void ApplyUpgradeListResearch();
  void GrantTechnology(const std::string& name);
  void RemoveTechnology(const std::string& name);
  void RestoreTechnology(const std::string& name);
  void RestorePrerequisites(int node);

  // The tree file "eaiitm%d": written into the save output directory when a game is saved (0, or
  // -1 logged), read at mission load.
  int Save(int player);
  void Load(int player);
  // The coloured requirement lines of a production tooltip; empty when nothing is needed.
  void GetRequirementsText(const UnitTemplate* t, int kind, std::string* out) const;
  // The text key of the word that follows a needed item's name (kBuilding..kUpgrade3); null for
  // other kinds.
  static const char* KindTextKey(int kind);

  // Tests and the text dump.
  int NodeCount() const { return static_cast<int>(nodes_.size()); }
  const Node& GetNode(int i) const { return nodes_[static_cast<size_t>(i)]; }
  int AvailableHead() const { return available_head_; }
  int NextLayerHead() const { return next_layer_head_; }
  const std::deque<ListEntry>& TechnologyList() const { return tech_list_; }
  // The nodes as readable text, one per line: index, kind, template, marks.
  std::string Dump() const;

 private:
  bool Valid(int i) const { return i >= 0 && i < NodeCount(); }
  int FirstNodeOf(const UnitTemplate* t) const;
  bool ItemMet(const Item& item, bool orAvailable) const;
  void Reevaluate(int node);
  void ReadTreeFile(const char* dir, const char* name);
  void RestoreFrom(int node, std::vector<uint8_t>& seen);
  void LogCycle(int node);
  // Sets the force flags of every item of the node made from that name (met -1: left as it is)
  // and looks at the node again after each.
  void ForceItemsNamed(int node, const std::string& name, int met, int unmet);

  std::vector<Node> nodes_;
  std::unordered_map<const UnitTemplate*, int> first_;  // the lowest node of each template
  std::deque<ListEntry> tech_list_;
  int available_head_ = -1;
  int next_layer_head_ = -1;
  bool cycle_logged_ = false;
};
