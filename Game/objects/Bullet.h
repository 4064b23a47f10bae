#pragma once
// STUB: "Sight and combat: visibility between players, sight tests, attacks and damage, bullets, the attack sequence"
// replaces this least form of a shot: only the hit list and its damages, which the shooter's
// experience reads.
#include <cstdint>
#include <vector>

#include "ai/TAIUnitList.h"

class Bullet {
 public:
  virtual ~Bullet() = default;
  // The objects hit, in the order found; an entry whose entity is gone reads as none.
  TAIUnitList* GetHits() { return &hits; }
  // The damage of each entry of the hit list, in the same order.
  const std::vector<uint16_t>& GetDamages() const { return damages; }
  // The direction 0..7 of the shot.
  int GetDirection() const;
  float GetStartTime() const;
  void SetStartTime(float time);

  TAIUnitList hits;
  std::vector<uint16_t> damages;
  int direction = 0;
  float start_time = 0.0f;
  uint32_t serial = 0;
};
