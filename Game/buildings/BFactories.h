#pragma once
// The unit factories. Their work step is the shared production step (BuildingProduction.cpp); the
// light weapon and airplane factories smoke while they produce (BFactories.cpp).
#include <cstdint>

#include "buildings/BuildingBase.h"

// The factories' panel, and its unit page's clicks reaching the production.
#define KORV_FACTORY_PANEL                                                   \
  void BuildActionPanel() override { BuildFactoryPanel(); }                 \
  void OnUnitTabClick(int command, int kind, int index) override {          \
    OnProductionClick(command, kind, static_cast<unsigned>(index));         \
  }

// The smoke of a factory's two smoke nodes: on while it works at a queued product.
struct FactorySmoke {
  uint8_t on = 0;  // the state last applied
  int nodes[2] = {-1, -1};
  void Bind(const Entity* e, const char* first, const char* second);
  void Update(BuildingBase* b);
};

class BLightWeaponFactory : public BuildingBase {
 public:
  KORV_FACTORY_PANEL
  void DoWork(float now) override { ProductionStep(now); }
  void BindMeshNodes() override;
  int InitModel() override;
  int Update(float now) override;
  FactorySmoke smoke;  // "Smoke", "Smoke01"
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
  void BindMeshNodes() override;
  int InitModel() override;
  int Update(float now) override;
  FactorySmoke smoke;  // "Smoke01", "Smoke02"
};

// Makes Klaywor units that carry the building of the queued template.
class BMilitaryStructuresFactory : public BuildingBase {
 public:
  KORV_FACTORY_PANEL
  void DoWork(float now) override { ProductionStep(now); }
};
