#pragma once
// Builder drones for tests: registered with the headquarters and resting on its pad.
#include "buildings/BHQEconomyMode.h"
#include "units/UnitCreator.h"

namespace testsupport {

inline UnitCreator* RestOnPad(UnitCreator* drone, BHQEconomyMode* hq) {
  drone->props.speed = 40.0f;
  drone->InitModel();
  const Vec3 pad = hq->GetCreatorPadPoint();
  drone->SetRenderPosition(&pad);
  drone->work_building = drone->flight_target = static_cast<int>(hq->props.id);
  return drone;
}

}  // namespace testsupport
