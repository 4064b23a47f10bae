#pragma once
// Units for the real-time machine's tests: every real-time operation returns the next scripted
// state and notes its call; services, carriers and aircraft manoeuvres are answered by fields.
#include <algorithm>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "ai/TAIUnitList.h"
#include "units/AircraftUnit.h"
#include "net/GameServer.h"
#include "units/UnitBase.h"

// Every real-time operation returns the next scripted state (fallback when the script is used up).
template <typename Base>
class Scripted : public Base {
 public:
  std::deque<int> script;
  int fallback = 71;
  std::vector<std::string> calls;
  Entity* target = nullptr;  // what GetBestTarget offers while attacks are left
  int attacks = 0;

  int Next(const char* what) {
    calls.push_back(what);
    if (script.empty()) return fallback;
    const int r = script.front();
    script.pop_front();
    return r;
  }
  int RTFindRangeStart() override { return Next("RangeStart"); }
  int RTFindRangeRun1() override { return Next("Run1"); }
  int RTFindRangeRun2() override { return Next("Run2"); }
  int RTFindRangeFillStart() override { return Next("FillStart"); }
  int RTFindRangeFillTerrain() override { return Next("FillTerrain"); }
  int RTFindRangeFillUnits() override { return Next("FillUnits"); }
  int RTFightDefendRun(TAIUnitList*, TAIUnitList*) override { return Next("DefendRun"); }
  int RTFindRangeMap(TAIUnitList*, TAIUnitList*) override { return Next("RangeMap"); }
  int RTFindAttackRangeMap(TAIUnitList*, TAIUnitList*) override { return Next("AttackRangeMap"); }
  int RTFindEnemy(TAIUnitList*) override { return Next("FindEnemy"); }
  int RTChooseDefendFightAction(TAIUnitList*) override { return Next("ChooseFight"); }
  int RTChooseDefendNonFightAction(TAIUnitList*) override { return Next("ChooseNonFight"); }
  int RTFollowPath(PathPointList*, int*) override { return Next("FollowPath"); }
  int RTCommandMove(int, int, int) override { return Next("Move"); }
  int RTCommandMoveEnter(int, int, int, int) override { return Next("MoveEnter"); }
  int RTCommandSpecial() override {
    calls.push_back("Special");
    return 0;
  }
  int RTCommandAttack(Entity*) override {
    --attacks;
    return Next("Attack");
  }
  int RTWaitStartUnitAction() override { return Next("WaitStart"); }
  int RTWaitEndUnitAction() override { return Next("WaitEnd"); }
  int GetAttacksLeft() override { return attacks > 0 ? attacks : 0; }
  void UpdateTurnMask() override {}
  void ScanAttackTargetsHere() override {}
  Entity* GetBestTarget() override { return attacks > 0 ? target : nullptr; }

  // Services: every target is in reach; each service gives what it is asked for.
  int serviceFlags = 3;
  bool serviceUnit = false;
  std::vector<int> recharged, repaired;
  int refills = 0;
  void ScanServiceTargets() override {}
  bool IsServiceTarget(Entity*) override { return true; }
  bool IsServiceUnit() override { return serviceUnit; }
  int GetServiceRange() const override { return 30; }
  int GetServiceFlags(Entity*) const override { return serviceFlags; }
  int GetRepairAPCost() override { return 10; }
  int GetRechargeAPCost() override { return 10; }
  int GetServiceMinAP() override { return 10; }
  int GetUpgradeEnergyCost() override { return 100000; }
  int ServiceRecharge(Entity*, int energy) override {
    recharged.push_back(energy);
    return energy;
  }
  int ServiceRepair(Entity*, int energy) override {
    repaired.push_back(energy);
    return energy;
  }
  void RefillEnergyFromNet() override { ++refills; }

  // Places: found or not, the wanted squared distance noted.
  bool placeFound = true;
  std::vector<int> placeDistances;
  bool FindPlaceNearObject(Entity*, int squaredDistance, bool) override {
    placeDistances.push_back(squaredDistance);
    return placeFound;
  }

  // Carriers: the transporter list is given; entering and leaving move the unit in the cargo.
  std::vector<Entity*> carriers;
  bool stuck = false;  // cannot leave its carrier
  // Where a unit would step out of this carrier; none without a value.
  std::optional<Vec3> exitAt;
  bool FindExitPlace(const UnitTemplate*, Vec3* place, int*, int*) override {
    if (exitAt) *place = *exitAt;
    return exitAt.has_value();
  }
  int FindTransporters() override {
    if (!this->props.transporter_list) this->props.transporter_list = std::make_unique<TAIUnitList>();
    this->props.transporter_list->Clear();
    for (Entity* e : carriers) this->props.transporter_list->Add(e);
    return static_cast<int>(carriers.size());
  }
  bool HasCargoSpaceFor(const UnitTemplate*) override { return this->props.cargo_free > 0; }
  bool GoInside(int carrierId, bool) override;
  bool SendEntityOut(int unitId, Vec3*, int*, int*) override;
};
using ScriptedUnit = Scripted<UnitBase>;

// An aircraft whose landing and take-off answers are fields.
class ScriptedAircraft : public Scripted<AircraftUnit> {
 public:
  bool landingPlace = true, canLand = true, canTakeOff = true;
  int landings = 0, takeOffs = 0;
  bool FindLandingPlace(int* x, int* y, int* direction) override {
    *x = props.x, *y = props.y, *direction = props.direction;
    return landingPlace;
  }
  bool CanLand() override { return canLand; }
  bool CanTakeOff() override { return canTakeOff; }
  void Land() override { ++landings; }
  void TakeOff() override { ++takeOffs; }
};

Entity* FindForScript(uint32_t id);

template <typename Base>
bool Scripted<Base>::GoInside(int carrierId, bool) {
  Entity* carrier = FindForScript(static_cast<uint32_t>(carrierId));
  if (!carrier || carrier->props.cargo_free <= 0) return false;
  this->props.transp_id = carrierId;
  carrier->props.cargo.push_back(this);
  --carrier->props.cargo_free;
  return true;
}

template <typename Base>
bool Scripted<Base>::SendEntityOut(int unitId, Vec3*, int*, int*) {
  auto& cargo = this->props.cargo;
  const auto it = std::find_if(cargo.begin(), cargo.end(), [unitId](Entity* e) { return static_cast<int>(e->props.id) == unitId; });
  if (it == cargo.end()) return false;
  if (auto* s = dynamic_cast<Scripted<UnitBase>*>(*it); s && s->stuck) return false;
  (*it)->props.transp_id = -1;
  cargo.erase(it);
  ++this->props.cargo_free;
  return true;
}

inline Entity* FindForScript(uint32_t id) { return theGameServer().FindEntityById(id); }


