/*
 * Carries a building through its life: waiting for a creator, clearing and levelling the site,
 * construction, work, and dismantling. StartConstruction sets up the site, and Update then runs
 * one step of the current state per call, with EnterState making most of the changes. progress
 * counts seconds of work up to build_time, both when building and when dismantling. The
 * controlling side pays or refunds resources and reports progress; the copies follow
 * remote_fraction instead. AdvanceBuildState takes the orders to demolish or to cancel.
 */
#include "buildings/BuildingBase.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "ai/EAIController.h"
#include "buildings/BHQEconomyMode.h"
#include "buildings/BTubeCenter.h"
#include "buildings/ItemsNet.h"
#include "core/EngineServices.h"
#include "core/EntityLookups.h"
#include "core/GameState.h"
#include "core/PlayerTable.h"
#include "gui/GuiManager.h"
#include "gui/GuiServices.h"
#include "net/GameServer.h"
#include "render/ConstAnim.h"
#include "render/MeshMaterial.h"
#include "scenario/MissionServices.h"
#include "scenario/UnitCreation.h"
#include "scenario/UnitTemplate.h"
#include "services/CLogManager.h"
#include "services/GameConstants.h"
#include "services/GameRandom.h"
#include "services/NumberUtils.h"
#include "services/StrFormat.h"
#include "services/TextDatabase.h"
#include "terrain/Grid.h"
#include "terrain/GridCell.h"
#include "scenario/GameOptions.h"
#include "terrain/GridTypes.h"
#include "units/UnitCreator.h"

namespace {
constexpr int kTileSize = 16;  // world units
constexpr int kTypeIronOreMine = 48, kTypeAldiniumMine = 49;
// The create_unit amounts (water, energy, steel, high steel): their stocks and lack indicators.
constexpr int kCostResource[4] = {RES_WATER, RES_ENERGY, RES_STEEL, RES_SPECIAL_STEEL};
constexpr int kCostLack[4] = {kLackWater, kLackEnergy, kLackSteel, kLackHighSteel};
// A capacity of 0 counts as 1, so that a fill is always a number.
float StockCapacity(int owner, int resource) {
  const PlayerRecord* rec = thePlayerTable().get(owner);
  return rec && rec->capacities[resource] > 0.0f ? rec->capacities[resource] : 1.0f;
}

float Now() { return theEngineServices().GetGameTime(); }

ItemsNet* OwnersNet(int owner) {
  PlayerRecord* rec = thePlayerTable().get(owner);
  return rec && rec->economy ? rec->economy->GetItemsNet() : nullptr;
}

// The height sample at (x, y); null off the map or where there is no cluster.
uint8_t* HeightAt(int x, int y) {
  // Negative coordinates are caught before the casts, which would turn them into huge unsigned
  // ones. They do occur, as the levelling border of a building at the map edge starts at -1.
  if (!theGrid || x < 0 || y < 0) return nullptr;
  return theGrid->get_height_ptr(static_cast<unsigned>(x), static_cast<unsigned>(y));
}

const char* TemplateName(const Entity* e) { return e->tmpl ? e->tmpl->name.c_str() : ""; }

}  // namespace

BuildingBase::BuildingBase() {
  props.flags |= kEntityFlagAttackable;
  props.flags &= ~kEntityFlagRestartOnLoop;
  SetSelectable(true);
  props.work_state = 1;
  // A building looks all around.
  props.sight_half_angle = 3.14159265f;
  // The cosine of the half angle above; the two must be changed together.
  props.sight_cos = -1.0f;
  overlay_texture = theEngineServices().GetTexture("data\\textures", "field1");
  // Every overlay is drawn additively with the last building's texture slot (they are all one).
  MeshMaterial& overlay = ConstructionOverlayMaterial();
  overlay.diffuse = 0;
  overlay.ambient = 0xffffffffu;
  overlay.base_texture = overlay_texture;
  overlay.src_blend[0] = 2;
  overlay.dst_blend[0] = 2;
}

