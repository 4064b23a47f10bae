#pragma once
// The visible missile of the rocket, bomb and torpedo weapons. The bullet decides the hit; the
// rocket only flies a course, computed at launch, that ends at the bullet's impact point when the
// bullet arrives: a curved manoeuvre, a straight flight, a ballistic fall and a run along the
// water surface, each with its share of the flight time.
#include <vector>

#include "objects/FlyingObject.h"
#include "services/Vec3.h"

class ConstAnim;

class UnitRocket : public FlyingObject {
 public:
  enum State { kIdle = 0, kLaunched, kManeuver, kActive, kBalistic, kSwim, kHit };

  UnitRocket();
  ~UnitRocket() override;

  void Save(std::string* text) override;
  void LoadCommand(const DefCommand* command) override;
  void BindMeshNodes() override;
  int InitModel() override;
  int Update(float now) override;
  // The course runs on the game clock: a flight saved midway goes on from where it was.
  void RebaseTimers(float now) override;

  // direction need not be a unit vector. The weights share totalTime among the four phases. A
  // launch without a course (zero direction, no time, no manoeuvre, negative weights) is refused
  // and the rocket destroys itself; false then.
  bool Launch(const Vec3& start, const Vec3& direction, float startSpeed, float startAcceleration,
              const Vec3& target, float totalTime, float w1, float w2, float w3, float w4, float gravitation);
  void SetMoveSmoke(bool on);
  void SetStartSmoke(bool on);

  // Where an unlaunched rocket waits, out of every view.
  static constexpr float kHiddenX = 3.64732831e27f, kHiddenHeight = -1.47294721e20f, kHiddenY = -8.76567585e26f;

  int state = kIdle;
  Vec3 start_point = {0, 0, 0};
  Vec3 hit_point = {0, 0, 0};
  Vec3 start_acceleration = {0, 0, 0};
  float gravitation = 0.0f;
  float phase_start = 0.0f;
  float phase_duration[4] = {};
  Vec3 maneuver_end_point = {0, 0, 0};
  Vec3 active_end_point = {0, 0, 0};
  Vec3 balistic_end_point = {0, 0, 0};
  Vec3 start_speed = {0, 0, 0};
  Vec3 work_speed = {0, 0, 0};
  Vec3 coef_a = {0, 0, 0}, coef_b = {0, 0, 0}, coef_c = {0, 0, 0}, coef_d = {0, 0, 0};
  std::vector<int> move_smoke_nodes;
  std::vector<int> start_smoke_nodes;
  uint8_t move_smoke_on = 0;
  uint8_t start_smoke_on = 0;
  ConstAnim* fly_model = nullptr;   // not owned
  ConstAnim* swim_model = nullptr;  // not owned

 private:
  // Position and velocity in the current phase at s (0..1).
  void CourseAt(float s, float now, Vec3* position, Vec3* velocity) const;
  // True when the timeline divides the flight without a division by zero.
  bool TimelineUsable() const;
  void Refuse(const char* why);
  void Hit();
  // Sets the drawing position and turns the model along the velocity, rolling with the game time.
  void Place(const Vec3& position, const Vec3& velocity, float now);
};

void RegisterRocketClass();
