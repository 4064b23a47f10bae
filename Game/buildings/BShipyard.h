#pragma once
// The shipyard: a factory of ships with a dock, and the second footprint map ("\proj2.tga") it
// covers while a ship lies in the dock.
// STUB: the dock test, the launch animation and the buoys come with "The building classes at work".
#include <memory>

#include "buildings/BFactories.h"
#include "units/UnitProjection.h"

class BShipyard : public BuildingBase {
 public:
  KORV_FACTORY_PANEL
  // Orders wait while a ship lies in the dock; finished ships leave through Launch.
  void DoWork(float now) override;
  // The finished ship of the first order slides into the water at the "Center" node, once per order.
  void Launch();
  uint8_t launched = 0;
  // STUB: the shipyard's production sets this while a finished ship waits in the dock.
  bool IsDockFree() const { return dock_free; }
  // The second footprint map of the template's directory, loaded once; null when it cannot be read.
  const UnitProjection* GetProjection();
  // A second footprint given in place of the file's.
  void UseSecondFootprint(std::unique_ptr<UnitProjection> p) {
    second_ = std::move(p);
    second_tried_ = true;
  }

  bool dock_free = true;

 private:
  std::unique_ptr<UnitProjection> second_;
  bool second_tried_ = false;
};
