// The power plant (aldinium into energy, its beams), the solar plant (daylight, weather and
// temperature; the pole and panel follow the sun) and the tidal plant (tide and waves; it bobs).
// Each publishes its energy for the energy net and counts it in the owner's production total.
#include <algorithm>
#include <cmath>

#include "buildings/BProducers.h"
#include "buildings/NodePose.h"
#include "buildings/ProducerFrame.h"
#include "core/EngineServices.h"
#include "core/PlayerTable.h"
#include "objects/EntityFlags.h"
#include "render/ConstAnim.h"
#include "render/MapEnvironment.h"
#include "scenario/GameStateStruct.h"
#include "services/GameConstants.h"
#include "terrain/Grid.h"
#include "terrain/GridRay.h"

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr int kPowerBeamType = 7;
constexpr uint32_t kPowerBeamColour = 0x0000FFFFu;
// Seconds between two turns of the solar pole and panel.
constexpr float kSolarTurnInterval = 4.0f;
constexpr float kPanelTilt = kPi * 35.0f / 180.0f;
constexpr float kPanelDrop = 1.8f;
// How much of the sea's swell the tidal plant follows.
constexpr float kTidalBob = 0.8f;

int FindNode(const Entity* e, const char* name) { return e->props.mesh ? e->props.mesh->find_node(name) : -1; }

}  // namespace

// ---- Power plant ----

// A plant taken away without a collapse (unloading, removed by its peer) would leave its beams
// pinned in the air.
BPowerPlant::~BPowerPlant() {
  if (!beams_gone) RemoveBeams();
}

void BPowerPlant::DoWork(float now) {
  EntityProps& p = props;
  const float rate = GetWorkRate();
  if (last_work_time > 0.0f && p.tube_connected && p.work_state && state == Working) {
    p.flags |= kEntityFlagAnimates;
    PlayerRecord* rec = thePlayerTable().get(p.owner);
    float used = 0.0f;
    if (rate > 0.0f) {
      used = PowerPlant_AldiniumPerSecond * (now - last_work_time) / rate;
      const float stock = rec ? rec->resources[RES_ALDINIUM] : 0.0f;
      if (used > stock) {
        lack[kLackAldinium] = 1;
        used = stock;
      }
      if (used == 0.0f) lack[kLackAldinium] = 2;
    } else {
      p.flags &= ~kEntityFlagAnimates;
    }
    p.produced[RES_ENERGY] = PowerPlant_EnergyPerAldinium * used * NetworkOutputFactor();
    RecordProduction(this, RES_ENERGY, p.produced[RES_ENERGY]);
    // A full energy store still gets the energy reported; the aldinium is kept for later.
    if (!IsStoreFull(this, RES_ENERGY)) {
      if (rec) rec->resources[RES_ALDINIUM] -= used;
    } else {
      ReturnDeliveries(this, false, true);
    }
  } else {
    p.flags &= ~kEntityFlagAnimates;
  }
  last_work_time = now;
  AutoSwitch(PRODUCES_ENERGY);
}

int BPowerPlant::Update(float now) {
  if (state == Working && theGrid && !beams_gone) {
    const bool running = props.work_state && props.tube_connected;
    if (running && !beams_present) {
      const RayEndpoint from = RayEndpoint::OnNode(this, beam_center_node);
      for (int i = 0; i < kBeams; ++i) {
        const RayEndpoint to = RayEndpoint::OnNode(this, beam_nodes[i]);
        beams[i] = theGrid->add_ray(&from, &to, kPowerBeamType, kPowerBeamColour, -1.0f, 0.0f, 1.0f, 1.0f);
      }
      beams_present = 1;
    } else if (!running && beams_present) {
      RemoveBeams();
      beams_present = 0;
    }
  }
  return BuildingBase::Update(now);
}

void BPowerPlant::RemoveBeams() {
  // A removed ray goes back to the grid's pool and may serve another owner: each handle is
  // given back once and then forgotten.
  for (GridRay*& beam : beams) {
    if (beam && theGrid) theGrid->remove_ray(beam);
    beam = nullptr;
  }
}

void BPowerPlant::StartDestruction(float duration) {
  BuildingBase::StartDestruction(duration);
  // The collapsing plant is still built: beams_present stays set so that none are registered anew.
  if (beams_present) RemoveBeams();
  beams_gone = 1;
}

void BPowerPlant::UnbindMeshNodes() {
  if (beams_gone) return;
  // The next update rebuilds them on the new model's nodes.
  if (beams_present) RemoveBeams();
  beams_present = 0;
}