BuildingBase::~BuildingBase() = default;

void BuildingBase::RegisterCommands() {}

// A finished building uses the general tooltip. An unfinished one shows its template's text, with
// the percentage added only for the local player's own.
bool BuildingBase::GetTooltipText(std::string* text) {
  if (state == Working) return Entity::GetTooltipText(text);
  text->clear();
  if (!tmpl || tmpl->info_id.empty()) return false;
  *text = theTextDatabase().GetText(tmpl->info_id.c_str());
  if (props.owner == thePlayerTable().local_player)
    StrAppendFormat(text, "\n%d%%", static_cast<int>(GetBuildProgress() * 100.0f));
  return true;
}

// Gives a share from 0 to 1. States other than construction and work count as 0, so a building
// being dismantled reports no progress here.
float BuildingBase::GetBuildProgress() const {
  if (state == Working) return 1.0f;
  if (state == UnderConstruction) return progress / static_cast<float>(std::max<uint32_t>(build_time, 1));
  return 0.0f;
}

void BuildingBase::ShowUpgradeModel(int level) {
  if (level < 1 || level > 3) return;
  ConstAnim* model = upgrade_models[level - 1];
  // Leaving a model that is already shown alone keeps its animation from jumping back to frame 0
  // on repeated calls.
  if (!model || model == props.mesh) return;
  EngineServices& services = theEngineServices();
  services.SetEntityModel(this, model);
  services.SetEntityFrame(this, 0);
}

void BuildingBase::ClearLackIndicators() {
  for (uint8_t& l : lack) l = 0;
}

// Reports can only raise the fraction, so a late, smaller one does not set a copy back.
// Dismantling therefore has to reset it to 0 before it begins.
void BuildingBase::SetRemoteProgress(float fraction) { remote_fraction = std::max(remote_fraction, fraction); }

void BuildingBase::MarkUnpowered() {
  if (tmpl && (tmpl->flags & kTemplateFlagEnergyNode) && props.energy_connected == 0) lack[kLackEnergy] = 2;
}

// Each call fills the unit's energy and adds a tenth of its full health, up to the maximum: 95 of
// 100 becomes 100.
void BuildingBase::ServiceUnit(int unitId) {
  Entity* unit = theGameServer().FindEntityById(static_cast<uint32_t>(unitId));
  if (!unit || state != Working || !props.tube_connected || !props.energy_connected) return;
  EntityProps& u = unit->props;
  u.energy = u.energy_max;
  u.health = std::min(u.health + u.health_max / 10, u.health_max);
}

// Switches a building by the fill of the stocks named in mask. An idle one starts when any of them
// is below the low mark, a running one stops when any is above the high mark. With marks of 20 and
// 80, a stock of 50 in a capacity of 200 is 25 percent and changes nothing.
void BuildingBase::AutoSwitch(uint32_t mask) {
  if (props.owner != thePlayerTable().local_player) return;
  const PlayerRecord* rec = thePlayerTable().get(props.owner);
  if (!rec) return;
  static const struct {
    uint32_t bit;
    int resource;
  } kBits[] = {{2, RES_IRON}, {4, RES_ALDINIUM}, {16, RES_STEEL}, {32, RES_SPECIAL_STEEL}, {8, RES_ENERGY}, {1, RES_WATER}};
  const bool on = props.work_state != 0;
  bool flip = false;
  for (const auto& b : kBits) {
    if (!(mask & b.bit)) continue;
    const float fill = rec->resources[b.resource] / StockCapacity(props.owner, b.resource) * 100.0f;
    if ((!on && fill < theGameOptions().lowWaterMark) || (on && fill > theGameOptions().highWaterMark)) flip = true;
  }
  // Two stocks asking for the switch still flip it once, and only while the switched-on flag is
  // set.
  if (flip && (props.flags & kEntityFlagSwitchedOn)) props.work_state = on ? 0 : 1;
}

