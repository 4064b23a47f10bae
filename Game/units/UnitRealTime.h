#pragma once
// What the tactical AI's real-time unit steps keep between frames and the place rankings they
// choose fighting places with (UnitRealTime.cpp).
#include <cstdint>

#include "objects/Entity.h"
#include "units/UnitWorkBuffers.h"

class TAIUnitList;

// The AI states the steps return.
enum RealTimeStepState : int {
  kRtFollowedPath = 48,
  kRtExecuteAction = 52,
  kRtSearchPlaces = 77,
  kRtPlacesDone = 78,
  kRtWaitStart = 79,
  kRtWaitEnd = 80,
  kRtActionEnded = 81,
  kRtInterception = 82,
};

// The fighting-place lattice: index D stands for range-map cell 5 + 5D; index 9 is the unit.
constexpr int kPlaceLattice = 19;
constexpr int kPlaceOwnIndex = 9;
constexpr int kPlaceSearchEnd = 94;  // a cursor row above this has walked the lattice
constexpr int kPlaceEvaluationsPerCall = 4;
inline int PlaceIndex(int d, int e) { return d * kPlaceGridSide + e; }
inline int PlaceCell(int d) { return 5 + 5 * d; }

// The place search spread over frames, in the unit's rt_state slot.
struct PlaceSearchState : RealTimeState {
  int cursor_x = 5, cursor_y = 5;  // the next range-map cell to rate
};

// Ranking A: the best place record with points left (index D * 20 + E), -1 none.
int RankPlacesA(const PlaceRating* grid);
// Ranking B: as A over the places that also have a danger rating, never a more dangerous one
// after a safer one. Until it has a choice it remembers in *near the best place on the way to the
// enemy at lattice (t, u): nearer than U (its squared lattice distance from the unit), else below
// R; -1 none.
int RankPlacesB(const PlaceRating* grid, int64_t t, int64_t u, int64_t U, int64_t R, int* nearPlace);

// Drops the entries that do not resolve, the neutral player's and the scrap piles.
void RemoveNoTargets(TAIUnitList* list);
