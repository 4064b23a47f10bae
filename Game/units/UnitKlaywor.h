#pragma once
// The transforming vehicle: it carries one building type and on the transform command unfolds into
// it at its own place; the new building then removes the vehicle. The carried type also picks the
// model (a variant showing the load) and is named in the tooltip, the panel and the saved block.
#include <cstdint>
#include <string>

#include "units/TurretVehicle.h"

class UnitKlaywor : public TurretVehicle {
 public:
  static constexpr int kDefaultInsideType = 79;  // the military energy relay post
  static constexpr int kCommandTransform = 0x2000048;

  bool GetTooltipText(std::string* text) override;
  void Save(std::string* text) override;
  void LoadCommand(const DefCommand* command) override;
  void UpdateInfoPanel() override;
  void OnCommand(int command) override;
  void UpdateEnergyLink() override {}
  void RegisterCommands() override;
  int InitModel() override;

  // 0 stands for the default.
  void SetEntityInside(int typeId);
  // The carried building, made through the game server; 0 when no template of the type exists.
  Entity* CreateEntityInside();
  bool CanTransform() const { return true; }
  // The relay post and the small airport work only inside the owner's energy net.
  bool NeedsEnergyNet() const;
  bool IsInEnergyNetRange(int x, int y) const;

  int32_t inside_type = kDefaultInsideType;
  // Whether the carried building could stand where the unit is: 0 not known, 1 it can, 2 it
  // cannot. The view's overlay shows it over a selected or hovered Klaywor.
  uint8_t placement_state = 0;

 private:
  void Transform();
};

void RegisterKlaywor();
