/*
 * Ties ship production, the dock and the animated model together through the elapsed share of the
 * first order. DoWork advances that order, or holds it at zero while a ship lies in the dock.
 * Update turns the same share into a model and a frame, and calls Launch once the closing phase
 * begins. The launched flag keeps an order to one ship; DoWork clears it when progress is back at
 * zero, and RebaseTimers derives it again. Buoy data belongs to one model and facing, so a change
 * of either goes through BindBuoys before FollowWaves reads it.
 */
#include "buildings/BShipyard.h"

#include <strings.h>

#include <algorithm>
#include <array>
#include <string>

#include "core/EngineServices.h"
#include "core/PlayerTable.h"
#include "net/GameServer.h"
#include "objects/DirectionTables.h"
#include "objects/EntityFlags.h"
#include "render/AnimPose.h"
#include "render/ConstAnim.h"
#include "render/ObjectMeshRenderer.h"
#include "scenario/GameOptions.h"
#include "scenario/EndOfGame.h"
#include "scenario/UnitCreation.h"
#include "scenario/UnitTemplate.h"
#include "services/Matrix4.h"
#include "services/NumberUtils.h"
#include "terrain/Grid.h"

namespace {

// The launch animations in "create" below the shipyard's directory, by ship template name.
const struct {
  // A row's index is also its index in launch_anims. The array is sized by kLaunchAnimations, so
  // the constant and the rows must change together: a missing row would hand strcasecmp a null
  // name.
  const char* ship;
  const char* file;
} kLaunchTable[BShipyard::kLaunchAnimations] = {
    {"aligator", "A_Shipyard_aligator.ani"}, {"orca_u9", "A_Shipyard_orca.ani"},
    {"spider_h2", "A_Shipyard_spider.ani"},  {"titan_s1", "A_Shipyard_titan.ani"},
    {"wrecker", "A_Shipyard_wrecker.ani"},   {"zenit_w232", "A_Shipyard_zenit.ani"},
};

constexpr int kMoveSmallWater = 5, kMoveWater = 6;
// The buoys follow the sea a little behind the waves.
constexpr float kBuoyLag = 0.3f;

bool IsShip(const Entity* e) {
  return e->tmpl && (e->tmpl->move_type == kMoveSmallWater || e->tmpl->move_type == kMoveWater);
}

}  // namespace

BShipyard::BShipyard() = default;
BShipyard::~BShipyard() = default;

// ---- The dock ----

void BShipyard::GetDockCorners(Vec3 out[4]) const {
  // The size is rounded down to even so that the halves are exact. A footprint 121 wide and 80
  // deep gives h = 60 and k = 40, so the dock runs from -60 to 30 in local x and from -40 to 40 in
  // local z before it is turned by the facing.
  const UnitProjection* fp = tmpl ? tmpl->projection.get() : nullptr;
  const int w = fp ? static_cast<int>(fp->width & ~1u) : 0, l = fp ? static_cast<int>(fp->depth & ~1u) : 0;
  const int h = w / 2, k = l / 2;
  const int local[4][2] = {{-h, k}, {h - kDockQuayWidth, k}, {h - kDockQuayWidth, -k}, {-h, -k}};
  const SinCos f = FacingSinCos()[props.direction & 7];
  for (int i = 0; i < 4; ++i) {
    const float x = static_cast<float>(local[i][0]), z = static_cast<float>(local[i][1]);
    out[i] = {static_cast<float>(props.x) + x * f.cos + z * f.sin, 0.0f,
              static_cast<float>(props.y) + z * f.cos - x * f.sin};
  }
}

bool BShipyard::IsDockFree() const {
  if (!theGrid) return true;
  const UnitProjection* fp = tmpl ? tmpl->projection.get() : nullptr;
  const double w = fp ? static_cast<double>(fp->width & ~1u) : 0.0, l = fp ? static_cast<double>(fp->depth & ~1u) : 0.0;
  Vec3 dock[4];
  GetDockCorners(dock);
  for (const Entity* ship : theGrid->moving_objects()) {
    if (!ship || !IsShip(ship)) continue;
    const double dx = double(ship->props.x) - props.x, dh = double(ship->props.height) - props.height,
                 dz = double(ship->props.y) - props.y;
    // Coarse distance test ahead of the edge test. A 20 by 40 ship and a 120 by 80 dock give 60² +
    // 200² = 43600, so a ship more than about 209 units away is skipped.
    const double su = double(ship->tmpl->footprint.width) + ship->tmpl->footprint.length;
    if (dx * dx + dh * dh + dz * dz > su * su + (w + l) * (w + l)) continue;
    // Separated when one edge of the ship has every dock corner on its outer side.
    const std::array<Vec3, 4> c = ship->GetFootprintCorners();
    bool separated = false;
    for (int i = 0; i < 4 && !separated; ++i) {
      const Vec3& a = c[size_t(i)];
      const Vec3& b = c[size_t((i + 1) % 4)];
      // G * x + F * z + H is zero on the line through a and b, and its sign tells the side. With a
      // = (0, 0) and b = (10, 0) it is -10 * z, so a point at z = 5 gives -50 and lies outside. A
      // dock corner exactly on the line does not count as separated.
      const float F = -(b.x - a.x), G = b.z - a.z, H = -(F * a.z) - G * a.x;
      separated = true;
      for (const Vec3& p : dock) separated = separated && G * p.x + F * p.z + H < 0.0f;
    }
    if (!separated) return false;
  }
  return true;
}

