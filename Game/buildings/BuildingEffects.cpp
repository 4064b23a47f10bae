// What a building shows from frame to frame on this machine only: smoke growing with damage, the
// collapse when it is destroyed, the creators' beams on the site, the work animation and the
// light and target effects of its model.
#include <algorithm>
#include <cmath>

#include "buildings/BuildingBase.h"
#include "core/EngineServices.h"
#include "core/PlayerTable.h"
#include "net/GameServer.h"
#include "render/ConstAnim.h"
#include "scenario/GameStateStruct.h"
#include "scenario/UnitCreation.h"
#include "scenario/UnitTemplate.h"
#include "services/GameRandom.h"
#include "services/NumberUtils.h"
#include "terrain/Grid.h"
#include "terrain/GridRay.h"
#include "units/UnitProjection.h"

namespace {
constexpr int kConstructionBeam = 7;
constexpr float kPi = 3.14159265f;

Quat AboutAxis(float x, float y, float z, float angle) {
  const Vec3 axis = {x, y, z};
  Quat q;
  q.FromAxisAngle(&axis, angle);
  return q;
}
}  // namespace

// Besides the smoke, this steps an ongoing send-out and the destruction. UpdateCollapse runs when
// UpdateDestruction returns 0, with the progress values that call left in dying.
void BuildingBase::UpdateDamageEffects(float now) {
  // As many smoke nodes as quarters of the health lost, switched one at a time at random.
  const float maximum = static_cast<float>(props.health_max);
  // The share of health lost is scaled by 4.99 and rounded down. Half the health gone gives
  // floor(2.495) = 2 nodes, a quarter gives 1, and zero health gives 4 rather than 5. A maximum of
  // zero leaves no smoke.
  int wanted = 0;
  if (maximum > 0.0f)
    wanted = TruncToRange(std::floor((1.0f - static_cast<float>(props.health) / maximum) * 4.99f), 0, 4);
  int on = 0;
  for (uint8_t s : smoke_on) on += s ? 1 : 0;
  // The random picks always end: while fewer nodes than wanted are lit, some node is dark, and the
  // reverse. A pick already in the wanted state is simply drawn again.
  while (on != wanted) {
    const int i = korv::rand() % 4;
    const uint8_t want = on < wanted ? 1 : 0;
    if (smoke_on[i] == want) continue;
    smoke_on[i] = want;
    SetNodeEffect(smoke_node[i], want != 0, -1.0f);
    on += want ? 1 : -1;
  }
  if (sending_out && SendAllOutStep()) sending_out = 0;
  DestructionProgress dying;
  if (UpdateDestruction(now, &dying) == 0) UpdateCollapse(dying.p, dying.e);
}

void BuildingBase::UpdateCollapse(float t, float sink) {
  const UnitProjection* footprint = tmpl ? tmpl->projection.get() : nullptr;
  const int n = footprint ? footprint->get_size() : 0;
  const float x = props.anim_position.x, z = props.anim_position.z;
  // A negative mark means that the collapse has not begun. The height is taken only then, so that
  // later frames sink from the starting height and not from one already lowered.
  if (next_explosion_mark < 0.0f) base_height = props.anim_position.y;
  if (t > next_explosion_mark) {
    // The next blast follows after 0.015 to 0.03 of the collapse's progress, and at most one is
    // made per call.
    next_explosion_mark = t + (static_cast<float>(korv::rand()) / 32767.0f + 1.0f) * 0.015f;
    char name[] = "Explo_build_01";
    // Index sizeof name - 2 is the last digit before the terminating zero, so the name ends in 01,
    // 02 or 03.
    name[sizeof name - 2] = static_cast<char>('1' + korv::rand() % 3);
    if (Entity* blast = CreateUnit(name, kNeutralPlayer, kNoEntityId)) {
      // A random cell that the footprint covers, or the last one tried.
      int a = 0, b = 0;
      for (int i = 0; i < 32 && n > 0; ++i) {
        a = korv::rand() % n;
        b = korv::rand() % n;
        // The inverse of the building's direction is passed: direction 2 asks for 6, and 0 stays 0
        // through the outer modulo.
        if (footprint->get_value((8 - props.direction % 8) % 8, a, b) != 0) break;
      }
      const float half = static_cast<float>(n) / 2.0f;
      // Subtracting half the size centres the cells on the building: with n = 32, cell 0 lies 16
      // units before the centre and cell 31 lies 15 after it.
      blast->SetPosition(static_cast<int>(x + static_cast<float>(a) - half), static_cast<int>(z + static_cast<float>(b) - half),
                         static_cast<int>(base_height), true, false);
      blast->SetDirection(korv::rand() % 8, true);
      InitUnit(blast);
    }
  }
  // It shakes hardest half way down, more for a big one.
  const float amplitude = 2.0f * t * (1.0f - t) * std::sqrt(static_cast<float>(n) / 128.0f);
  // With n = 128 the amplitude peaks at 0.5 when t is 0.5. The added 0.1 keeps a slight tremble at
  // both ends, where the amplitude is zero.
  const float w1 = (amplitude + 0.1f) * (0.15f * std::sin(14.0f * t) + 0.05f * (std::sin(57.0f * t) + std::cos(72.0f * t)));
  const float w2 = (amplitude + 0.1f) * 0.05f * (std::cos(63.0f * t) + std::sin(48.0f * t));
  const float heading = static_cast<float>(props.direction) * kPi / 4.0f;
  // The turns by 11t and -11t cancel, so the building keeps its heading while the axis of the
  // tilts between them swings round.
  const Quat q1 = AboutAxis(0, 1, 0, 11.0f * t + heading), q2 = AboutAxis(1, 0, 0, w1), q3 = AboutAxis(1, 0, 0, w2),
             q4 = AboutAxis(0, 1, 0, -11.0f * t);
  Quat a, b, q;
  q1.Multiply(&q2, &a);
  a.Multiply(&q3, &b);
  b.Multiply(&q4, &q);
  SetOrientation(&q);
  // The depth scales with the footprint: a sink of 1 lowers the model by n units.
  const Vec3 at = {x, base_height - static_cast<float>(n) * sink, z};
  SetRenderPosition(&at);
}