void BuildingBase::UpdateUpgradeLevel() {
  const ItemsNet* net = OwnersNet(props.owner);
  int level = 0;
  // The steps count in order: 5 alone gives level 1, 5 and 6 give 2, and all three give 3. Step 7
  // without 6 stays at level 1.
  if (net && net->IsDone(tmpl, 5)) level = !net->IsDone(tmpl, 6) ? 1 : net->IsDone(tmpl, 7) ? 3 : 2;
  const bool changed = level != props.upgrade;
  if (changed) props.upgrade = level;
  // Done even when the level is unchanged, so a building showing another mesh gets its upgrade
  // model back.
  if (level > 0) ShowUpgradeModel(level);
  if (!changed) return;
  EventManager::OnUnitUpgraded(this);
  theGameServer().ChangeEntityParam(props.id, 0, level);
  if (theGameServer().NetworkGameActive) RecalcAttributes();
}

// Height samples are twice as dense as area tiles, and the rectangle adds a border of one sample.
// Tiles 5 and 6 cover samples 10 to 13, so level_x is 9 and level_w is 6, which is 9 to 14.
void BuildingBase::RecomputeLevellingRect() {
  level_x = 2 * static_cast<int>(area_x0) - 1;
  level_y = 2 * static_cast<int>(area_y0) - 1;
  level_w = 2 * area_w + 2;
  level_h = 2 * area_h + 2;
}

// Sent in thousandths of the build time: 30 of 120 seconds goes out as 250.
void BuildingBase::SendProgress() {
  const uint32_t t = std::max<uint32_t>(build_time, 1);
  theGameServer().ChangeEntityParam(props.id, 2, static_cast<int>(progress * 1000.0f / static_cast<float>(t)));
}

// Chooses the ground height and the build time, then leaves the building waiting for a creator.
// Only the last of the three height cases counts any levelling work; in the others levelling_total
// stays 0 and LevellingStep finishes on its first call.
void BuildingBase::StartConstruction() {
  const float now = Now();
  state_start_time = now;
  RecomputeLevellingRect();
  levelling_total = 0;
  levelling_done = 0;
  cursor_col = cursor_row = 0;
  const unsigned sx = 2 * area_x0, sy = 2 * area_y0;
  GridCell* cell = theGrid ? theGrid->get_cell(sx, sy) : nullptr;
  const int code = cell ? cell->get_terrain_code(static_cast<int>(area_x0 % 4), static_cast<int>(area_y0 % 4)) : 0;
  if (!cell || code == 0 || code == 1) {
    target_level = cell ? cell->water_level : 40;
  } else if (TypeId() == kTypeIronOreMine || TypeId() == kTypeAldiniumMine) {
    const uint8_t* h = theGrid->get_height_ptr(sx + 1, sy + 1);
    target_level = h ? *h : 0;
  } else {
    uint64_t sum = 0;
    for (uint32_t r = 0; r < level_h; ++r)
      for (uint32_t c = 0; c < level_w; ++c)
        if (const uint8_t* h = HeightAt(level_x + static_cast<int>(c), level_y + static_cast<int>(r))) sum += *h;
    const double average = static_cast<double>(sum) / static_cast<double>(std::max<uint32_t>(level_w * level_h, 1));
    // Rounds to the nearest level. Samples 50, 52 and 55 average 52.33, so the target is 52 and
    // the loop below counts 2 + 0 + 3 = 5 single-unit steps.
    target_level = static_cast<uint32_t>(average + 0.5) & 0xFF;
    for (uint32_t r = 0; r < level_h; ++r)
      for (uint32_t c = 0; c < level_w; ++c)
        if (const uint8_t* h = HeightAt(level_x + static_cast<int>(c), level_y + static_cast<int>(r)))
          levelling_total += static_cast<uint32_t>(std::abs(static_cast<int>(*h) - static_cast<int>(target_level)));
  }
  // At least 1, because progress is divided by it throughout.
  build_time = tmpl ? std::max<uint32_t>(UnitTemplate::GetCreationTime(tmpl->create_unit), 1) : 1;
  state = AwaitingCreator;
  LogGeneral("Building %08x (%s): construction site, levelling %u to %u, T %u s\n", props.id, TemplateName(this),
             levelling_total, target_level, build_time);
  if (IsReadyMade()) {
    // Cleared so that the first ConstructionStep removes the Klaywor, exactly once.
    flags &= ~kBuildingKlayworRemoved;
    state = UnderConstruction;
    state_start_time = last_step_time = now;
    progress = 0.0f;
    SetPosition(props.x, props.y, static_cast<int>(target_level), true, false);
    if (construction_anim) {
      SetModelAt(construction_anim, 0);
      // A ready-made building takes as long as its animation at 25 frames a second, nearly always
      // rounded up: 60 frames are 2.4 seconds, plus 0.9 is 3.3, so 3.
      build_time = static_cast<uint32_t>(static_cast<float>(construction_anim->frame_count()) / 25.0f + 0.9f);
      build_time = std::max<uint32_t>(build_time, 1);
    }
  }
  if (PlayerRecord* rec = thePlayerTable().get(props.owner); rec && rec->economy) rec->economy->OnBuildingPlaced(this);
}

