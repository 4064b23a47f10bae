#pragma once
// The movement class of foot soldiers: a body without orientation limits and a set of animations
// named after the template's model (idle, special idles, run, fire by elevation, die) switched
// frame by frame, with footsteps on the template's step frames.
#include <cstdint>
#include <string>

#include "units/UnitBase.h"

class ConstAnim;

class InfantryUnit : public UnitBase {
 public:
  enum AnimState : int16_t { ANIM_IDLE = 0, ANIM_FIRING = 1, ANIM_RUNNING = 2, ANIM_DYING = 3 };

  InfantryUnit();
  ~InfantryUnit() override;

  int InitModel() override;
  int Update(float time) override;
  void FireShot(float time, int targetId) override;
  void OnMoveStart(float time) override;
  void OnMoveStop(float time) override;
  void UpdateTurnMask() override;
  void BuildFootprintMask(const UnitTemplate* t) override;
  void BuildExitFootprintMask(const UnitTemplate* t) override;
  // STUB: the one-state range search of the facing search engine replaces UnitBase's
  // ComputeMoveRange, SetRangeCell, MakePath(WithSighting), GetReachInfo(AtCell), GetArrivalDir,
  // ComputeExits and the RTFindRange steps here.

  // The model name cut at its first '.', then at its last '_' (a name without '_' stays whole).
  static std::string BaseName(const char* modelName);
  // The index of the fire animation for a target at the elevation angle a (radians, atan2 range).
  static int FireAnimIndex(float a);
  // The length of the pre-fire state of the type's attack; unchanged (negative) for other types.
  static float PreFireTime(int typeId);

  // Idle animation i (0..2) from the start of its loop, when it exists.
  void PlayIdle(float time, int i);
  // The next special idle 4 to 11.99 seconds from now.
  void ScheduleSpecialIdle();

  ConstAnim* idle_anims[3] = {};
  ConstAnim* fire_anims[3] = {};
  ConstAnim* die_anim = nullptr;
  ConstAnim* run_anim = nullptr;
  float fire_start_time = 0.0f;
  float idle_start_time = 0.0f;
  float special_idle_time = 0.0f;
  int32_t last_step_frame = 0;
  int16_t anim_state = ANIM_IDLE;
};
