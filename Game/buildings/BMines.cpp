// The two mines and the pumping station: what they take from their cell or pump, their smoke and
// the deposit they show on the panel and in the tooltip.
#include <algorithm>
#include <string>

#include "buildings/BProducers.h"
#include "buildings/ProducerFrame.h"
#include "core/PlayerTable.h"
#include "gui/GuiServices.h"
#include "gui/GuiSidebar.h"
#include "render/ConstAnim.h"
#include "scenario/UnitTemplate.h"
#include "services/GameConstants.h"
#include "services/NumberUtils.h"
#include "services/StrFormat.h"
#include "terrain/Grid.h"
#include "terrain/GridCluster.h"

namespace {

// Levels outside 1 to 3, including 0, use the basic efficiency.
float MineEfficiency(int level) {
  switch (level) {
    case 1:
      return Mines_Efficiency_Upg1;
    case 2:
      return Mines_Efficiency_Upg2;
    case 3:
      return Mines_Efficiency_Upg3;
    default:
      return Mines_Efficiency_Bas;
  }
}

// The deposit cell under the building; null cluster when there is no grid or no land there.
struct DepositCell {
  GridCluster* cluster = nullptr;
  int cx = 0, cy = 0;
};

DepositCell CellOf(const Entity* e) {
  DepositCell d;
  if (!theGrid) return d;
  unsigned gx = 0, gy = 0;
  theGrid->world_to_grid(e->props.x, e->props.y, &gx, &gy);
  d.cluster = theGrid->get_cluster(gx, gy);
  // A deposit cell spans 8 grid cells and the index wraps after 8 of them, or 64 grid cells: gx =
  // 100 gives 12 after the shift and 4 after the mask.
  d.cx = static_cast<int>((gx >> 3) & 7);
  d.cy = static_cast<int>((gy >> 3) & 7);
  return d;
}

// Without a cluster both amounts stay 0, so a place with no land reads as an exhausted deposit.
float ReadDeposit(const DepositCell& d, bool iron) {
  float ironLeft = 0.0f, aldiniumLeft = 0.0f;
  if (d.cluster) d.cluster->get_deposits(d.cx, d.cy, &ironLeft, &aldiniumLeft);
  return iron ? ironLeft : aldiniumLeft;
}

// The deposit that is not being mined is passed as -1 instead of an amount. Without a cluster
// nothing is written.
void WriteDeposit(const DepositCell& d, bool iron, float amount) {
  if (d.cluster) d.cluster->set_deposits(d.cx, d.cy, iron ? amount : -1.0f, iron ? -1.0f : amount);
}

// What the iron and the aldinium mine do differently.
struct MineKind {
  bool iron;
  int resource;
  // lackByte is the index into the building's lack array, and mask is what AutoSwitch is given
  // after the step.
  int lackByte;
  uint32_t mask;
  // perSecond is drawn from the deposit; emptyPlace is the rate credited once the cell is
  // exhausted.
  float perSecond, emptyPlace;
};

MineKind IronKind() {
  return {true, RES_IRON, kLackIron, PRODUCES_IRON, IronMine_IronPerSecond, IronMine_IronInEmptyPlace};
}
MineKind AldiniumKind() {
  return {false,           RES_ALDINIUM, kLackAldinium, PRODUCES_ALDINIUM, AldiniumMine_AldiniumPerSecond,
          AldiniumMine_AldiniumInEmptyPlace};
}

// Not working: the iron mine lets its animation end its cycle, the aldinium mine stops it.
void MarkIdle(EntityProps& p, const MineKind& k) {
  if (k.iron)
    p.flags |= kEntityFlagStopAnimAtCycleEnd;
  else
    p.flags &= ~kEntityFlagAnimates;
}

// One mining step for both mines: it reads the cell, takes out what the elapsed time allows,
// credits the owner and updates the animation flags. The caller's remaining figure changes only
// when something was there to mine.
void MiningStep(BuildingBase* b, int* remaining, const MineKind& k, float now) {
  EntityProps& p = b->props;
  const float r = b->GetWorkRate();
  if (!p.energy_connected) b->lack[kLackEnergy] = 2;
  // The first call has no earlier time and just sets the stamp. The iron mine must also be in
  // state Working; the aldinium mine is not held to that here.
  const bool works = b->last_work_time > 0.0f && p.tube_connected && p.work_state && p.energy_connected &&
                     (!k.iron || b->state == Working);
  if (!works) {
    MarkIdle(p, k);
  } else {
    p.flags |= kEntityFlagAnimates;
    if (k.iron) p.flags &= ~kEntityFlagStopAnimAtCycleEnd;
    const DepositCell cell = CellOf(b);
    const float d = ReadDeposit(cell, k.iron);
    // An exhausted iron mine switches its work off, so later steps fail the test above while it
    // stays off. This step still runs on and is credited at the empty-place rate.
    if (d <= 0.0f) {
      if (k.iron) {
        p.work_state = 0;
        p.flags |= kEntityFlagBuildingWork;  // idle
        p.flags &= ~kEntityFlagStopAnimAtCycleEnd;
      }
      b->lack[k.lackByte] = 2;
    }
    const float dt = now - b->last_work_time;
    float dtEff = 0.0f;
    // The work rate acts as a divisor: at 2, one second counts as half a second. Below 1 the
    // effective time stays 0 and nothing is mined.
    if (r >= 1.0f) dtEff = r == 1.0f ? dt : dt / r;
    if (r == 0.0f) MarkIdle(p, k);
    PlayerRecord* rec = thePlayerTable().get(p.owner);
    // With a full store the deliveries are handed back and the deposit is left untouched, so no
    // ore is lost.
    if (IsStoreFull(b, k.resource)) {
      ReturnDeliveries(b, true, true);
    } else if (rec) {
      float gain = 0.0f;
      // A negative amount cannot come from the map; it is mined as an empty cell.
      if (d > 0.0f) {
        // Never more than the cell holds: with 3 left and 5 due, 3 are taken and the cell ends at
        // 0. Efficiency scales the gain and not the amount taken, so at 0.5 the owner would
        // receive 1.5.
        const float take = std::min(k.perSecond * dtEff, d);
        WriteDeposit(cell, k.iron, d - take);
        gain = MineEfficiency(p.upgrade) * take;
        *remaining = TruncToInt(d - take);
        if (gain > 0.0f) p.flags &= ~kEntityFlagStopAnimAtCycleEnd;
      } else {
        gain = k.emptyPlace * dtEff;
        if (k.emptyPlace == 0.0f) p.flags |= kEntityFlagStopAnimAtCycleEnd;
      }
      rec->resources[k.resource] += gain;
      rec->production_totals[k.resource] += gain;
      // Holds the gain of this step alone, while the owner's two totals add up.
      p.produced[k.resource] = gain;
    }
  }
  // Stamped whether or not the mine worked, so an idle stretch is not mined all at once later.
  b->last_work_time = now;
  b->AutoSwitch(k.mask);
}

// The panel of this building, when it is open for it.
GuiSidebar* OwnPanel(const Entity* e) {
  // Null unless the open panel belongs to this very entity, so one building cannot write into
  // another's panel.
  GuiSidebar* panel = theHud().objectPanel;
  return panel && panel->owner == e ? panel : nullptr;
}

void ShowDeposit(const Entity* e, int remaining) {
  if (GuiSidebar* panel = OwnPanel(e)) panel->SetInfoValue(6, remaining);
}

void MineInfoPanel(const Entity* e) {
  if (GuiSidebar* panel = OwnPanel(e); panel && e->props.owner == thePlayerTable().local_player)
    panel->SetInfoText(2, "e");
}

// The mine's remaining deposit and that of all its owner's mines of its type.
template <typename Mine>
void AppendDeposits(const Mine* mine, int glyph, std::string* text) {
  // Other players' deposits stay hidden, and so does that of a mine not in state Working.
  if (mine->props.owner != thePlayerTable().local_player || mine->state != Working) return;
  // The walk covers the owner's entities, this mine included: with 120 here and 80 in a second
  // mine the line reads 120 (200).
  int sum = 0;
  if (const PlayerRecord* rec = thePlayerTable().get(mine->props.owner))
    for (const Entity* e = rec->first_entity; e; e = e->next)
      if (e->TypeId() == mine->TypeId())
        if (const auto* other = dynamic_cast<const Mine*>(e)) sum += other->remaining_deposit;
  StrAppendFormat(text, "\n{g}{q%d}{p}%d (%d)", glyph, mine->remaining_deposit, sum);
}

// -1 without a mesh, so binding can be called before a model is there.
int FindNode(const Entity* e, const char* name) { return e->props.mesh ? e->props.mesh->find_node(name) : -1; }

// Smoke while the work animation runs and is not about to stop.
void ApplySmoke(Entity* e, uint8_t* cache, int a, int b) {
  // The effects are switched only when the state differs from the cached one. Rebinding the nodes
  // must therefore reset the cache, or new nodes would keep the wrong state.
  const uint8_t on = (e->props.flags & kEntityFlagAnimates) && !(e->props.flags & kEntityFlagStopAnimAtCycleEnd);
  if (on == *cache) return;
  e->SetNodeEffect(a, on != 0, -1.0f);
  e->SetNodeEffect(b, on != 0, -1.0f);
  *cache = on;
}

}  // namespace