// Changes the state and restarts its clock, nothing more. Callers reset progress, cursors and step
// times themselves.
void BuildingBase::EnterState(int s, float now) {
  if (s != state)
    LogGeneral("Building %08x (%s): state %d -> %d at %.2f\n", props.id, TemplateName(this), state, s,
               static_cast<double>(now));
  state = s;
  state_start_time = now;
}

void BuildingBase::SetModelAt(ConstAnim* model, uint32_t frame) {
  if (!model) return;
  EngineServices& services = theEngineServices();
  if (props.mesh != model) services.SetEntityModel(this, model);
  services.SetEntityFrame(this, frame);
}

void BuildingBase::ClosePanelIfMine() {
  HudWindows& hud = theHud();
  // The panel is closed only if it shows this building, and the pointer is cleared so that nothing
  // uses the removed window.
  if (GuiSidebar* panel = hud.objectPanel; panel && panel->owner == this) {
    theGuiManager().RemoveWindow(panel, 1);
    hud.objectPanel = nullptr;
  }
}

void BuildingBase::ClearSite() {
  if (!theGrid) return;
  for (uint32_t ty = area_y0; ty < area_y0 + area_h; ++ty)
    for (uint32_t tx = area_x0; tx < area_x0 + area_w; ++tx) {
      Entity* found[16];
      const int n = theGrid->find_objects_at_tile(tx, ty, found, 16, false);
      for (int i = 0; i < n; ++i) {
        Entity* e = found[i];
        // Spares the building itself and whatever its template does not mark for removal. Objects
        // already being destroyed are passed over, so they get no second explosion.
        if (e == this || !e->tmpl || !(e->tmpl->flags & kTemplateFlagLevelOnDestroy) || e->props.BeingDestroyed())
          continue;
        e->StartDestruction(-1.0f);
        const char* name = e->tmpl->explosion.empty() ? "Obj_destruction" : e->tmpl->explosion.c_str();
        if (Entity* blast = CreateUnit(name, kNeutralPlayer, kNoEntityId)) {
          blast->SetPosition(e->props.x, e->props.y, e->props.height, true, false);
          blast->SetDirection(korv::rand() % 8, true);
          InitUnit(blast);
        }
      }
    }
}

