// The two converters: the steel works makes steel from iron, the special steel works high steel
// from steel, both from the owner's stock straight into it.
#include <cstddef>
#include <iterator>

#include "buildings/BProducers.h"
#include "buildings/ProducerFrame.h"
#include "core/PlayerTable.h"
#include "objects/EntityFlags.h"
#include "render/ConstAnim.h"
#include "services/GameConstants.h"

namespace {

struct Converter {
  int input, output;
  float inputPerSecond, outputPerInput;
  int inputLack;
  uint32_t mask;
  // The steel works shows its fire while flag 0x1000 is set; the special steel works its smoke
  // while flag 0x2000 is clear, and stops at the end of the work cycle instead of at once.
  bool special;
};

bool EffectsOn(const BuildingBase* b, bool special) {
  return special ? !(b->props.flags & kEntityFlagStopAnimAtCycleEnd) : (b->props.flags & kEntityFlagAnimates) != 0;
}

// No output this tick: the fire goes out, the smoke stops after its cycle.
void MarkIdle(BuildingBase* b, bool special) {
  if (special)
    b->props.flags |= kEntityFlagStopAnimAtCycleEnd;
  else
    b->props.flags &= ~kEntityFlagAnimates;
}

void ConvertStep(BuildingBase* b, const Converter& c, const int* nodes, size_t nodeCount, float now) {
  EntityProps& p = b->props;
  const bool effectsBefore = EffectsOn(b, c.special);
  const float rate = b->GetWorkRate();
  if (!p.energy_connected) b->lack[kLackEnergy] = 2;
  const bool works = b->last_work_time > 0.0f && p.tube_connected && p.work_state && p.energy_connected &&
                     b->state == Working;
  if (works) {
    p.flags |= kEntityFlagAnimates;
    if (c.special) p.flags &= ~kEntityFlagStopAnimAtCycleEnd;
    PlayerRecord* rec = thePlayerTable().get(p.owner);
    float need = 0.0f, shortShare = 0.0f;
    if (rate > 0.0f) {
      need = c.inputPerSecond * (now - b->last_work_time) / rate;
      const float stock = rec ? rec->resources[c.input] : 0.0f;
      if (need > stock) {
        b->lack[c.inputLack] = 1;
        shortShare = 1.0f - stock / need;
        need = stock;
      }
      if (need == 0.0f) b->lack[c.inputLack] = 2;
    } else {
      MarkIdle(b, c.special);
    }
    const float out = c.outputPerInput * need * UpgradeOutputFactor(p.upgrade);
    if (out == 0.0f) MarkIdle(b, c.special);
    p.produced[c.output] = out * NetworkOutputFactor();
    if (IsStoreFull(b, c.output)) {
      ReturnDeliveries(b, true, true);
    } else if (rec) {
      rec->resources[c.input] -= need;
      rec->resources[c.output] += p.produced[c.output];
      RecordProduction(b, c.output, p.produced[c.output]);
      // The part of the tick that found no input gets its energy and water back.
      rec->resources[RES_ENERGY] += shortShare * p.energy_received;
      rec->resources[RES_WATER] += shortShare * p.water_received;
    }
  } else {
    MarkIdle(b, c.special);
  }
  b->last_work_time = now;
  const bool effectsAfter = EffectsOn(b, c.special);
  if (effectsAfter != effectsBefore)
    for (size_t i = 0; i < nodeCount; ++i) b->SetNodeEffect(nodes[i], effectsAfter, -1.0f);
  b->AutoSwitch(c.mask);
}

void FindNodes(const ConstAnim* model, const char* const* names, int* nodes, size_t count) {
  for (size_t i = 0; i < count; ++i) nodes[i] = model ? model->find_node(names[i]) : -1;
}

}  // namespace

BSteelWorks::BSteelWorks() { props.flags |= kEntityFlagRestartOnLoopB | kEntityFlagAnimLooped; }

void BSteelWorks::DoWork(float now) {
  const Converter c = {RES_IRON, RES_STEEL, SteelWorks_IronPerSecond, SteelWorks_SteelPerIron, kLackIron,
                       PRODUCES_STEEL, false};
  ConvertStep(this, c, effect_nodes, std::size(effect_nodes), now);
}

int BSteelWorks::InitModel() {
  const int result = BuildingBase::InitModel();
  BindMeshNodes();
  return result;
}

void BSteelWorks::BindMeshNodes() {
  static const char* const kNames[4] = {"fire01", "fire02", "smoke", "smoke01"};
  FindNodes(props.mesh, kNames, effect_nodes, std::size(effect_nodes));
  BuildingBase::BindMeshNodes();
}

BSpecialSteelWorks::BSpecialSteelWorks() { props.flags |= kEntityFlagRestartOnLoopB | kEntityFlagAnimLooped; }

void BSpecialSteelWorks::DoWork(float now) {
  const Converter c = {RES_STEEL,         RES_SPECIAL_STEEL, SpecSteelWorks_SteelPerSecond, SpecSteelWorks_SpecSteelPerSteel,
                       kLackSteel,        PRODUCES_HIGH_STEEL, true};
  ConvertStep(this, c, effect_nodes, std::size(effect_nodes), now);
}

int BSpecialSteelWorks::InitModel() {
  const int result = BuildingBase::InitModel();
  BindMeshNodes();
  return result;
}

void BSpecialSteelWorks::BindMeshNodes() {
  static const char* const kNames[6] = {"smoke", "smoke01", "smoke02", "smoke03", "smoke04", "smoke05"};
  FindNodes(props.mesh, kNames, effect_nodes, std::size(effect_nodes));
  BuildingBase::BindMeshNodes();
}
