#include "buildings/BProducers.h"

#include "buildings/ProducerFrame.h"
#include "core/PlayerTable.h"

namespace {

// Rows of the producers' table: preconditions, rate, what no work does, where the output goes.
ProducerRules Row(bool connected, bool powered, bool built, bool rate, ProducerIdle idle, int resource,
                  bool toStock, uint32_t mask) {
  ProducerRules r;
  r.needs_connected = connected;
  r.needs_on = true;
  r.needs_powered = powered;
  r.needs_built = built;
  r.uses_rate = rate;
  r.idle = idle;
  r.resource = resource;
  r.to_stock = toStock;
  r.switch_mask = mask;
  return r;
}

// The power plant gives back only what it does not make.
ProducerRules Returns(ProducerRules r, bool energy, bool water) {
  r.returns_energy = energy;
  r.returns_water = water;
  return r;
}

}  // namespace

void BPowerPlant::DoWork(float now) {
  static const ProducerRules r =
      Returns(Row(true, false, true, true, kIdleClearAnimation, RES_ENERGY, false, PRODUCES_ENERGY), false, true);
  RunProducerStep(this, r, now, 0.0f);
}

void BSolarPowerPlant::DoWork(float now) {
  static const ProducerRules r = Row(false, false, true, false, kIdleClearAnimation, RES_ENERGY, false, 0);
  RunProducerStep(this, r, now, 0.0f);
}

void BTidalPowerPlant::DoWork(float now) {
  static const ProducerRules r = Row(false, false, true, false, kIdleClearAnimation, RES_ENERGY, false, 0);
  RunProducerStep(this, r, now, 0.0f);
}
