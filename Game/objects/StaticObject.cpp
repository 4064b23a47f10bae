/*
 * Advances passive map objects on each Update call. Scenery derives its frame from the game clock,
 * so the update rate does not change its speed, whereas the marker moves by a fixed step per call.
 * Both run the destruction update first.
 */
#include "objects/StaticObject.h"

#include <cmath>

#include "core/EngineServices.h"
#include "render/AnimPose.h"
#include "render/ConstAnim.h"

namespace {
constexpr float kTwoPi = 6.28318531f;
constexpr float kFramesPerSecond = 25.0f;
constexpr int kBobHalfCycle = 16, kBobCycle = 32;
}  // namespace

StaticObject::StaticObject() { props.flags |= kEntityFlagRestartOnLoop | kEntityFlagAnimates; }
StaticObject::~StaticObject() = default;

int StaticObject::Update(float now) {
  UpdateDestruction(now, nullptr);
  const ConstAnim* mesh = props.mesh;
  if (mesh && (props.flags & kEntityFlagAnimates)) {
    const int frames = mesh->frame_count();
    if (frames > 0) {
      // A clock set back before the start counts back from the start frame, never below frame 0.
      const long long step = static_cast<long long>((now - start_time) * kFramesPerSecond) + start_frame;
      // C++ keeps the sign in %, so the second step lifts negatives: with 30 frames, step -3 gives
      // 27 and step 54 gives 24.
      const long long frame = ((step % frames) + frames) % frames;
      theEngineServices().SetEntityFrame(this, static_cast<uint32_t>(frame));
    }
  } else {
    // Moving the start along while the animation is off lets it resume from the held frame without
    // a jump.
    start_time = now;
    start_frame = static_cast<int>(props.frame);
  }
  return 0;
}

GeneralHelper::GeneralHelper() = default;
GeneralHelper::~GeneralHelper() = default;

int GeneralHelper::Update(float now) {
  UpdateDestruction(now, nullptr);
  // Sixteen steps up and sixteen down bring the marker back to its starting height.
  props.anim_position.y += bob_counter < kBobHalfCycle ? bob_step : -bob_step;
  if (++bob_counter >= kBobCycle) bob_counter = 0;
  if (props.mesh) {
    spin_angle = std::fmod(spin_angle + 0.2f, kTwoPi);
    if (props.pose) {
      const Vec3 axis = {0.0f, 0.0f, 1.0f};
      Quat q;
      q.FromAxisAngle(&axis, spin_angle);
      Matrix4 m;
      q.ToMatrix(&m);
      props.pose->set_matrix(0, &m);
    }
  }
  return 0;
}

AttackableObject::~AttackableObject() = default;
UnattackableObject::~UnattackableObject() = default;
Technology::~Technology() = default;