// Runs the step of the current state. Waiting sites and ordered dismantlings move on only when a
// creator is at work, clearing lasts a fixed time, and the remaining steps end themselves.
int BuildingBase::Update(float now) {
  UpdateDamageEffects(now);
  switch (state) {
    case AwaitingCreator:
      if (tmpl && tmpl->FirstModel()) {
        SetModelAt(tmpl->FirstModel(), 0);
        const Vec3 at = {props.anim_position.x,
                         theEngineServices().GetSurfaceHeight(static_cast<float>(props.x), static_cast<float>(props.y)),
                         props.anim_position.z};
        // Repeated on each tick, so the waiting model follows the surface if the ground below it
        // changes.
        theEngineServices().SetEntityPosition(this, &at);
      }
      if (working_creators > 0) {
        EnterState(SiteClearing, now);
        ClearSite();
      }
      break;
    case SiteClearing:
      // Clearing takes five seconds however many creators are present.
      if (now - state_start_time > 5.0f) {
        EnterState(Levelling, now);
        cursor_col = cursor_row = 0;
        levelling_done = 0;
        progress = 0.0f;
        last_step_time = now;
      }
      break;
    case Levelling:
      LevellingStep(now);
      break;
    case UnderConstruction:
      ConstructionStep(now);
      break;
    case Working:
    case DismantleOrdered:
      // An ordered building goes on like a working one until a creator arrives, which is why both
      // states share this branch and a cancel can simply return to Working.
      if (state == DismantleOrdered && working_creators > 0) {
        ClosePanelIfMine();
        EnterState(Dismantling, now);
        props.flags &= ~kEntityFlagSelectable;
        progress = 0.0f;
        // The copies follow the dismantling from nothing, not from the finished construction.
        remote_fraction = 0.0f;
        last_step_time = last_beam_time = now;
        if (ControlledHere()) theGameServer().ChangeEntityParam(props.id, 2, 0);
      }
      UpdateWorkEffects(now);
      // Marks the building as done once. This also reaches buildings that entered Working without
      // the headquarters that ConstructionStep asks for.
      if (!(flags & kBuildingCountedInTree)) {
        flags |= kBuildingCountedInTree;
        if (ItemsNet* net = OwnersNet(props.owner)) net->SetDone(tmpl, 2, true);
      }
      break;
    case Dismantling:
      DismantlingStep(now);
      break;
    default:
      break;
  }
  return -1;
}

// Moves the ground toward target_level one height unit per step, sample by sample along the rows.
// The cursor stays on a sample until it fits, and levelling ends when the counted steps are done
// or the cursor passes the last row.
void BuildingBase::LevellingStep(float now) {
  const bool halted = props.work_state == 0 || theGameState == GS_NetworkSave;
  // Ten steps a second for each creator: two creators in 0.25 seconds make 5. A halted site makes
  // none.
  const float steps = halted ? 0.0f : (now - last_step_time) * static_cast<float>(working_creators) * 10.0f;
  const int n = TruncToInt(steps);  // the saved step clock may be anything
  last_step_time = now - (steps - static_cast<float>(n)) * static_cast<float>(working_creators);
  for (int i = 0; i < n && levelling_done != levelling_total; ++i) {
    uint8_t* h = HeightAt(level_x + static_cast<int>(cursor_col), level_y + static_cast<int>(cursor_row));
    if (h && *h == target_level) {
      if (++cursor_col >= level_w) {
        cursor_col = 0;
        if (++cursor_row >= level_h) {
          // Past the last sample the work is over even if the count disagrees, as it can when
          // something else changed these heights after they were counted.
          levelling_done = levelling_total;
          break;
        }
      }
      h = HeightAt(level_x + static_cast<int>(cursor_col), level_y + static_cast<int>(cursor_row));
    }
    if (!h) {
      // A missing sample is skipped.
      if (++cursor_col >= level_w) {
        cursor_col = 0;
        if (++cursor_row >= level_h) {
          levelling_done = levelling_total;
          break;
        }
      }
      continue;
    }
    // A sample at 50 with a target of 53 takes three steps, each one adding to levelling_done.
    if (*h < target_level) {
      ++*h;
      ++levelling_done;
    } else if (*h > target_level) {
      --*h;
      ++levelling_done;
    }
    LevellingBeam(level_x + static_cast<int>(cursor_col), level_y + static_cast<int>(cursor_row));
  }
  if (theGrid) theGrid->invalidate_area(static_cast<float>(props.x), static_cast<float>(props.y), 64.0f);
  if (levelling_done != levelling_total) return;
  EnterState(UnderConstruction, now);
  // Construction starts its clock here, so the time spent on levelling is not charged as building
  // time.
  last_step_time = last_beam_time = now;
  progress = 0.0f;
  SetPosition(props.x, props.y, static_cast<int>(target_level), true, false);
  if (construction_anim) SetModelAt(construction_anim, 0);
  if (!IsReadyMade()) BuildSiteParts(1.0f);
}

