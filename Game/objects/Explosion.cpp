/*
 * Each update derives the frame from the time since start_time and begins the destruction once the
 * frames run out or there is no mesh. A flag keeps the sound from playing again on later updates.
 */
#include "objects/Explosion.h"

#include "core/EngineServices.h"
#include "render/ConstAnim.h"
#include "scenario/UnitTemplate.h"

Explosion::Explosion() {
  props.SetGridMode(GRID_MODE_MOVING);
  SetSelectable(false);
  props.flags &= ~kEntityFlagAttackable;
  props.flags |= kEntityFlagAnimLooped | kEntityFlagRestartOnLoop;
  start_time = theEngineServices().GetGameTime();
}

Explosion::~Explosion() = default;

int Explosion::Update(float now) {
  UpdateDestruction(now, nullptr);
  if (!props.mesh) {
    StartDestruction(-1.0f);
    return 0;
  }
  EngineServices& services = theEngineServices();
  if (!(props.flags & kEntityFlagDeathSoundPlayed)) {
    props.flags |= kEntityFlagDeathSoundPlayed;
    if (tmpl) services.PlayRandomSound(tmpl->sound_death.refs, static_cast<unsigned>(tmpl->sound_death.count), this);
  }
  // 0.5 seconds after the start this is 12.5, shown as frame 12; a model of 20 frames ends at 0.8
  // seconds.
  float frame = (now - start_time) * 25.0f;
  if (frame < 0.0f) frame = 0.0f;  // a clock set back shows the first frame, not frame -1
  if (frame < static_cast<float>(props.mesh->frame_count()))
    services.SetEntityFrame(this, static_cast<uint32_t>(frame));
  else
    StartDestruction(-1.0f);
  return 0;
}
