/*
 * Links a tower to its energy net, plays its construction animation and refills its energy.
 * InitModel and SetPosition both search for a supplier through UpdateEnergyLink; Update repeats
 * the search only while the construction model shows. The supplier is a bare pointer to a building
 * that may vanish, so Update has SupplierValid look it up in the net before using it. The beam
 * lives in the grid and is dropped before the link changes and when the tower is destroyed.
 * Derived towers pose their nodes first and then call this Update.
 */
#include "units/TowerUnit.h"

#include <algorithm>
#include <cmath>

#include "ai/EAIController.h"
#include "buildings/EnergyNet.h"
#include "core/EngineServices.h"
#include "core/ObjectFactory.h"
#include "core/PlayerTable.h"
#include "objects/Detection.h"
#include "objects/SightManager.h"
#include "render/ConstAnim.h"
#include "scenario/UnitTemplate.h"
#include "services/GameConstants.h"
#include "terrain/Grid.h"

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr int kCommandEmpty = 0x200003c, kCommandAttack = 0x2000041;
constexpr float kSupplierSearchInterval = 10.0f;
constexpr int kSupplyBeamType = 9;
constexpr float kFramesPerSecond = 25.0f;

// Null when the owner has no player record or no economy, so every caller tests the result.
EnergyNet* OwnerEnergyNet(const Entity* e) {
  PlayerRecord* rec = thePlayerTable().get(e->props.owner);
  return rec && rec->economy ? rec->economy->GetEnergyNet() : nullptr;
}

}  // namespace

TowerUnit::TowerUnit() {
  // A tower sees all around.
  props.sight_half_angle = kPi;
  // The cosine of the half angle above, cos(pi) = -1; the two fields have to change together.
  props.sight_cos = -1.0f;
}

TowerUnit::~TowerUnit() { RemoveSupplyBeam(); }

bool TowerUnit::SeenByLocalSide() const {
  return IsDetectedBy(this, SightManager::SideMask(thePlayerTable().local_player));
}

void TowerUnit::RemoveSupplyBeam() {
  if (supply_beam && theGrid) theGrid->remove_ray(supply_beam);
  // Cleared even when the grid is already gone, so a second call does nothing.
  supply_beam = nullptr;
}

void TowerUnit::AddSupplyBeam() {
  // Quietly leaves supply_beam null when an end is missing. It does not remove an earlier beam:
  // callers must make sure there is none, or its pointer would be overwritten and lost.
  if (!theGrid || !energy_supplier || !energy_supplier->props.mesh || !props.mesh) return;
  const RayEndpoint from = RayEndpoint::OnNode(this, props.mesh->find_node("_target"));
  const RayEndpoint to = RayEndpoint::OnNode(energy_supplier, energy_supplier->props.mesh->find_node("target"));
  supply_beam = theGrid->add_ray(&from, &to, kSupplyBeamType, RayPlayerColour(props.owner), -1.0f, 64.0f, 1.0f, 0.5f);
}

// The stored pointer is only compared, not followed, so this works even after the building was
// deleted. Once forgotten, a supplier returns only through the next UpdateEnergyLink.
bool TowerUnit::SupplierValid() {
  if (!energy_supplier) return false;
  const EnergyNet* net = OwnerEnergyNet(this);
  // Still a connected node of the net or of one of its secondary nets.
  for (; net; net = net->secondary)
    for (const EnergyNode* n = net->connected; n; n = n->next)
      if (n->building == energy_supplier) return true;
  energy_supplier = nullptr;
  return false;
}

void TowerUnit::UpdateEnergyLink() {
  RemoveSupplyBeam();
  energy_supplier = nullptr;
  EnergyNet* net = OwnerEnergyNet(this);
  // A tower whose transp_id is set gets no supplier, and so no beam.
  if (net && props.transp_id == -1)
    energy_supplier = net->FindNearestSupplier(props.x, props.y, Ant_RangeFromERP);
  if (energy_supplier && props.mesh && energy_supplier->props.mesh && SeenByLocalSide()) AddSupplyBeam();
  // Marks the next search as unscheduled, so Update sets a new time.
  next_search_time = -1.0f;
}

void TowerUnit::RegisterCommands() {
  ClearCommands();
  AddPrimaryCommand(kCommandEmpty);
  AddPrimaryCommand(kCommandAttack);
}