// share is in seconds of build time, not a fraction. With 100 frames and a time of 60, 15 gives
// frame 25; the full 60 would give 100 and is held to the last frame, 99.
void BuildingBase::ShowConstructionFrame(float share) {
  if (!construction_anim || props.mesh != construction_anim) return;
  const int64_t frames = construction_anim->frame_count();
  if (frames <= 0) return;
  const int64_t t = std::max<uint32_t>(build_time, 1);
  const int64_t frame = std::clamp<int64_t>(static_cast<int64_t>(static_cast<float>(frames) * share) / t, 0, frames - 1);
  theEngineServices().SetEntityFrame(this, static_cast<uint32_t>(frame));
}

// Advances the building by one tick. Ready-made ones run on time alone; the others need creators
// and are paid for bit by bit, and the scarcest resource slows all of it.
void BuildingBase::ConstructionStep(float now) {
  ClearLackIndicators();
  const float T = static_cast<float>(std::max<uint32_t>(build_time, 1));
  const float elapsed = now - last_step_time;
  float dt = elapsed;
  if (!IsReadyMade()) {
    if (props.work_state == 0 || theGameState == GS_NetworkSave) dt = 0.0f;
    dt *= static_cast<float>(working_creators);
  } else if (!(flags & kBuildingKlayworRemoved)) {
    flags |= kBuildingKlayworRemoved;
    DestroyKlaywor(props.x, props.y);
  }
  last_step_time = now;
  // The last step is cut to what remains, so the total paid does not exceed the template's cost.
  dt = std::min(dt, T - progress);
  bool build = true;
  if (IsReadyMade()) {
    progress += dt;
  } else {
    PlayerRecord* rec = thePlayerTable().get(props.owner);
    float demand[4] = {};
    float r = 1.0f;
    for (int i = 0; i < 4; ++i) {
      // The cost is spread evenly over the build time: 120 units over 60 seconds ask for 1 unit in
      // a step of 0.5.
      demand[i] = tmpl ? static_cast<float>(tmpl->create_unit.amounts[i]) * dt / T : 0.0f;
      const float stock = rec ? rec->resources[kCostResource[i]] : 0.0f;
      const float ratio = demand[i] > 0.0f ? stock / demand[i] : 1.0f;
      // Level 1 means a shortage, level 2 that a tenth of the demand or less is there.
      if (demand[i] > 0.0f && ratio < 1.0f) lack[kCostLack[i]] = ratio > 0.1f ? 1 : 2;
      // All four payments and the progress use the smallest ratio, so no resource is spent faster
      // than the building grows. If steel covers 40 percent, every cost and the step shrink to 40
      // percent.
      r = std::min(r, ratio);
    }
    // One needed stock at zero stops the work. A copy goes on regardless, because it follows the
    // reported progress and pays nothing.
    if (r <= 0.0f && ControlledHere()) build = false;
    if (build) {
      if (ControlledHere()) {
        r = std::max(r, 0.0f);
        for (int i = 0; i < 4 && rec; ++i) {
          float& stock = rec->resources[kCostResource[i]];
          stock = std::max(stock - r * demand[i], 0.0f);
        }
        progress += r * dt;
      } else {
        // A full report sets exactly T, so the completion test below is met without rounding.
        progress = remote_fraction >= 1.0f ? T : T * remote_fraction;
      }
    }
  }
  // Summed float steps may miss T slightly, hence the tolerance. A step stopped for lack of
  // resources does not get to finish.
  if (build && std::fabs(progress - T) < 0.01f) {
    EnterState(Working, now);
    EventManager::OnObjectCreated(this);
    if (tmpl) SetModelAt(tmpl->FirstModel(), 0);
    // Comes after the first model is set, which would otherwise cover the upgrade's.
    if (!IsReadyMade()) ShowUpgradeModel(props.upgrade);
    if (tmpl && tmpl->sound_creation.count > 0)
      theEngineServices().PlayRandomSound(tmpl->sound_creation.refs, static_cast<unsigned>(tmpl->sound_creation.count), this);
    if (ControlledHere()) theGameServer().ChangeEntityParam(props.id, 2, kBuildingProgressDone);
    if (FindEconomyHQ(props.owner)) {
      if (PlayerRecord* rec = thePlayerTable().get(props.owner); rec && rec->economy) rec->economy->OnBuildingBuilt(this);
      if (ItemsNet* net = OwnersNet(props.owner)) net->SetDone(tmpl, 2, true);
    }
    SetDefaultCreationTarget();
    if (!IsReadyMade()) ConstructionBeams(now);
    return;
  }
  ConstructionBeams(now);
  // Counts elapsed time and not work done, so reports keep going out about once a second while the
  // site is halted or short of resources.
  sync_countdown -= elapsed;
  if (sync_countdown <= 0.0f && ControlledHere()) {
    sync_countdown = 1.0f;
    SendProgress();
  }
  ShowConstructionFrame(progress);
}

