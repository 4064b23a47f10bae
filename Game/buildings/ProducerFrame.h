#pragma once
// The work step that every resource producer shares: its preconditions, the slowed work time, the
// full-store rule, the output factors of network games and upgrades, the production totals and
// the automatic on/off switch. Each producer adds its own output computation.
#include <cstdint>

class BuildingBase;

// What a step without work does to the work animation.
enum ProducerIdle : uint8_t { kIdleLeaveAnimation, kIdleClearAnimation, kIdleStopAtCycleEnd };

struct ProducerRules {
  bool needs_connected = true;  // tube-linked to the headquarters
  bool needs_on = true;         // the work-enabled byte
  bool needs_powered = true;    // supplied by the energy net
  bool needs_built = true;      // state Working
  bool uses_rate = true;        // slowed by the supply of energy and water
  ProducerIdle idle = kIdleClearAnimation;
  bool clears_stop = false;      // working clears the stop-at-cycle-end flag
  bool marks_unpowered = false;  // energy lack 2 whenever unpowered, before anything else
  bool upgrades = false;         // the output grows with the upgrade level
  bool to_stock = true;          // into the owner's stock, else published as this tick's output
  int resource = -1;             // PlayerResource made
  bool returns_energy = true, returns_water = true;  // given back while the store is full
  uint32_t switch_mask = 0;      // AutoSwitch bits, 0: none
};

// 1.4 at network game speed 1, 2.4 at speed 2, else (and outside network games) 1.
float NetworkOutputFactor();
// 1.75, 2.5, 3.25 at upgrade levels 1-3, else 1. Fixed: the upgrade-ratio constant is not read.
float UpgradeOutputFactor(int level);
// True when the owner's stock of the resource has reached its capacity.
bool IsStoreFull(const BuildingBase* b, int resource);
// The energy and the water delivered this tick go back to the owner's stocks.
void ReturnDeliveries(BuildingBase* b, bool energy, bool water);
// Counts the output in the owner's production total of the resource.
void RecordProduction(BuildingBase* b, int resource, float amount);

// One work step at game time now; perSecond is the producer's output per second of full work
// before the factors. Returns the output of the step.
float RunProducerStep(BuildingBase* b, const ProducerRules& rules, float now, float perSecond);