int TowerUnit::InitModel() {
  // The link removes a beam drawn before: a forgotten one would stay in the grid for good.
  UpdateEnergyLink();
  build_model = nullptr;
  const ConstAnim* first = tmpl ? tmpl->FirstModel() : nullptr;
  // The construction model bears the name of the template's first model but comes from the "build"
  // subfolder. Null turns off every animation step in Update.
  if (first) build_model = ConstAnim::get_mission((tmpl->def_dir + "\\build").c_str(), first->name());
  return UnitBase::InitModel();
}

void TowerUnit::SetPosition(int x, int y, int height, bool setDrawingPosition, bool regrid) {
  // The base class places the tower first, because the supplier search starts from props.x and
  // props.y.
  UnitBase::SetPosition(x, y, height, setDrawingPosition, regrid);
  UpdateEnergyLink();
}

int TowerUnit::Update(float t) {
  UpdateDestruction(t, nullptr);
  EngineServices& engine = theEngineServices();
  if (build_model && props.mesh == build_model) {
    // The first pass at time 100 sets the search for 110. The first frame after that searches,
    // which resets the time to -1, and the following frame schedules the next one.
    if (next_search_time < 0.0f)
      next_search_time = t + kSupplierSearchInterval;
    else if (next_search_time < t)
      UpdateEnergyLink();
    // While the tower rises the beam follows what the local side sees of it.
    if (SupplierValid() && props.mesh && energy_supplier->props.mesh && SeenByLocalSide()) {
      if (!supply_beam) AddSupplyBeam();
    } else {
      RemoveSupplyBeam();
    }
  }
  // The flag is cleared even without a construction model, so DestroyKlaywor runs once per request
  // either way.
  if (build_pending) {
    if (build_model) {
      engine.SetEntityModel(this, build_model);
      engine.SetEntityFrame(this, 0);
      build_start = engine.GetGameTime();
    }
    DestroyKlaywor(props.x, props.y);
    build_pending = 0;
  }
  if (build_model && props.mesh == build_model) {
    // At least 1, because the count is a divisor below.
    const int frames = std::max(1, build_model->frame_count());
    // At 25 frames per second a 40-frame model shows frame 39 at 1.58 s; at 1.66 s the count is
    // 41, which wraps to 1.
    uint32_t f = static_cast<uint32_t>(static_cast<int>((t - build_start) * kFramesPerSecond)) %
                 static_cast<uint32_t>(frames);
    // A frame number lower than the one shown means the animation has wrapped. After the swap
    // props.mesh is no longer build_model, so this block stops running; without an own model the
    // animation goes on looping.
    if (f < props.frame) {
      // Played once: the tower shows its own model.
      if (ConstAnim* own = tmpl ? tmpl->FirstModel() : nullptr) engine.SetEntityModel(this, own);
      f = 0;
    }
    engine.SetEntityFrame(this, f);
  }
  // Refilling starts only below half, then covers the whole shortage at once as far as the store
  // allows.
  if (props.energy < props.energy_max / 2) {
    EnergyNet* net = OwnerEnergyNet(this);
    PlayerRecord* rec = thePlayerTable().get(props.owner);
    if (net && rec && net->IsInSupplyRange(props.x, props.y, StaticUnit_RangeFromERP)) {
      float d = static_cast<float>(props.energy_max - props.energy);
      const float store = rec->resources[RES_ENERGY];
      // Whole units only, so tower and store change by the same amount. With 30 of 100 energy and
      // 45.7 in store, 70 is cut to 45: the tower gets 75 and 0.7 remains.
      if (d > store) d = std::trunc(store);
      // An overdrawn store gives nothing rather than draining the tower.
      d = std::max(d, 0.0f);
      props.energy += static_cast<int>(d);
      rec->resources[RES_ENERGY] -= d;
    }
  }
  return 0;
}

bool IsTowerUnitType(const Entity* e) {
  // A null entity counts as type 0, which matches no case.
  switch (e ? e->TypeId() : 0) {
    case 20: case 25: case 29: case 32: case 34:
      return true;
    default:
      return false;
  }
}

// A new tower type needs an entry here and its type number in IsTowerUnitType.
void RegisterTowerClasses() {
  RegisterObjectClass("UnitIonstar", []() -> Entity* { return new UnitIonstar(); });
  RegisterObjectClass("UnitTessera", []() -> Entity* { return new UnitTessera(); });
  RegisterObjectClass("UnitPluton", []() -> Entity* { return new UnitPluton(); });
  RegisterObjectClass("UnitRune", []() -> Entity* { return new UnitRune(); });
  RegisterObjectClass("UnitSkull", []() -> Entity* { return new UnitSkull(); });
  RegisterObjectClass("UnitScrap", []() -> Entity* { return new UnitScrap(); });
}
