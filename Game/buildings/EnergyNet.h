#pragma once
// A player's energy net: the energy-node buildings joined by beams into a tree around a
// headquarters, the share of energy between producers, consumers and the stock, and the range
// queries of units and the placement preview. Rebuilt from scratch on every building change.
#include <cstddef>
#include <cstdint>

class Entity;
class Grid;
struct GridRay;
struct PlayerRecord;

struct EnergyNode {
  int32_t x = 0, z = 0, y = 0;  // the building's target point: x and z horizontal, y the height
  float balance = 0.0f;         // production minus need in the last energy step
  float flow = 0.0f;
  float subtree_flow = 0.0f;
  Entity* building = nullptr;
  int32_t reserved = 0;  // set while AccumulateFlow has summed the node
  EnergyNode* next = nullptr;
  EnergyNode* prev = nullptr;
  EnergyNode* parent = nullptr;
  EnergyNode* first_child = nullptr;
  EnergyNode* next_sibling = nullptr;
};

struct EnergyLink {
  GridRay* beam = nullptr;
  EnergyLink* next = nullptr;
  EnergyNode* from = nullptr;  // the connected node
  EnergyNode* to = nullptr;    // the node it connected
  uint8_t reverse = 0;         // 1 while the energy flows from `from` towards `to`
  uint8_t spare = 255;
};

class EnergyNet {
 public:
  EnergyNet() = default;
  // Frees nodes, links and beams; leaves the buildings alone, which may be gone already at the
  // end of a mission (Clear unpowers them first while they live).
  ~EnergyNet();
  EnergyNet(const EnergyNet&) = delete;
  EnergyNet& operator=(const EnergyNet&) = delete;

  // Every working, living energy node of the list from `first` on (the building in `removing`
  // skipped), connected; then every entity re-finds its supplier.
  void ScanForBuildings(Entity* first);
  // Joins the unconnected nodes to the tree; false when no headquarters was found here or in a
  // secondary net.
  bool MakeConnections();
  // Unpowers the connected buildings and frees everything.
  void Clear();
  // Shares dt's energy between the nodes and the player's energy stock; false when nothing flowed.
  bool DistributeEnergy(float dt, PlayerRecord* player);
  // Sums the flows up the tree and turns each beam toward its consumer.
  void AccumulateFlow();

  // Queries over this net and its secondary nets. A range below 0 means the link range.
  bool IsInSupplyRange(int x, int z, int range) const;
  // The nearest supplier within range, nearer than best (a squared distance, -1 none).
  Entity* FindNearestSupplier(int x, int z, int range, int64_t best = -1) const;
  bool IsInLinkRange(int x, int z) const;
  // The connected building nearest to the entity in three dimensions.
  Entity* FindNearestBuilding(Entity* e) const;
  // The rounded distance from (x, z) to the nearest node with a building (of the relay posts,
  // types 66 and 79, only); 0 at a node, -1 when there is none.
  int GetDistanceToNearestNode(int x, int z) const;
  int GetDistanceToNearestPost(int x, int z) const;

  // True while a node of this net or a secondary net stands for the building.
  bool Holds(const Entity* building) const;
  // Takes the building's node out of the net (or a secondary net) and joins the rest anew.
  void RemoveBuilding(const Entity* building);
  // Every node back to unconnected, the secondary nets and the links (with their beams) freed.
  void Condense();
  // Detaches a relay post: its subtree goes back to unconnected, the post leaves the net, and the
  // rest is joined anew.
  void DestroyPost(const Entity* post);

  // EAI_EnergyNet_MaxRailLength squared, taken by every scan; shared by all players' nets.
  static int64_t link_range_sq;

  uint8_t beam_alpha = 2;
  EnergyLink* links = nullptr;
  EnergyNode* root = nullptr;
  EnergyNode* unconnected = nullptr;
  EnergyNode* connected = nullptr;
  EnergyNet* secondary = nullptr;
  // The building being removed while the controller rebuilds the net.
  const Entity* removing = nullptr;

 private:
  void TryTheNextNet(EnergyNode* r);
  void CondenseFar(EnergyNode* nodes);
  void Connect(EnergyNode* parent, EnergyNode* r);
  void SetBeamAlpha(uint8_t alpha);
  void FreeAll();
  void FreeLinksTo(const EnergyNode* const* nodes, size_t count);
  int DistanceToNearest(int x, int z, bool postsOnly) const;
  Grid* beam_grid_ = nullptr;  // the grid holding the beams
};
