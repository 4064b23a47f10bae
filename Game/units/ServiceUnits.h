#pragma once
// What the service vehicle and the support ship share: the timed service sequence, the aim, the
// default amounts, the buffered service commands, the service clicks, the refill from the owner's
// energy store and the AI's budgeted services. The classes keep their own members; these helpers
// work on any class that has the sequence's member names.
#include <algorithm>
#include <cmath>

#include "ai/TAICommandState.h"
#include "ai/TAIUnitList.h"
#include "gui/GuiServices.h"
#include "objects/Entity.h"
#include "scenario/GameOptions.h"
#include "screens/GameView.h"
#include "services/CLogManager.h"
#include "services/GameConstants.h"
#include "terrain/GridRay.h"
#include "units/UnitBase.h"

namespace service {

constexpr float kPi = 3.14159265f;
constexpr float kTwoPi = 6.2831853f;

// Service kinds, flags and the action-buffer commands.
enum { KIND_NONE = 0, KIND_RECHARGE = 1, KIND_REPAIR = 2, KIND_UPGRADE = 3, KIND_COMPLETE = 4 };
enum { FLAG_RECHARGE = 1, FLAG_REPAIR = 2, FLAG_UPGRADE = 4 };
enum { ACTION_REPAIR = 2, ACTION_RECHARGE = 3, ACTION_UPGRADE = 4, ACTION_COMPLETE = 5 };
// Network order kinds.
enum { ORDER_REPAIR = 11, ORDER_RECHARGE = 12, ORDER_UPGRADE = 13, ORDER_COMPLETE = 14 };
// Click actions and command buttons.
enum { ACT_RECHARGE = 9, ACT_REPAIR = 10, ACT_UPGRADE = 11, ACT_SELECT = 12, ACT_COMPLETE = 13 };
enum {
  CMD_EMPTY = 0x200003c, CMD_MOVE = 0x2000040, CMD_RECHARGE_SELF = 0x2000042, CMD_GETIN = 0x2000043,
  CMD_COMPLETE = 0x2000044, CMD_REPAIR = 0x2000045, CMD_UPGRADE = 0x2000046, CMD_RECHARGE = 0x2000047
};
enum { MODE_REPAIR = 4, MODE_RECHARGE = 5, MODE_COMPLETE = 8, MODE_UPGRADE = 9 };

// The owner's unit speed setting as a factor: 1.0, 0.5, 0.2, 0.04.
float SpeedFactor(int owner);
// The angle a brought into -pi..pi.
float WrapPi(float a);
// The shortest way from a to b by s.
float TurnToward(float a, float b, float s);
bool IsActive(const Entity* e);
// The player's side mask (its ally bits).
uint32_t SideOf(int player);
// Whether the local player's side detects the entity.
bool LocalSideDetects(const Entity* e);
// The living entity of the id, null for none.
Entity* Lookup(int id);
// The message of the key and the voice, as the refill's refusals show them.
void Refuse(const char* key, const char* voice);
// The refill from the owner's store: refusals (shown when show is set) or up to the deficit of
// what lies above keep (keep < 0: the whole store). True when it got past the refusals.
bool RefillFromStore(Entity* u, int keep, bool show);
// What moves from a store to the unit per frame: the deficit, at most the store above keep.
int FromStore(Entity* u, float* store, int keep);
// Default recharge or repair amount: 0 below minAP action points; cap < 0 means none.
int DefaultRecharge(const Entity* u, const Entity* target, int minAP, int cap);
int DefaultRepair(const Entity* u, const Entity* target, int minAP, int cap);

// The aim at the start of a service: the unit keeps its heading, the tower turns by the yaw and
// the arm rises by the pitch toward the target.
template <typename U>
void Aim(U* u, const Entity* target) {
  u->service_direction = u->props.direction & 7;
  u->start_heading = u->service_heading = theDirectionAngles()[u->service_direction];
  const Vec3& a = u->props.anim_position;
  const Vec3& b = target->props.anim_position;
  const float dx = b.x - a.x, dh = b.y - a.y, dy = b.z - a.z;
  float yaw = std::atan2(dy, dx);
  if (yaw < 0.0f) yaw += kTwoPi;
  u->tower_yaw = WrapPi(yaw - u->service_heading);
  u->target_pitch = std::atan2(dh, std::sqrt(dx * dx + dy * dy));
  u->service_phase = 0;
  u->yaw_flipped = 0;
}

template <typename U>
void FillPose(U* u, AttackFrame* out, float heading, float tower, float pitch, float t, float s) {
  if (!out) return;
  out->yaw = heading;
  out->turret = tower;
  out->gun_pitch = pitch;
  out->state = static_cast<float>(u->service_phase);
  out->fraction = t;
  out->eased = s;
  out->zero[0] = out->zero[1] = 0;
  out->rear_fire = static_cast<float>(u->yaw_flipped);
}

template <typename U>
void PoseOfPhase(U* u, AttackFrame* out, float t, float s) {
  switch (u->service_phase) {
    case 1:
      FillPose(u, out, TurnToward(u->start_heading, u->service_heading, s), u->tower_yaw * s, u->target_pitch * s, t, s);
      break;
    case 2:
    case 3:
      FillPose(u, out, u->service_heading, u->tower_yaw, u->target_pitch, t, s);
      break;
    default: {
      const float back = theDirectionAngles()[u->service_direction & 7];
      FillPose(u, out, TurnToward(u->service_heading, back, s), u->tower_yaw * (1.0f - s),
               u->target_pitch * (1.0f - s), t, s);
      break;
    }
  }
}

// One frame of the sequence; at most one phase ends per frame, and the service is applied as the
// reach phase ends. 0 while the service runs (also on its last frame), -1 when none runs.
template <typename U>
int SequenceStep(U* u, float time, AttackFrame* out) {
  if (u->service_kind == KIND_NONE) return -1;
  if (u->service_phase <= 0 || u->service_phase > 4) {
    u->props.flags |= kEntityFlagUnitIsActive;
    u->phase_start = time;
    u->service_phase = 1;
  }
  float e = time - u->phase_start;
  float d = u->phase_duration[u->service_phase - 1];
  if (e > d) {
    const int ended = u->service_phase;
    if (ended == 1 || ended == 4)
      u->phase_start += d;
    else
      u->phase_start = time;
    if (ended == 4) {
      u->props.flags &= ~kEntityFlagUnitIsActive;
      theHud().refreshRequest = true;
      u->service_kind = KIND_NONE;
      PoseOfPhase(u, out, 1.0f, 1.0f);
      u->service_phase = 5;
      if (out) out->state = 5.0f;
      return 0;
    }
    u->service_phase = ended + 1;
    if (ended == 2) u->ApplyService(time, u->service_target, u->service_kind);
    e = 0.0f;
    d = u->phase_duration[u->service_phase - 1];
  }
  const float t = d > 0.0f ? std::clamp(e / d, 0.0f, 1.0f) : 1.0f;
  const float s = t * t * (3.0f - 2.0f * t);
  PoseOfPhase(u, out, t, s);
  return 0;
}

// The buffered service commands: the head entry when the unit is idle. False when the head is
// not a service command (the caller's base class then handles the buffer).
template <typename U, typename Complete>
bool ProcessBuffered(U* u, bool withComplete, Complete complete) {
  if ((u->props.flags & kEntityFlagUnitIsActive) || u->action_count == 0) return true;
  const int* entry = u->GetAction(0);
  const int command = entry[0], targetId = entry[3];
  static const char* const kNames[] = {nullptr, nullptr, "Repair", "RechargeTarget", "Upgrade", "CompleteService"};
  if (command < ACTION_REPAIR || command > (withComplete ? ACTION_COMPLETE : ACTION_UPGRADE)) return false;
  LogGeneral("Applying buffered %s (%08x)....\n", kNames[command], static_cast<unsigned>(targetId));
  u->RemoveAction(0);
  if (Entity* t = Lookup(targetId)) {
    switch (command) {
      case ACTION_REPAIR:
        if (u->CanRepair(t)) u->Repair(targetId, -1);
        break;
      case ACTION_RECHARGE:
        if (u->CanRecharge(t)) u->Recharge(targetId, -1);
        break;
      case ACTION_UPGRADE:
        if (u->CanUpgrade(t)) u->Upgrade(targetId, -1);
        break;
      default:
        if (u->CanRepair(t) || u->CanRecharge(t) || u->CanUpgrade(t)) complete(targetId);
        break;
    }
  }
  LogGeneral("....buffered %s applied\n", kNames[command]);
  return true;
}

// Click actions 9, 10, 11 and 12; false for any other code.
template <typename U>
bool ExecuteServiceClick(U* u, int action, Entity* target) {
  if (action == ACT_SELECT) {
    SelectEntity(theGameOptions().cam_center == 0, nullptr);
    return true;
  }
  if (action < ACT_RECHARGE || action > ACT_UPGRADE) return false;
  if (!target) return true;
  const int id = static_cast<int>(target->props.id);
  const bool active = IsActive(u);
  if (action == ACT_RECHARGE && u->CanRecharge(target)) {
    if (active) u->AddAction(ACTION_RECHARGE, 0, 0, id, 0); else u->Recharge(id, -1);
  } else if (action == ACT_REPAIR && u->CanRepair(target)) {
    if (active) u->AddAction(ACTION_REPAIR, 0, 0, id, 0); else u->Repair(id, -1);
  } else if (action == ACT_UPGRADE && u->CanUpgrade(target)) {
    if (active) u->AddAction(ACTION_UPGRADE, 0, 0, id, 0); else u->Upgrade(id, -1);
  }
  return true;
}

// The flags of the target's entry in the unit's service list, 0 when not listed.
template <typename U>
int ListedFlags(const U* u, Entity* target) {
  const int i = target ? u->service_list->IndexOf(target) : -1;
  return i < 0 ? 0 : std::max(0, u->service_list->GetValue(static_cast<uint16_t>(i)));
}

// The command buttons both service units share: the refill and the three service modes; false
// for any other command. The unit panel is refreshed as the unit base does it.
template <typename U>
bool ServiceCommand(U* u, int command) {
  switch (command) {
    case CMD_RECHARGE_SELF: u->RefillEnergyFromNet(); break;
    case CMD_REPAIR: u->pending_command = MODE_REPAIR; break;
    case CMD_UPGRADE: u->pending_command = MODE_UPGRADE; break;
    case CMD_RECHARGE: u->pending_command = MODE_RECHARGE; break;
    default: return false;
  }
  if (auto* panel = dynamic_cast<GuiUnitSidebar*>(theHud().objectPanel)) panel->Show(false);
  return true;
}

// The unit panel of the selected unit with a fresh scan; any other unit gets the base panel.
template <typename U>
void ServicePanel(U* u, bool withCargo) {
  if (theViewInput().SelectedEntity != u) {
    u->UnitBase::BuildActionPanel();
    return;
  }
  u->ScanServiceTargets();
  u->BuildUnitPanel(false, withCargo);
}

// The AI's service step: the weakest unit listed is repaired, else the emptiest recharged, within a
// budget that keeps a tenth of the maximum energy (all of it near a supplier). 1 when one started.
template <typename U>
int AIServiceStep(U* u, bool nearSupplier) {
  u->ScanServiceTargets();
  u->rt_action = 0;
  TAICommandState::Clear(u->props.owner);
  TAIUnitList& list = *u->service_list;
  if (list.Count() == 0) return 0;
  const int budget = u->props.energy - static_cast<int>(0.1f * static_cast<float>(u->props.energy_max));
  if (!nearSupplier && budget <= 3 * Ant_RepairEnergyPerHealthPoint) return 0;
  Entity* weakest = nullptr;
  Entity* emptiest = nullptr;
  float health = 1.0f, energy = 1.0f;
  for (uint16_t i = 0; i < list.Count(); ++i) {
    Entity* e = list.Get(i);
    if (!e) continue;
    if (e->props.health_max > 0) {
      const float r = static_cast<float>(e->props.health) / static_cast<float>(e->props.health_max);
      if (r < health) {
        health = r;
        weakest = e;
      }
    }
    if (e->props.energy_max > 0) {
      const float r = static_cast<float>(e->props.energy) / static_cast<float>(e->props.energy_max);
      if (r < energy) {
        energy = r;
        emptiest = e;
      }
    }
  }
  const int cap = nearSupplier ? u->props.energy : budget;
  if (weakest) {
    TAICommandState::SetCommand(u->props.owner, TAICommandState::WORK_ACTION);
    u->ServiceRepair(weakest, std::min(weakest->GetRepairEnergyNeeded(), cap));
    return 1;
  }
  if (emptiest) {
    TAICommandState::SetCommand(u->props.owner, TAICommandState::WORK_ACTION);
    u->ServiceRecharge(emptiest, std::min(emptiest->GetRechargeEnergyNeeded(), cap));
    return 1;
  }
  return 0;
}

// The AI's budgeted services; who names the unit in the log ("ant", "spider").
int BudgetRepair(Entity* u, const char* who, Entity* target, int energy);
int BudgetRecharge(Entity* u, const char* who, Entity* target, int energy);
int BudgetUpgrade(Entity* u, const char* who, Entity* target, int energy, int cost);

// The beam that shows a service: type 9 in the service colour for 2 seconds.
void ServiceBeam(const RayEndpoint& from, const Vec3& to, float p2);

}  // namespace service
