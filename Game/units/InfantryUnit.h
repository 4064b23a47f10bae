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
  static constexpr int kRtSetUp = 72, kRtDone = 71, kRtRunning = 70;

  // One search state per cell: the soldier faces where it last stepped.
  void ComputeMoveRange() override;
  UnitPath* MakePath(int x, int y, int arrivalDir) override;
  UnitPath* MakePathWithSighting(int x, int y, int arrivalDir) override;
  ReachInfo* GetReachInfo(int x, int y) override;
  ReachInfo* GetReachInfoAtCell(int cellX, int cellY) override;
  void ComputeExits(int x, int y, const UnitTemplate* t, int height) override;
  // 72 set up, 71 nothing to do or finished, 70 running.
  int RTFindRangeStart() override;
  int RTFindRangeRun1() override;
  int RTFindRangeRun2() override;
  // The direction of the last step into the cell; 200 off the map or unreached.
  int GetArrivalDir(int x, int y) override;
  // Stores a cell's values; d is the last step into it and the facing there (d2 is not used).
  virtual void SetRangeCell(int d, int d2, int ap, int energy, int cellX, int cellY);
  // Called with the start cell's values when the sliced search starts; does nothing.
  virtual void OnRangeStartCell(int d, int d2, int ap, int energy, int cellX, int cellY);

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