// Counts progress up from its start to T again while giving resources back in proportion. Unlike
// construction it does not look at the work switch; only a network save or the absence of creators
// holds it up.
void BuildingBase::DismantlingStep(float now) {
  const float T = static_cast<float>(std::max<uint32_t>(build_time, 1));
  const float elapsed = theGameState == GS_NetworkSave ? 0.0f : now - last_step_time;
  float dt = elapsed * static_cast<float>(working_creators);
  last_step_time = now;
  dt = std::min(dt, T - progress);
  // The share of the whole dismantling done in this step; the refund is split by it, so one that
  // stops early has returned only its part.
  const float f = dt / T;
  if (ControlledHere()) {
    // Listed in the order of kCostResource. A cost of 200 with ratio 0.5, half health and a step
    // of 0.1 returns 200 * 0.1 * 0.5 * 0.5 = 5.
    static const float* const kRatios[4] = {&BuildingDestruction_WaterRatio, &BuildingDestruction_EnergyRatio,
                                            &BuildingDestruction_SteelRatio, &BuildingDestruction_HighSteelRatio};
    PlayerRecord* rec = thePlayerTable().get(props.owner);
    const float health = static_cast<float>(props.health), maximum = static_cast<float>(props.health_max);
    if (rec && tmpl && maximum > 0.0f)
      for (int i = 0; i < 4; ++i)
        rec->resources[kCostResource[i]] +=
            health * static_cast<float>(tmpl->create_unit.amounts[i]) * f * *kRatios[i] / maximum;
    progress += dt;
  } else {
    progress = remote_fraction >= 1.0f ? T : T * remote_fraction;
  }
  if (std::fabs(progress - T) < 0.01f) {
    // Only the controlling side asks for the removal. A copy closes its panel and waits for the
    // server.
    if (ControlledHere()) {
      LogGeneral("Building %08x (%s): dismantled\n", props.id, TemplateName(this));
      theGameServer().DestroyEntity(props.id);
    }
    ClosePanelIfMine();
    return;
  }
  ConstructionBeams(now);
  sync_countdown -= elapsed;
  if (sync_countdown <= 0.0f && ControlledHere()) {
    // Faster dismantling reports more often: a ratio of 2 sends every half second.
    sync_countdown = 1.0f / BuildingDestruction_SpeedRatio;
    SendProgress();
  }
  // The remaining time picks the frame, so the construction animation runs backwards.
  ShowConstructionFrame(T - progress);
}