// ---- Production ----

void BShipyard::OnUnitTabClick(int command, int kind, int index) {
  if (kind == 0 && !IsDockFree()) return;
  OnProductionClick(command, kind, static_cast<unsigned>(index));
}

void BShipyard::DoWork(float now) {
  EntityProps& p = props;
  const float progress = GetProductionProgress(false);
  if (progress == 0.0f) launched = 0;
  if (last_work_time > 0.0f && p.tube_connected && p.work_state && state == Working) {
    p.flags |= kEntityFlagAnimates;
    // Only an order still at zero waits for the dock. One under way must go on, because its own
    // launched ship lies in the dock while the doors close.
    if (p.creations.empty() || (progress == 0.0f && !IsDockFree())) {
      GetWorkRate();  // for its lack indicators
      if (PlayerRecord* rec = thePlayerTable().get(p.owner)) {
        // Nothing is produced in this step, so the energy and water delivered go back to the
        // owner's stock.
        rec->resources[RES_ENERGY] += p.energy_received;
        rec->resources[RES_WATER] += p.water_received;
      }
      last_work_time = now;
      return;
    }
  }
  p.creation_target = -1;
  ProductionStep(now);
}

bool BShipyard::IsPastLaunch(float share, float total) {
  if (!(total > 0.0f)) return false;
  // For a 20-second order door is 0.2, so the ship is out above a share of 0.8. Below 8 seconds
  // the two phases overlap and the first condition decides: at 6 seconds the launch waits for
  // 0.667, not 0.333.
  const float door = kDoorSeconds / total;
  return share >= door && share > 1.0f - door;
}

void BShipyard::RebaseTimers(float now) {
  // A save between the launch and the order's end would otherwise launch a second ship.
  float total = 0.0f;
  const float share = GetProductionProgress(false, &total);
  launched = IsPastLaunch(share, total) ? 1 : 0;
  BuildingBase::RebaseTimers(now);
}

void BShipyard::Launch() {
  EntityProps& p = props;
  if (launched || p.creations.empty() || !p.creations.front().tmpl) return;
  const UnitTemplate* ship = p.creations.front().tmpl;
  const int limit = theGameOptions().MPUnitLimit;
  // A refused launch leaves launched at 0, so Update tries again on each pass while the closing
  // phase lasts. A limit of -1 means no limit.
  if (theGameServer().NetworkGameActive && limit != -1 && CountUnitsForLimit(p.owner) >= limit) {
    lack[kLackPlacement] = 2;
    return;
  }
  float x = static_cast<float>(p.x), z = static_cast<float>(p.y);
  Vec3 centre;
  if (GetNodeWorldPos("Center", &centre)) {
    // Shifts the start by the node's offset from the shown building. Without the node the ship
    // starts at the building's own position.
    x += centre.x - p.anim_position.x;
    z += centre.z - p.anim_position.z;
  }
  EntityCreateParams request;
  request.class_name = ship->name;
  request.owner = p.owner;
  request.x = static_cast<int>(x);
  request.y = static_cast<int>(z);
  // Six steps of eight is a quarter turn back: direction 1 becomes 7.
  request.direction = static_cast<uint8_t>((p.direction + 6) % 8);
  request.extra_value = GetProductUpgradeLevel(ship);
  theGameServer().CreateEntity(request);
  if (PlayerRecord* rec = thePlayerTable().get(p.owner)) {
    rec->unit_limit_count = -1;
    CountUnitsForLimit(p.owner);
    ++rec->produced_units;
  }
  launched = 1;
}

// ---- Models, the launch animation and the buoys ----

ConstAnim* BShipyard::LaunchAnimationOf(const UnitTemplate* ship) const {
  if (!ship) return nullptr;
  for (int i = 0; i < kLaunchAnimations; ++i)
    if (strcasecmp(ship->name.c_str(), kLaunchTable[i].ship) == 0) return launch_anims[i];
  return nullptr;
}

