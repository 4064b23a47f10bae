/*
 * Gives the foot soldier types what they add to InfantryUnit and registers each under its class
 * name, so that objects can be created from that name. The grenade launcher's command runs from
 * RegisterCommands through OnCommand to LayMine, which checks, finds a place, pays and then asks
 * the server for the mine. The heavy infantry replaces the shot itself with a flash and a rocket.
 */
#include "units/InfantryTypes.h"

#include <algorithm>

#include "core/ObjectFactory.h"
#include "gui/GuiServices.h"
#include "net/GameServer.h"
#include "scenario/GameStateStruct.h"
#include "scenario/UnitTemplate.h"
#include "screens/GameView.h"
#include "services/GameConstants.h"
#include "units/AttackInterface.h"
#include "units/UnitShots.h"

namespace {

constexpr const char* kMineTemplate = "_mine";
constexpr const char* kSmallRocket = "_rocket_small";

template <typename T>
void Register(const char* name) {
  RegisterObjectClass(name, []() -> Entity* { return new T(); });
}

}  // namespace

// This type and the next two go straight to UnitBase, past InfantryUnit's own RegisterCommands;
// the grenade launcher below goes through it.
void UnitCommander::RegisterCommands() { UnitBase::RegisterCommands(); }
void UnitGeneralKeswin::RegisterCommands() { UnitBase::RegisterCommands(); }
void UnitMajorDallowby::RegisterCommands() { UnitBase::RegisterCommands(); }

UnitFlamethrower::UnitFlamethrower() { shot_time_per_unit = 0.005f; }
UnitGrenadeLauncher::UnitGrenadeLauncher() { shot_time_per_unit = 0.02f; }
UnitHeavyInfantry::UnitHeavyInfantry() { shot_time_per_unit = 0.015f; }

// ---- The grenade launcher's mines ----

void UnitGrenadeLauncher::RegisterCommands() {
  InfantryUnit::RegisterCommands();
  AddSecondaryCommand(kCommandSetMine);
}

void UnitGrenadeLauncher::OnCommand(int command) {
  // The shared buffers are bound only while the command runs. The player's buffers must be bound
  // again at the end, so an early return must not skip that.
  BindSharedWorkBuffers();
  if (command == kCommandSetMine)
    LayMine();
  else
    UnitBase::OnCommand(command);
  if (auto* panel = dynamic_cast<GuiUnitSidebar*>(theHud().objectPanel)) panel->Show(false);
  BindPlayerWorkBuffers();
}

void UnitGrenadeLauncher::BuildActionPanel() {
  if (theViewInput().SelectedEntity != this) {
    UnitBase::BuildActionPanel();
    return;
  }
  BuildUnitPanel(false, false);
}

bool UnitGrenadeLauncher::LayMine() {
  if (props.ap < LayMine_ActionPoints || props.energy < LayMine_Energy || props.transp_id != -1) return false;
  const UnitTemplate* mine = GetUnitTemplate(kMineTemplate, false);
  if (!mine) return false;
  // The place first: a soldier hemmed in keeps what he would have paid.
  Vec3 from = props.anim_position, place = {0, 0, 0};
  int direction = 0, bits = 15;
  if (!AttackInterface::FindExitDirection(&from, props.anim_position.y, mine, &place, &direction, &bits)) return false;
  props.ap -= LayMine_ActionPoints;
  props.energy -= LayMine_Energy;
  EntityCreateParams record;
  record.class_name = kMineTemplate;
  record.owner = props.owner;
  record.x = static_cast<int>(place.x);
  // In Vec3 the height is y, so the ground position is x and z; the record calls the second one y.
  record.y = static_cast<int>(place.z);
  theGameServer().CreateEntity(record);
  theGameStateStruct().refreshBits |= 1u;
  return true;
}

// ---- The heavy infantry's rocket ----

void UnitHeavyInfantry::FireShot(float, int targetId) {
  Entity* target = theGameServer().FindEntityById(static_cast<uint32_t>(targetId));
  Vec3 at;
  // Without the model, the target or the "_shot" node there is neither flash nor rocket, and
  // fire_time stays as it was.
  if (!props.mesh || !target || !GetNodeWorldPos("_shot", &at)) return;
  AttackRecord& a = props.the_attack;
  const float yaw = a.body_yaw + a.turret_yaw;
  // The time is only ever raised: 0.8 becomes 1.2 when the flash needs 1.2, but 1.5 stays.
  a.fire_time = std::max(a.fire_time, PlayShotAtPoint(this, target, at, yaw, a.pitch));
  LaunchAttackRocket(this, kSmallRocket, at, yaw, a.pitch, 2.0f);
}

void RegisterInfantryTypeClasses() {
  Register<UnitCommander>("UnitCommander");
  Register<UnitCommando>("UnitCommando");
  Register<UnitFlamethrower>("UnitFlamethrower");
  Register<UnitGeneralKeswin>("UnitGeneralKeswin");
  Register<UnitGrenadeLauncher>("UnitGrenadeLauncher");
  Register<UnitHeavyInfantry>("UnitHeavyInfantry");
  Register<UnitLightInfantry>("UnitLightInfantry");
  Register<UnitMajorDallowby>("UnitMajorDallowby");
  Register<UnitSpy>("UnitSpy");
}