void BPowerPlant::BindMeshNodes() {
  static const char* const kBeamNodes[kBeams] = {"beam_00", "beam_01", "beam_02", "beam_03"};
  beam_center_node = FindNode(this, "beam_center");
  for (int i = 0; i < kBeams; ++i) beam_nodes[i] = FindNode(this, kBeamNodes[i]);
  BuildingBase::BindMeshNodes();
}

int BPowerPlant::InitModel() {
  const int result = BuildingBase::InitModel();
  BindMeshNodes();
  return result;
}

// ---- Solar power plant ----

void BSolarPowerPlant::DoWork(float now) {
  EntityProps& p = props;
  if (last_work_time > 0.0f && p.work_state && state == Working) {
    p.flags |= kEntityFlagAnimates;
    const float dt = now - last_work_time;
    const GameStateStruct& game = theGameStateStruct();
    if (game.IsDay()) {
      const WeatherRecord& weather = game.currentWeather;
      // Both heat and cold help the cells.
      const float t = 1.0f + 0.03f * std::fabs(weather.temperature - 15.0f);
      float perSecond = SolarPowerPlant_EnergyPerSecond_CloudyDay;
      if (weather.type == WEATHER_SUNNY)
        perSecond = SolarPowerPlant_EnergyPerSecond_SunnyDay;
      else if (weather.type == WEATHER_RAINY || weather.type == WEATHER_SNOWY)
        perSecond = SolarPowerPlant_EnergyPerSecond_RainyDay;
      p.produced[RES_ENERGY] = perSecond * t * dt * NetworkOutputFactor();
      RecordProduction(this, RES_ENERGY, p.produced[RES_ENERGY]);
    } else {
      // What the night gives is not counted as production.
      p.produced[RES_ENERGY] = SolarPowerPlant_EnergyPerSecond_Night * dt;
    }
  } else {
    p.flags &= ~kEntityFlagAnimates;
  }
  last_work_time = now;
}

int BSolarPowerPlant::Update(float now) {
  if (state == Working && now - last_orientation_time > kSolarTurnInterval) {
    // The plant's own facing by its quarter turn.
    static const float kFacing[4] = {kPi, 0.5f * kPi, 0.0f, -0.5f * kPi};
    const MapEnvironment& env = theMapEnvironment();
    const float facing = kFacing[std::clamp(props.direction, 0, 7) / 2];
    SetNodePose(this, pole_node, NodeTransform({0.0f, 0.0f, 1.0f}, std::atan2(env.sun_dir.x, env.sun_dir.z) - facing));
    // Flat at midnight, tilted most at noon.
    float u = env.day_length > 0.0f ? 1.0f - 4.0f * std::fabs(env.time_of_day / env.day_length - 0.5f) : 0.0f;
    u = std::max(u, 0.0f);
    SetNodePose(this, panel_node, NodeTransform({1.0f, 0.0f, 0.0f}, kPanelTilt * u, {0.0f, -kPanelDrop * u, 0.0f}));
    last_orientation_time = now;
  }
  return BuildingBase::Update(now);
}

void BSolarPowerPlant::BindMeshNodes() {
  pole_node = FindNode(this, "Stlp");
  panel_node = FindNode(this, "Panel");
  BuildingBase::BindMeshNodes();
}

int BSolarPowerPlant::InitModel() {
  const int result = BuildingBase::InitModel();
  BindMeshNodes();
  return result;
}

// ---- Tidal power plant ----

void BTidalPowerPlant::DoWork(float now) {
  EntityProps& p = props;
  if (last_work_time > 0.0f && p.work_state && state == Working) {
    p.flags |= kEntityFlagAnimates;
    const float* waves = theGrid ? theGrid->get_wave_params() : nullptr;
    const float amplitudes = waves ? waves[0] + waves[1] : 0.0f;
    p.produced[RES_ENERGY] = theMapEnvironment().moon_brightness * TidalPowerPlant_EnergyPerSecond *
                             (now - last_work_time) * amplitudes * NetworkOutputFactor();
    RecordProduction(this, RES_ENERGY, p.produced[RES_ENERGY]);
  } else {
    p.flags &= ~kEntityFlagAnimates;
  }
  last_work_time = now;
}

int BTidalPowerPlant::Update(float now) {
  const float swell = theEngineServices().GetWaveHeight(static_cast<float>(props.x), static_cast<float>(props.y), now);
  props.anim_position.y = static_cast<float>(props.height) + kTidalBob * swell;
  return BuildingBase::Update(now);
}