int BShipyard::InitModel() {
  if (tmpl) {
    const std::string dir = tmpl->def_dir + "\\create";
    for (int i = 0; i < kLaunchAnimations; ++i) launch_anims[i] = ConstAnim::get_mission(dir.c_str(), kLaunchTable[i].file);
    auto footprint = std::make_unique<UnitProjection>();
    // A load result other than 0 leaves footprint_ as it was.
    if (footprint->load(tmpl->def_dir.c_str(), true) == 0) footprint_ = std::move(footprint);
  }
  const int result = BuildingBase::InitModel();
  BindBuoys(tmpl ? tmpl->FirstModel() : nullptr);
  return result;
}

void BShipyard::BindMeshNodes() {
  BindBuoys(tmpl ? tmpl->FirstModel() : nullptr);
  BuildingBase::BindMeshNodes();
}

void BShipyard::SetDirection(int d, bool turnModel) {
  BuildingBase::SetDirection(d, turnModel);
  // Rest positions are computed with props.orientation, so they are taken again after the base
  // class has handled the turn.
  BindBuoys(props.mesh);
}

void BShipyard::BindBuoys(const ConstAnim* model) {
  buoys.clear();
  buoy_group = model ? model->find_node("bojkynebojtesa") : -1;
  if (buoy_group < 0) return;
  const int n = model->child_count(buoy_group);
  buoys.resize(static_cast<size_t>(n));
  for (int j = 0; j < n; ++j) model->node_position(&buoys[size_t(j)], &props.orientation, model->child(buoy_group, j), 0, nullptr);
}

void BShipyard::ShowModel(ConstAnim* model) {
  // Update calls this on every working pass; the early return keeps the rebinding and the walk
  // over the owner's entities to real model changes.
  if (!model || model == props.mesh) return;
  theEngineServices().SetEntityModel(this, model);
  BindBuoys(model);
  const PlayerRecord* rec = thePlayerTable().get(props.owner);
  for (Entity* e = rec ? rec->first_entity : nullptr; e; e = e->next) e->UpdateEnergyLink();
}

int BShipyard::Update(float now) {
  const int result = BuildingBase::Update(now);
  if (state != Working) return result;
  const EntityProps& p = props;
  ConstAnim* standard = tmpl ? tmpl->FirstModel() : nullptr;
  const UnitTemplate* ship = p.creations.empty() ? nullptr : p.creations.front().tmpl;
  float total = 0.0f;
  const float share = GetProductionProgress(false, &total);
  int frame = 0;
  if (ship && (share > 0.0f || IsDockFree())) {
    ConstAnim* anim = LaunchAnimationOf(ship);
    ShowModel(anim ? anim : standard);
    const int n = props.mesh ? props.mesh->frame_count() : 0;
    if (total > 0.0f && n > 0) {
      // With 100 frames and a 20-second order, share 0.1 gives frame 50 while opening, the middle
      // holds frame 99, and share 0.9 gives frame 50 again while closing.
      const float door = kDoorSeconds / total;
      if (share > 1.0f) {
        frame = 0;
      } else if (share < door) {
        frame = TruncToRange(static_cast<float>(n) * share / door, 0, n - 1);
      } else if (IsPastLaunch(share, total)) {
        Launch();
        frame = static_cast<int>(static_cast<float>(n) * (1.0f - (share - (1.0f - door)) / door));
      } else {
        frame = n - 1;
      }
      // Just after closing begins the formula can round up to n, one past the last frame.
      frame = std::clamp(frame, 0, n - 1);
    }
  } else {
    ShowModel(standard);
  }
  theEngineServices().SetEntityFrame(this, static_cast<uint32_t>(frame));
  FollowWaves(now);
  return result;
}

void BShipyard::FollowWaves(float now) {
  const ConstAnim* model = props.mesh;
  // The group index and the rest positions may have been bound from another model than the one
  // shown, hence this range check and the smaller of the two counts below.
  if (!model || buoy_group < 0 || buoy_group >= model->node_count()) return;
  const int n = std::min(model->child_count(buoy_group), static_cast<int>(buoys.size()));
  EngineServices& services = theEngineServices();
  for (int j = 0; j < n; ++j) {
    const int node = model->child(buoy_group, j);
    const Vec3& rest = buoys[size_t(j)];
    Matrix4 lift;
    lift.SetIdentity();
    // Only this one translation element is set, so a buoy moves along a single axis. The wave is
    // sampled at the buoy's world position, as rest is relative to the building.
    lift.m[14] = services.GetWaveHeight(props.anim_position.x + rest.x, props.anim_position.z + rest.z, now - kBuoyLag);
    if (props.pose) props.pose->set_matrix(node, &lift);
    if (renderer) renderer->invalidate_light(node, 0);
  }
}