// ---- Iron ore mine ----

void BIronOreMine::DoWork(float now) { MiningStep(this, &remaining_deposit, IronKind(), now); }

int BIronOreMine::Update(float now) {
  // A mine that is not working gets no new figure from its work step, so the deposit is read from
  // the map on each update.
  if (state != Working || !props.work_state || !props.tube_connected)
    remaining_deposit = TruncToInt(ReadDeposit(CellOf(this), true));
  ShowDeposit(this, remaining_deposit);
  return BuildingBase::Update(now);
}

void BIronOreMine::UpdateInfoPanel() {
  MineInfoPanel(this);
  BuildingBase::UpdateInfoPanel();
}

// When the base class has no tooltip to give, nothing is appended and the refusal is passed on.
bool BIronOreMine::GetTooltipText(std::string* text) {
  if (!BuildingBase::GetTooltipText(text)) return false;
  AppendDeposits(this, 16, text);
  return true;
}

// ---- Aldinium mine ----

void BAldiniumMine::DoWork(float now) { MiningStep(this, &remaining_deposit, AldiniumKind(), now); }

int BAldiniumMine::Update(float now) {
  if (state == Working) {
    // Set every frame, not only on a change.
    const bool on = (props.flags & kEntityFlagAnimates) && !(props.flags & kEntityFlagStopAnimAtCycleEnd);
    SetNodeEffect(smoke01_node, on, -1.0f);
    SetNodeEffect(smoke02_node, on, -1.0f);
    effect_on = on;
  }
  if (!(state == Working && props.work_state && props.tube_connected))
    remaining_deposit = TruncToInt(ReadDeposit(CellOf(this), false));
  ShowDeposit(this, remaining_deposit);
  return BuildingBase::Update(now);
}

