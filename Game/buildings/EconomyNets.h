#pragma once
// STUB: the local player's tube planner of the buildings subsystem, reduced to what the tube cost
// label reads.
#include <cstdint>
#include <vector>

class Entity;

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

// STUB: the player record's economy controller owns this; until then one for the local player.
TubesNet& theLocalTubePlan();
