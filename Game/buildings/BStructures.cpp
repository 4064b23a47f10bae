/*
 * Adds the few behaviours these passive buildings do not take from BuildingBase. The headquarters
 * looks up its two nodes when its model is set up, then turns the panel and switches the beam in
 * each Update before handing over to the base. The pillbox narrows the base's cargo test, and the
 * wall drops its tooltip and its selectable flag.
 */
#include "buildings/BStructures.h"

#include <cmath>

#include "buildings/NodePose.h"
#include "core/PlayerTable.h"
#include "objects/EntityFlags.h"
#include "render/ConstAnim.h"
#include "scenario/UnitTemplate.h"
#include "services/GameRandom.h"

namespace {

constexpr float kTwoPi = 6.28318530717959f;
// Radians per second of the radar panel.
constexpr float kPanelSpeed = 2.0f;
// The beam needs at least this much energy in the local player's stock.
constexpr float kBeamEnergy = 1.0f;

}  // namespace

// ---- Military headquarters ----

BHQMilitary::BHQMilitary() {
  flags |= kBuildingReadyMade | kBuildingNoTubeConnect;
  // Starts between 0 and 999 / 210 = 4.76 radians, so several headquarters do not turn in step.
  panel_angle = static_cast<float>(korv::rand() % 1000) / 210.0f;
}

int BHQMilitary::Update(float now) {
  if (panel_node >= 0 && last_update_time > 0.0f && state == Working) {
    SetNodePose(this, panel_node, NodeTransform({0.0f, 0.0f, 1.0f}, panel_angle));
    // fmod keeps the sign, so the falling angle stays above -2 pi and does not lose precision in a
    // long game.
    panel_angle = std::fmod(panel_angle - (now - last_update_time) * kPanelSpeed, kTwoPi);
  }
  last_update_time = now;

  uint8_t beam = 1;
  PlayerTable& players = thePlayerTable();
  if (props.owner == players.local_player) {
    const PlayerRecord* rec = players.get(props.owner);
    beam = rec && rec->resources[RES_ENERGY] >= kBeamEnergy ? 1 : 0;
  }
  if (beam != beam_on) {
    SetNodeEffect(beam_node, beam != 0, -1.0f);
    beam_on = beam;
  }
  return BuildingBase::Update(now);
}

void BHQMilitary::BindMeshNodes() {
  // Marks the beam as off, so the next Update that wants it on applies the effect to the newly
  // found node.
  beam_on = 0;
  beam_node = props.mesh ? props.mesh->find_node("beam") : -1;
  panel_node = props.mesh ? props.mesh->find_node("panel") : -1;
  BuildingBase::BindMeshNodes();
}

int BHQMilitary::InitModel() {
  const int result = BuildingBase::InitModel();
  BindMeshNodes();
  return result;
}

// ---- Pillbox ----

bool BPillbox::HasCargoSpaceFor(const UnitTemplate* t) {
  // Commander, commando, flamethrower, general Keswin, grenade launcher, heavy and light infantry,
  // major Dallowby, spy.
  static const int kInfantry[] = {7, 8, 14, 15, 18, 19, 22, 24, 44};
  if (!t) return false;
  bool infantry = false;
  for (int type : kInfantry) infantry = infantry || t->type_id == type;
  return infantry && BuildingBase::HasCargoSpaceFor(t);
}

// ---- Wall segment ----

bool BWallSegment::GetTooltipText(std::string*) { return false; }

int BWallSegment::InitModel() {
  props.flags &= ~kEntityFlagSelectable;
  return BuildingBase::InitModel();
}
