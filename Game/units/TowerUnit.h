#pragma once
// The stationary defence towers and the scrap pile. A tower a builder sets up plays its
// construction animation once; every tower draws a beam to the nearest energy supplier of its
// owner's net and slowly refills its energy from the owner's store while it stands near the net.
// The five tower types differ in the nodes their attacks turn and in their shots.
#include <cstdint>
#include <string>

#include "units/UnitBase.h"

class ConstAnim;
struct GridRay;

class TowerUnit : public UnitBase {
 public:
  TowerUnit();
  ~TowerUnit() override;

  void UpdateEnergyLink() override;
  void RegisterCommands() override;
  int InitModel() override;
  int Update(float time) override;
  void SetPosition(int x, int y, int height, bool setDrawingPosition, bool regrid) override;

  // The construction animation starts at the next Update.
  void StartBuildAnimation() { build_pending = 1; }

  ConstAnim* build_model = nullptr;  // "<dir>\build"; not owned, null when missing
  float build_start = 0.0f;
  Entity* energy_supplier = nullptr;  // not owned
  GridRay* supply_beam = nullptr;
  float next_search_time = -1.0f;  // while the construction animation shows; -1 not scheduled
  uint8_t build_pending = 0;

 protected:
  // Whether the local player's side detects the tower.
  bool SeenByLocalSide() const;
  // The beam between the tower's "_target" and the supplier's "target", until removed.
  void AddSupplyBeam();
  void RemoveSupplyBeam();
  // The supplier still stands in the owner's net; a building gone from it is forgotten.
  bool SupplierValid();
};

class UnitIonstar : public TowerUnit {
 public:
  void BindMeshNodes() override;
  int InitModel() override;
  int Update(float time) override;
  void FireShot(float time, int targetId) override;
  int32_t tower_node = -1, cannon_node = -1;
};

class UnitTessera : public TowerUnit {
 public:
  UnitTessera();
  void BindMeshNodes() override;
  int InitModel() override;
  int Update(float time) override;
  void FireShot(float time, int targetId) override;
  int32_t turret_node = -1;
};

class UnitPluton : public TowerUnit {
 public:
  void BindMeshNodes() override;
  int InitModel() override;
  int Update(float time) override;
  void FireShot(float time, int targetId) override;
  int32_t turret_node = -1, engine_node = -1, gatling_node = -1;
};

class UnitRune : public TowerUnit {
 public:
  UnitRune();
  void BindMeshNodes() override;
  // No commands at all.
  void RegisterCommands() override;
  // Closes the unit panel and opens none.
  void BuildActionPanel() override;
  int InitModel() override;
  int Update(float time) override;
  int32_t turret_node = -1;
  float last_time = -1.0f;  // game time of the previous Update
  float spin_angle = 0.0f;  // radians
};

class UnitSkull : public TowerUnit {
 public:
  UnitSkull();
  void BindMeshNodes() override;
  int InitModel() override;
  int Update(float time) override;
  void FireShot(float time, int targetId) override;
  int32_t turret_node = -1, cannons_node = -1;
};

// The scrap pile a destroyed object leaves; it cannot be selected.
class UnitScrap : public TowerUnit {
 public:
  UnitScrap();
  // The pile's name and its four amounts.
  bool GetTooltipText(std::string* text) override;
  int InitModel() override;
};

// Ionstar, Tessera, Pluton, Rune and Skull; not the scrap pile.
bool IsTowerUnitType(const Entity* e);

// Registers the five towers and the scrap pile with the factory.
void RegisterTowerClasses();
