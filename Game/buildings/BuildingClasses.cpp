/*
 * Holds one constant table of building classes and the lookups over it. Each row ties a class name
 * and type id to its switch and flag facts, its build menu cell and a function that creates the
 * object. Lookups scan the rows in order and return the first match, so type ids and offered menu
 * cells have to stay unique. Registration hands each row's name and maker to the object factory,
 * which can then create buildings by name.
 */
#include "buildings/BuildingClasses.h"

#include "buildings/BAcademy.h"
#include "buildings/BAirports.h"
#include "buildings/BFactories.h"
#include "buildings/BHQEconomyMode.h"
#include "buildings/BProducers.h"
#include "buildings/BShipyard.h"
#include "buildings/BStructures.h"
#include "buildings/BTubeCenter.h"
#include "core/ObjectFactory.h"

namespace {

// One instance per class gives every row a plain function pointer of the same signature. It only
// runs the default constructor; the row's flags are not applied here.
template <typename T>
Entity* Make() {
  return new T();
}

constexpr uint32_t R = kBuildingReadyMade;
constexpr uint32_t N = kBuildingNoTubeConnect;

// A row too many fails to compile, but a missing one leaves a zeroed entry with null name and
// maker, so change kBuildingClassCount together with the rows.
const BuildingClassInfo kClasses[kBuildingClassCount] = {
    {"BIronOreMine", 48, true, 0, 1, 0, 1, Make<BIronOreMine>},
    {"BAldiniumMine", 49, true, 0, 1, 0, 2, Make<BAldiniumMine>},
    {"BLightWeaponFactory", 50, true, 0, 2, 0, 0, Make<BLightWeaponFactory>},
    {"BHeavyWeaponFactory", 51, true, 0, 2, 0, 1, Make<BHeavyWeaponFactory>},
    {"BAirplaneFactory", 52, true, 0, 2, 1, 1, Make<BAirplaneFactory>},
    {"BShipyard", 53, true, 0, 2, 1, 0, Make<BShipyard>},
    {"BMilitaryStructuresFactory", 54, true, 0, 2, 0, 2, Make<BMilitaryStructuresFactory>},
    {"BSteelWorks", 55, true, 0, 1, 1, 0, Make<BSteelWorks>},
    {"BSpecialSteelWorks", 56, true, 0, 1, 1, 1, Make<BSpecialSteelWorks>},
    {"BPowerPlant", 57, true, 0, 1, 2, 0, Make<BPowerPlant>},
    {"BWindmill", 58, false, 0, 2, 2, 0, Make<BWindmill>},
    {"BSolarPowerPlant", 59, false, 0, 2, 2, 1, Make<BSolarPowerPlant>},
    {"BTidalPowerPlant", 60, false, 0, 2, 2, 2, Make<BTidalPowerPlant>},
    {"BPumpingStation", 61, true, 0, 1, 0, 0, Make<BPumpingStation>},
    {"BHQEconomyMode", 62, false, 0, 0, 0, 0, Make<BHQEconomyMode>},
    {"BAcademy", 63, true, 0, 3, 1, 0, Make<BAcademy>},
    {"BBigAirport", 64, true, 0, 3, 0, 1, Make<BBigAirport>},
    {"BHarbor", 65, true, 0, 3, 0, 0, Make<BHarbor>},
    {"BEnergyRelayPost", 66, false, N, 1, 2, 1, Make<BEnergyRelayPost>},
    {"BRailwayTube", 67, false, N, 0, 0, 0, Make<BRailwayTube>},
    {"BHQMilitary", 68, false, R | N, 0, 0, 0, Make<BHQMilitary>},
    {"BPillbox", 69, false, R | N, 0, 0, 0, Make<BPillbox>},
    {"BWallSegment", 70, false, R | N, 0, 0, 0, Make<BWallSegment>},
    {"BSmallAirport", 71, false, R, 0, 0, 0, Make<BSmallAirport>},
    {"BTubeCenter", 72, false, N, 0, 0, 0, Make<BTubeCenter>},
    {"BERPMilitary", 79, false, R | N, 0, 0, 0, Make<BERPMilitary>},
    {"BDummyBuilding", 81, true, 0, 0, 0, 0, Make<BDummyBuilding>},
};

}  // namespace

const BuildingClassInfo* GetBuildingClasses() { return kClasses; }

// Ids have gaps, for example 73 to 78, so callers must handle null.
const BuildingClassInfo* FindBuildingClass(int typeId) {
  for (const BuildingClassInfo& c : kClasses)
    if (c.type_id == typeId) return &c;
  return nullptr;
}

int GetBuildMenuType(int page, int row, int column) {
  // Rows that are not offered carry page 0 and cell 0, 0; without this test, page 0 would return
  // 62, the first of them. Cell 2, 1, 1 gives 52.
  if (page <= 0) return 0;
  for (const BuildingClassInfo& c : kClasses)
    if (c.menu_page == page && c.menu_row == row && c.menu_column == column) return c.type_id;
  return 0;
}

void RegisterBuildingClasses() {
  for (const BuildingClassInfo& c : kClasses) RegisterObjectClass(c.name, c.make);
}
