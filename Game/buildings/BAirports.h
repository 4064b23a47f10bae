#pragma once
// The big airport, the harbour and the small airport: transport buildings that receive units and
// serve them.
// STUB: their service of the units inside (repair, recharge, upgrade), their panels and cargo
// rules come with "The building classes at work".
#include <memory>

#include "ai/TAIUnitList.h"
#include "buildings/BuildingBase.h"

class BBigAirport : public BuildingBase {
 public:
  BBigAirport() : service_list(std::make_unique<TAIUnitList>(uint16_t{1})) {}
  std::unique_ptr<TAIUnitList> service_list;  // the units waiting for service
};

class BHarbor : public BuildingBase {
 public:
  BHarbor() : service_list(std::make_unique<TAIUnitList>(uint16_t{1})) {}
  std::unique_ptr<TAIUnitList> service_list;
};

// Arrives ready-made.
class BSmallAirport : public BuildingBase {
 public:
  BSmallAirport() : service_list(std::make_unique<TAIUnitList>(uint16_t{1})) { flags |= kBuildingReadyMade; }
  bool CanTurnOnOff() override { return false; }
  std::unique_ptr<TAIUnitList> service_list;
};