void BuildingBase::LevellingBeam(int sx, int sy) {
  if (!theGrid || working_creators <= 0 || first_creator == -1) return;
  Entity* creator = theGameServer().FindEntityById(static_cast<uint32_t>(first_creator));
  if (!creator || sx < 0 || sy < 0) return;
  Vec3 p;
  theGrid->grid_to_world_float(static_cast<unsigned>(sx), static_cast<unsigned>(sy), &p.x, &p.z);
  p.y = theGrid->ground_height_at(p.x, p.z);
  const RayEndpoint from = RayEndpoint::OnNode(creator, -1), to = RayEndpoint::AtPoint(p);
  theGrid->add_ray(&from, &to, kConstructionBeam, 0x4000ffffu, 0.2f, 0.0f, 1.0f, 1.0f);
}

void BuildingBase::ConstructionBeams(float now) {
  if (now - last_beam_time < 0.3f) return;
  // The time is stored before the checks below, so an attempt that finds no creator also waits out
  // the 0.3 seconds.
  last_beam_time = now;
  // A point in the middle half of the site.
  const int column = level_x + korv::rand() % static_cast<int>(std::max<uint32_t>(level_w / 2, 1)) + static_cast<int>(level_w / 4);
  // A level_h of 16 gives rows 4 to 11 of the site. The minimum of 1 avoids a modulo by zero when
  // the site is narrower than two samples.
  const int row = level_y + korv::rand() % static_cast<int>(std::max<uint32_t>(level_h / 2, 1)) + static_cast<int>(level_h / 4);
  if (!theGrid || column < 0 || row < 0) return;
  Vec3 p;
  theGrid->grid_to_world_float(static_cast<unsigned>(column), static_cast<unsigned>(row), &p.x, &p.z);
  p.y = theGrid->ground_height_at(p.x, p.z);
  if (working_creators <= 0 || first_creator == -1) return;
  Entity* creator = theGameServer().FindEntityById(static_cast<uint32_t>(first_creator));
  if (!creator) return;
  static const uint32_t kColours[4] = {0x800080ffu, 0x8000ffffu, 0x80ffffffu, 0x8020ffffu};
  const RayEndpoint from = RayEndpoint::OnNode(creator, -1), to = RayEndpoint::AtPoint(p);
  for (int i = 0; i < 4; ++i)
    theGrid->add_ray(&from, &to, kConstructionBeam, kColours[korv::rand() % 4], 1.0f, 0.0f, 1.0f, 1.0f);
}

void BuildingBase::UpdateWorkEffects(float now) {
  EngineServices& services = theEngineServices();
  const ConstAnim* model = props.mesh;
  const int frames = model ? model->frame_count() : 0;
  if (frames > 0 && (props.flags & kEntityFlagAnimates)) {
    const int64_t elapsed = static_cast<int64_t>((now - anim_start_time) * 25.0f);
    // The second modulo keeps the frame in range even if the sum is negative. With 50 frames, a
    // start at frame 10 and 2.5 seconds gone, (62 + 10) % 50 gives frame 22.
    const uint32_t frame = static_cast<uint32_t>(((elapsed + anim_start_frame) % frames + frames) % frames);
    // Without a requested stop the cycle repeats. With one, it plays on until the new frame is
    // lower than the shown one, such as 1 after 48, or ends at once if frame 0 is already showing.
    if (!(props.flags & kEntityFlagStopAnimAtCycleEnd)) {
      services.SetEntityFrame(this, frame);
    } else if (props.frame == 0) {
      anim_start_time = now;
      anim_start_frame = 0;
      props.flags &= ~kEntityFlagAnimates;
      services.SetEntityFrame(this, 0);
    } else if (frame < props.frame) {
      // The cycle wrapped: it stops on its first frame.
      services.SetEntityFrame(this, 0);
      props.flags &= ~kEntityFlagAnimates;
    } else {
      services.SetEntityFrame(this, frame);
    }
  } else {
    // While nothing plays, the start follows the clock and the shown frame, so an animation
    // switched on later continues from there instead of jumping.
    anim_start_time = now;
    anim_start_frame = props.frame;
  }
  const bool lit = !theGameStateStruct().IsDay() && props.work_state != 0 && !(props.flags & kEntityFlagBuildingWork);
  SetNodeEffect(work_light_node, lit, -1.0f);
  // Started once per model: BindMeshNodes clears the flag, so a newly bound model gets its effect
  // again.
  if (!target_effect_started) {
    SetNodeEffect(target_node, true, -1.0f);
    target_effect_started = 1;
  }
}