void BAldiniumMine::UpdateInfoPanel() {
  MineInfoPanel(this);
  BuildingBase::UpdateInfoPanel();
}

bool BAldiniumMine::GetTooltipText(std::string* text) {
  if (!BuildingBase::GetTooltipText(text)) return false;
  AppendDeposits(this, 21, text);
  return true;
}

int BAldiniumMine::InitModel() {
  const int result = BuildingBase::InitModel();
  // Runs after the base class has set up the model, because the nodes are looked up in the mesh.
  BindMeshNodes();
  return result;
}

void BAldiniumMine::BindMeshNodes() {
  smoke01_node = FindNode(this, "Smoke01");
  smoke02_node = FindNode(this, "Smoke02");
  effect_on = 0;
  BuildingBase::BindMeshNodes();
}

// ---- Pumping station ----

void BPumpingStation::DoWork(float now) {
  EntityProps& p = props;
  if (!p.energy_connected) lack[kLackEnergy] = 2;
  // The first call only sets the stamp. After that the pump needs tubes, energy, its work switch
  // and state Working together.
  if (last_work_time > 0.0f && p.tube_connected && p.work_state && p.energy_connected && state == Working) {
    p.flags |= kEntityFlagAnimates;
    const float r = GetWorkRate();
    if (r > 0.0f) {
      // The work rate divides the output, so a rate of 2 halves it; the test above keeps a rate of
      // 0 out of the division. Upgrade level and network factor then scale the result.
      const float out = (now - last_work_time) / r * PumpingStation_WaterPerSecond * UpgradeOutputFactor(p.upgrade) *
                        NetworkOutputFactor();
      p.produced[RES_WATER] = out;
      RecordProduction(this, RES_WATER, out);
    } else {
      p.flags &= ~kEntityFlagAnimates;
    }
    // The water still goes out to the tubes; only the energy is given back.
    if (IsStoreFull(this, RES_WATER)) ReturnDeliveries(this, true, false);
  } else {
    p.flags &= ~kEntityFlagAnimates;
  }
  // Set on idle steps too, so the pump does not deliver water for the time it stood still.
  last_work_time = now;
  AutoSwitch(PRODUCES_WATER);
}

int BPumpingStation::Update(float now) {
  // Outside state Working the smoke is left as it was last set.
  if (state == Working) ApplySmoke(this, &effect_on, smoke1_node, smoke02_node);
  return BuildingBase::Update(now);
}

int BPumpingStation::InitModel() {
  const int result = BuildingBase::InitModel();
  BindMeshNodes();
  return result;
}

void BPumpingStation::BindMeshNodes() {
  smoke1_node = FindNode(this, "Smoke1");
  smoke02_node = FindNode(this, "Smoke02");
  // Marks the smoke as off for the new nodes, so the next update in state Working turns it on if
  // the pump is running.
  effect_on = 0;
  BuildingBase::BindMeshNodes();
}
