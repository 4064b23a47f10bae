#pragma once
// STUB: the local player's energy net and tube planner of the buildings subsystem, reduced to
// what the placement preview and the tube cost label read.
#include <cstdint>
#include <vector>

class Entity;

class EnergyNet {
 public:
  // Whether (x, z) lies within the default link range of a node of the net.
  bool IsInLinkRange(int x, int z) const;
  // Stand-in: points within linkRange world units of a node are in range.
  struct Node { int x, z; };
  std::vector<Node> nodes;
  int linkRange = 200;
  // Whether (x, z) lies within range (the link range when negative) of a supplier of the net.
  bool IsInSupplyRange(int x, int z, int range) const;
  // The nearest supplier within range (the link range when negative) of (x, z) and, unless
  // maxDistSq is negative, at most that squared distance away; null when none.
  Entity* FindNearestSupplier(int x, int z, int range, int64_t maxDistSq = -1) const;
  // STUB: the net's headquarters and energy-node buildings; the energy net's own node list
  // replaces these.
  std::vector<Entity*> suppliers;
};

struct TubeSegment {
  int x0, y0, x1, y1;  // tiles
  int kind;            // 0 and 1 planned, 2 not drawn
};

class TubesNet {
 public:
  // The share (0..1) of a planned line outside building areas.
  float GetLineFreeShare(const TubeSegment& s) const;
  int node_count = 0;
  std::vector<TubeSegment> segments;
  float free_share = 1.0f;  // stand-in answer of GetLineFreeShare
  // A created tube centre joins the net with its connection word and net code.
  void RegisterTubeEntity(Entity* e, uint16_t connection, int netCode);
  struct TubeEntity {
    Entity* entity;
    uint16_t connection;
    int net_code;
  };
  std::vector<TubeEntity> tube_entities;
};

// Energy per world unit and steel per ten world units of tube.
constexpr int kTubeEnergyPerLength = 2;
constexpr int kTubeSteelPerLength = 1;

// STUB: the player record's economy controller owns these; until then one of each for the local
// player.
EnergyNet& theLocalEnergyNet();
TubesNet& theLocalTubePlan();
