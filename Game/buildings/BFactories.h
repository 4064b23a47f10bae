#pragma once
// The unit factories and the academy. Their work step is the shared production step
// (BuildingProduction.cpp).
// STUB: the factories' model nodes and work effects, and the academy's research step, come with
// "The building classes at work".
#include "buildings/BuildingBase.h"

// The factories' panel, and its unit page's clicks reaching the production.
#define KORV_FACTORY_PANEL                                                   \
  void BuildActionPanel() override { BuildFactoryPanel(); }                 \
  void OnUnitTabClick(int command, int kind, int index) override {          \
    OnProductionClick(command, kind, static_cast<unsigned>(index));         \
  }

class BLightWeaponFactory : public BuildingBase {
 public:
  KORV_FACTORY_PANEL
  void DoWork(float now) override { ProductionStep(now); }
};

class BHeavyWeaponFactory : public BuildingBase {
 public:
  KORV_FACTORY_PANEL
  void DoWork(float now) override { ProductionStep(now); }
};

class BAirplaneFactory : public BuildingBase {
 public:
  KORV_FACTORY_PANEL
  void DoWork(float now) override { ProductionStep(now); }
};

// Makes Klaywor units that carry the building of the queued template.
class BMilitaryStructuresFactory : public BuildingBase {
 public:
  KORV_FACTORY_PANEL
  void DoWork(float now) override { ProductionStep(now); }
};

class BAcademy : public BuildingBase {};
