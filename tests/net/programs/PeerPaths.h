#pragma once
// The peer programs' move orders: one straight run of steps in a direction, optionally after
// turning to it. The path keeps the unit's action points and energy, so no peer has to agree on
// a cost before the move.
#include <cstdint>

#include "objects/Entity.h"
#include "units/UnitPath.h"

inline UnitPath* StraightPath(const Entity& unit, int dir, int count, bool turnFirst) {
  auto* path = new UnitPath;
  int i = 0;
  if (turnFirst) {
    path->SetKindAt(0, UnitPath::kTurn);
    path->SetDirAt(0, dir);
    i = 1;
  }
  path->SetKindAt(i, UnitPath::kMove);
  path->SetDirAt(i, dir);
  path->SetCountAt(i, count);
  path->steps[i + 1] = path->steps[i];
  path->SetKindAt(i + 1, UnitPath::kEnd);
  path->SetMoveCount(1);
  path->StoreAPAt(0, static_cast<uint32_t>(unit.props.ap));
  path->StoreEnergyAt(0, static_cast<uint32_t>(unit.props.energy));
  path->SetFinalAP(static_cast<uint32_t>(unit.props.ap));
  path->SetFinalEnergy(static_cast<uint32_t>(unit.props.energy));
  return path;
}

// A path that only turns the unit to face dir: it goes nowhere.
inline UnitPath* TurnPath(const Entity& unit, int dir) {
  auto* path = new UnitPath;
  path->SetKindAt(0, UnitPath::kTurn);
  path->SetDirAt(0, dir);
  path->steps[1] = path->steps[0];
  path->SetKindAt(1, UnitPath::kEnd);
  path->SetMoveCount(0);
  path->SetFinalAP(static_cast<uint32_t>(unit.props.ap));
  path->SetFinalEnergy(static_cast<uint32_t>(unit.props.energy));
  return path;
}
