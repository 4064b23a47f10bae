#pragma once
// The unit factories and the academy. Their work step is the shared production step
// (BuildingProduction.cpp).
// STUB: the factories' unit pages (OnUnitTabClick reaching OnProductionClick), model nodes and
// work effects, and the academy's research step, come with "The building classes at work".
#include "buildings/BuildingBase.h"

class BLightWeaponFactory : public BuildingBase {
 public:
  void DoWork(float now) override { ProductionStep(now); }
};

class BHeavyWeaponFactory : public BuildingBase {
 public:
  void DoWork(float now) override { ProductionStep(now); }
};

class BAirplaneFactory : public BuildingBase {
 public:
  void DoWork(float now) override { ProductionStep(now); }
};

// Makes Klaywor units that carry the building of the queued template.
class BMilitaryStructuresFactory : public BuildingBase {
 public:
  void DoWork(float now) override { ProductionStep(now); }
};

class BAcademy : public BuildingBase {};
