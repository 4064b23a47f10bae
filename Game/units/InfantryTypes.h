#pragma once
// The nine foot soldier types. Their templates say almost everything; the classes add the bullet
// flight time of their weapons, the Heavy infantry's rocket and the Grenade launcher's mines.
#include "units/InfantryUnit.h"

class UnitCommander : public InfantryUnit {
 public:
  void RegisterCommands() override;
};

class UnitCommando : public InfantryUnit {};

class UnitFlamethrower : public InfantryUnit {
 public:
  UnitFlamethrower();
};

class UnitGeneralKeswin : public InfantryUnit {
 public:
  void RegisterCommands() override;
};

class UnitGrenadeLauncher : public InfantryUnit {
 public:
  static constexpr int kCommandSetMine = 0x2000071;

  UnitGrenadeLauncher();
  void OnCommand(int command) override;
  void RegisterCommands() override;
  void BuildActionPanel() override;
  // Lays a mine of template "_mine" on a free place beside the soldier and pays for it; nothing
  // without the points and energy, from inside a carrier or without a free place. True when laid.
  bool LayMine();
};

class UnitHeavyInfantry : public InfantryUnit {
 public:
  UnitHeavyInfantry();
  // The launcher's flash and a small rocket that flies to the bullet's impact point.
  void FireShot(float time, int targetId) override;
};

class UnitLightInfantry : public InfantryUnit {};

class UnitMajorDallowby : public InfantryUnit {
 public:
  void RegisterCommands() override;
};

class UnitSpy : public InfantryUnit {};

void RegisterInfantryTypeClasses();
