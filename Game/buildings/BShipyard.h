#pragma once
// STUB: the shipyard of the buildings subsystem replaces this least form: its dock state and the
// second footprint map ("\proj2.tga") it covers while a ship lies in the dock.
#include <memory>

#include "buildings/BuildingBase.h"
#include "units/UnitProjection.h"

class BShipyard : public BuildingBase {
 public:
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

void RegisterShipyardClass();
