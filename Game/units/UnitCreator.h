#pragma once
// The builder drone of an economy headquarters. It decides nothing about the economy: it flies the
// path it is given to a building, hovers there with its plasma beams while the building works and
// flies home when the building is finished, gone or lets it go. Only its drawing position flies;
// its game position stays where it was made.
#include <cstdint>

#include "objects/FlyingObject.h"
#include "services/Vec3.h"

class BHQEconomyMode;

// A flight: up to eight points with the time of each segment. The drone eases in and out of every
// point, so it stops at each and starts again.
struct CreatorPath {
  static constexpr uint32_t kMaxPoints = 8;
  Vec3 points[kMaxPoints] = {};  // x, height, y
  uint32_t count = 0;
  float durations[kMaxPoints] = {};  // point i to point i + 1

  void Clear() { count = 0; }
  bool Empty() const { return count == 0; }
  // Ignored once full.
  void AddPoint(const Vec3& p);
  // delay is added to the first segment.
  void ComputeTimes(float speed, float delay);
  // False once t has passed every segment (arrived): position is then the last point.
  bool Evaluate(float t, Vec3* position, Vec3* direction) const;
};

class UnitCreator : public FlyingObject {
 public:
  // Above the surface while cruising; and the least climb before flying home.
  static constexpr float kCruiseHeight = 65.0f;
  static constexpr float kHomeClimb = 65.0f / 3.0f;
  // Each drone already at a building hovers this much above the one before.
  static constexpr float kStackStep = 5.0f;
  // Squared distance from the headquarters at which a drone flying home opens the gate.
  static constexpr float kGateDistanceSq = 2025.0f;

  UnitCreator();
  ~UnitCreator() override;

  void Save(std::string* text) override;
  void LoadCommand(const DefCommand* command) override;
  int InitModel() override;
  int Update(float now) override;
  void RebaseTimers(float now) override;
  virtual bool IsFlying() const { return !path.Empty(); }

  // To the building with that id; home with -1 or the headquarters' id.
  void FlyTo(int id);
  void StopWork();
  int GetWorkBuilding() const { return work_building; }
  int GetFlightTarget() const { return flight_target; }
  void SetSlotIndex(int i) { slot_index = i; }
  int GetSlotIndex() const { return slot_index; }
  // The owner's headquarters, looked up again once the one known is gone; null without one.
  BHQEconomyMode* Home();

  uint8_t needs_registration = 1;
  uint8_t working = 0;
  float yaw = 0.0f;
  float last_time = 0.0f;
  float flight_height = 0.0f;
  float flight_start = 0.0f;
  int flight_target = -1;
  int work_building = -1;
  // Written and read by the buildings only; -1 until one links the drone.
  int previous_creator = -1;
  float working_offset = 0.0f;  // along the building, 5 units per creator before it
  BHQEconomyMode* home = nullptr;  // not owned
  int slot_index = -1;
  CreatorPath path;
  float departure_delay = 0.0f;

 private:
  void SetBeams(bool on);
  void SetJets(bool on);
  // The heading follows the flight direction (the headquarters' facing when there is none).
  void Steer(const Vec3& direction, float now);
  uint32_t home_id_ = 0;  // home was this entity; a deleted headquarters is not touched again
};

void RegisterCreatorClass();