// arg 1 cancels a dismantle order, any other value demolishes. What demolishing means depends on
// the state: a site under construction is taken down from where it stands, a finished building
// waits for a creator, and the rest are removed at once.
void BuildingBase::AdvanceBuildState(int arg) {
  // A cancel only stops a dismantle order that no creator has taken up; arriving late (the frame
  // dismantling starts, or a peer whose building moved on) it must not demolish anything.
  if (arg == 1 && state != DismantleOrdered) {
    LogGeneral("Building %08x (%s): cancel ignored in state %d\n", props.id, TemplateName(this), state);
    return;
  }
  const float now = Now();
  RecomputeLevellingRect();
  sync_countdown = 0.0f;
  GameServer& server = theGameServer();
  if (server.NetworkGameActive && ControlledHere()) server.ChangeEntityParam(props.id, 3, arg);
  if (arg == 1) {
    // Passes the old start time back in, so returning to work does not restart the state clock.
    EnterState(Working, state_start_time);
    return;
  }
  demolish_asked = 1;
  const float ratio = BuildingDestruction_SpeedRatio > 0.0f ? BuildingDestruction_SpeedRatio : 1.0f;
  if (state == UnderConstruction && !IsReadyMade()) {
    EnterState(Dismantling, now);
    last_step_time = last_beam_time = now;
    progress /= ratio;
    build_time = static_cast<uint32_t>(TruncToRange(static_cast<float>(build_time) / ratio, 1, INT_MAX));
    // Turns time built into time already dismantled. At 30 of 120 seconds with a ratio of 2,
    // progress becomes 15 and build_time 60, so dismantling starts at 45 and only the 15 seconds'
    // worth that stands is left to do.
    progress = std::max(static_cast<float>(build_time) - progress, 0.0f);
    remote_fraction = 0.0f;
    SendProgress();
    ClosePanelIfMine();
    props.flags &= ~kEntityFlagSelectable;
    return;
  }
  // Sites not yet under construction, ready-made buildings and tube centres have no dismantling
  // phase. A second order for a building already ordered or being dismantled also ends here and
  // removes it at once.
  if (state != Working || IsReadyMade() || TypeId() == kTypeTubeCenterId) {
    if (ControlledHere()) {
      LogGeneral("Building %08x (%s): demolished\n", props.id, TemplateName(this));
      server.DestroyEntity(props.id);
      ClosePanelIfMine();
    }
    return;
  }
  EnterState(DismantleOrdered, now);
  const uint32_t creation = tmpl ? UnitTemplate::GetCreationTime(tmpl->create_unit) : 0;
  // Worked out from the template's cost rather than the current build_time: 90 seconds at a ratio
  // of 2 become 45. The lower limit of 1 also covers a missing template.
  build_time = static_cast<uint32_t>(TruncToRange(static_cast<float>(creation) / ratio, 1, INT_MAX));
  // The dismantling starts from nothing; the finished construction's time would not fit the new T
  // and a saved game would not load it back.
  progress = 0.0f;
  // Without a headquarters of this type no creator is asked for here, and the building keeps
  // working until one comes.
  if (auto* hq = dynamic_cast<BHQEconomyMode*>(FindEconomyHQ(props.owner))) hq->AskForCreator(static_cast<int>(props.id), 1);
  theHud().refreshRequest = true;
}
