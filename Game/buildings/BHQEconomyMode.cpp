/*
 * Runs the economy headquarters: timed income, a pool of drones, an animated gate and a three-page
 * build menu. Buildings queue requests through AskForCreator, and each Update of a standing
 * headquarters pairs the free drones with those requests, moving their ids from free_creators to
 * working_creators until ReturnCreator moves them back. Drones and buildings are kept as entity
 * ids and looked up again at each use, so an entity that has gone shows up as a null lookup. A
 * click in the menu stores a template in the shared PlacementState and sets pending_command; the
 * later target action then judges the site and creates the building, passing on the creator count
 * chosen in to_go_out.
 */
#include "buildings/BHQEconomyMode.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "ai/EAIController.h"
#include "buildings/ItemsNet.h"
#include "buildings/ProducerFrame.h"
#include "core/EngineServices.h"
#include "core/PlayerTable.h"
#include "core/RunFrame.h"
#include "gui/GuiServices.h"
#include "net/GameServer.h"
#include "objects/ObjectTextBlock.h"
#include "render/ConstAnim.h"
#include "scenario/CommandFilter.h"
#include "scenario/MissionServices.h"
#include "scenario/UnitTemplate.h"
#include "screens/PlacementState.h"
#include "services/CLogManager.h"
#include "services/DefBlock.h"
#include "services/DefToken.h"
#include "services/GameConstants.h"
#include "services/TextDatabase.h"
#include "sound/SoundManager.h"
#include "terrain/Grid.h"
#include "core/PlacementMap.h"
#include "units/UnitCreator.h"
#include "units/UnitProjection.h"

namespace {

// The keywords of the headquarters' lines in the saved-object grammar.
constexpr int kEhqData = 32, kCrqData = 33, kFreeCreatorId = 34, kWorkingCreatorId = 35;
constexpr int kCreatorCommand = 0x200001F;
constexpr int kContubesCommand = 0x2000075;
constexpr int kTypeCreator = 10;
// How long the gate stays fully open before AnimateGate starts to close it; the opening and
// closing movements come on top of this.
constexpr float kGateOpenSeconds = 6.0f;
// Turns gate_position, which runs from 0 to 1, into a frame of the opening animation: 0.5 gives
// frame 12 and 1 gives frame 24.
constexpr float kGateFrames = 24.0f;

// Cells are type, row, column. BuildActionPanel walks a page until it meets a type of -1, so the
// closing entry must stay last.
constexpr BHQEconomyMode::BuildMenuCell kPage1[] = {{61, 0, 0}, {48, 0, 1}, {49, 0, 2}, {55, 1, 0}, {56, 1, 1},
                                                   {57, 2, 0}, {66, 2, 1}, {-1, -1, -1}};
constexpr BHQEconomyMode::BuildMenuCell kPage2[] = {{50, 0, 0}, {51, 0, 1}, {54, 0, 2}, {53, 1, 0}, {52, 1, 1},
                                                   {58, 2, 0}, {59, 2, 1}, {60, 2, 2}, {-1, -1, -1}};
constexpr BHQEconomyMode::BuildMenuCell kPage3[] = {{65, 0, 0}, {64, 0, 1}, {63, 1, 0}, {-1, -1, -1}};

// Null when the id names no entity or one of another class, so callers must test the result before
// using it.
UnitCreator* FindCreator(int id) {
  return dynamic_cast<UnitCreator*>(theGameServer().FindEntityById(static_cast<uint32_t>(id)));
}

// Stricter than FindCreator, since the type id must match as well as the class. Saving and pruning
// use it to decide which ids are worth keeping.
bool IsLivingCreator(int id) {
  const Entity* e = theGameServer().FindEntityById(static_cast<uint32_t>(id));
  return e && e->TypeId() == kTypeCreator && dynamic_cast<const UnitCreator*>(e);
}

const char* TemplateName(const Entity* e) { return e->tmpl ? e->tmpl->name.c_str() : ""; }

const char* Text(const char* key) { return theTextDatabase().GetText(key); }

// Null when the owner has no player record or no economy. The menu then offers its buildings
// without a check, and placing uses upgrade level 0.
ItemsNet* OwnersNet(int owner) {
  PlayerRecord* rec = thePlayerTable().get(owner);
  return rec && rec->economy ? rec->economy->GetItemsNet() : nullptr;
}

// Building templates (list 0) by type id or by item id; null when none.
const UnitTemplate* BuildingTemplateOfType(int typeId) {
  // A linear walk in which the first template with the type wins; a type without a template simply
  // leaves its menu cell empty.
  for (const UnitTemplate* t = theTemplateLists().heads[TEMPLATE_BUILDING]; t; t = t->next)
    if (t->type_id == typeId) return t;
  return nullptr;
}
UnitTemplate* BuildingTemplateOfItem(int itemId) {
  for (UnitTemplate* t = theTemplateLists().heads[TEMPLATE_BUILDING]; t; t = t->next)
    if (static_cast<int>(t->item_id) == itemId) return t;
  return nullptr;
}

// The squared distance of the pair as the distribution compares it: whole units, and as far as
// can be when the building is gone.
uint32_t PairDistance(const UnitCreator* c, const Entity* b) {
  constexpr double kFar = 1e20;
  double d = kFar * kFar * 2.0;
  if (b) {
    // Entities keep their ground position in x and y, while the drone's animated position is a
    // Vec3 with height in y, so props.y is compared with anim_position.z.
    const double dx = double(b->props.x) - double(c->props.anim_position.x);
    const double dz = double(b->props.y) - double(c->props.anim_position.z);
    d = dx * dx + dz * dz;
  }
  // The cap is tested before the cast because converting a double that is out of range is
  // undefined. A squared distance of 12.25 becomes 12; a pair 70000 units apart gives 4.9e9 and is
  // capped at 4294967295.
  return d >= double(std::numeric_limits<uint32_t>::max()) ? std::numeric_limits<uint32_t>::max()
                                                            : static_cast<uint32_t>(d);
}

// The panel's clicks reach the headquarters by its id: the panel may outlive it.
BHQEconomyMode* PanelOwner(void* data) {
  // The callback data is the entity id stored in a pointer, as BuildActionPanel packs it; it must
  // not be dereferenced. A headquarters that is gone yields null and the click is dropped.
  const auto id = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(data));
  return dynamic_cast<BHQEconomyMode*>(theGameServer().FindEntityById(id));
}

int PanelPageThunk(GuiSidebar* panel, void* data) {
  if (BHQEconomyMode* hq = PanelOwner(data)) hq->OnPageSelected(panel->CurrentPage());
  return 0;
}

}  // namespace

// The index here is also the page number used by grid_scroll, tab_scrolls and last_tab, so
// reordering pages changes what those values refer to.
const BHQEconomyMode::BuildMenuPage BHQEconomyMode::kBuildMenu[kBuildPages] = {
    {0x2000064, "bldtab_group1", "hlbldtab_group1", kPage1},
    {0x2000066, "bldtab_group2", "hlbldtab_group2", kPage2},
    {0x2000068, "bldtab_group3", "hlbldtab_group3", kPage3},
};

BHQEconomyMode::BHQEconomyMode() = default;
BHQEconomyMode::~BHQEconomyMode() = default;

// ---- Income ----

void BHQEconomyMode::DoWork(float now) {
  PlayerRecord* rec = thePlayerTable().get(props.owner);
  // The first call has no earlier time to measure from, so it pays nothing and just sets the
  // stamp. Income is credited for the local player's and for computer players' headquarters.
  if (last_work_time > 0.0f && rec &&
      (props.owner == thePlayerTable().local_player || rec->control == PLAYER_COMPUTER)) {
    // Seconds since the last call, scaled by the network factor: with a factor of 1, a call at
    // 10.5 after one at 10.0 pays half of each per-second rate.
    const float t = NetworkOutputFactor() * (now - last_work_time);
    const struct {
      int resource;
      float perSecond;
    } kIncome[] = {{RES_IRON, EconomyHQ_IronPerSecond},
                   {RES_WATER, EconomyHQ_WaterPerSecond},
                   {RES_ENERGY, EconomyHQ_EnergyPerSecond},
                   {RES_STEEL, EconomyHQ_SteelPerSecond},
                   {RES_SPECIAL_STEEL, EconomyHQ_HighSteelPerSecond}};
    for (const auto& i : kIncome) {
      rec->resources[i.resource] += i.perSecond * t;
      rec->production_totals[i.resource] += i.perSecond * t;
    }
  }
  // Stamped even when nothing was paid, so an unpaid stretch is not made up for in one later step.
  last_work_time = now;
}

// ---- Creators ----

int BHQEconomyMode::AskForCreator(int buildingId, int count) {
  // A count of 0 asks for nothing and is refused before any lookup. Serials start at 0, so callers
  // must test for -1 and not for zero.
  if (count == 0) return -1;
  Entity* building = theGameServer().FindEntityById(static_cast<uint32_t>(buildingId));
  if (!building || !building->tmpl || building->tmpl->kind != TEMPLATE_BUILDING) return -1;
  if (requests.size() >= kMaxRequests) {
    LogGeneral("BHQEconomyMode: request queue full, %s (%08x) refused\n", TemplateName(building), building->props.id);
    return -1;
  }
  LogGeneral("---- AskForCreator: %s (%08x)\n", TemplateName(building), building->props.id);
  CreatorRequest r;
  r.building = buildingId;
  r.serial = next_serial++;
  // A negative count becomes 1, and anything above 255 becomes 255, which is the open-ended
  // request.
  r.count = std::clamp(count, 1, kAllCreators);
  requests.push_back(r);
  return static_cast<int>(r.serial);
}

void BHQEconomyMode::CancelCreatorRequests(int buildingId, int n) {
  // The index moves on only past requests of other buildings; after an erase the next request has
  // slid into the same place.
  for (size_t i = 0; i < requests.size() && n > 0;) {
    CreatorRequest& r = requests[i];
    if (r.building != buildingId) {
      ++i;
      continue;
    }
    // An open-ended request turns into a finite one for as many drones as are registered, whatever
    // n was, and the walk ends there.
    if (r.count == kAllCreators) {
      r.count = registered;
      return;
    }
    // With requests for 2 and 3 drones and n = 4, the first is erased and leaves n = 2, then the
    // second is lowered to 1. A request equal to n is erased, not left at 0.
    if (n < r.count) {
      r.count -= n;
      return;
    }
    n -= r.count;
    requests.erase(requests.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

int BHQEconomyMode::CountRequestedCreators(int buildingId) const {
  int n = 0;
  for (const CreatorRequest& r : requests)
    if (buildingId == -1 || r.building == buildingId) n += r.count;
  return n;
}

// Removes just the oldest request of the building; later ones by the same building stay queued.
void BHQEconomyMode::RemoveCreatorRequest(int buildingId) {
  auto it = std::find_if(requests.begin(), requests.end(),
                         [buildingId](const CreatorRequest& r) { return r.building == buildingId; });
  if (it != requests.end()) requests.erase(it);
}

void BHQEconomyMode::RegisterCreator(UnitCreator* drone) {
  if (!drone) return;
  // The limit of 254 keeps a real number of drones distinct from 255, the value that means all of
  // them.
  if (registered >= kMaxCreators) {
    theGameServer().DestroyEntity(drone->props.id);
    return;
  }
  // Must run before registered grows, or "all" would turn into a fixed number. With the starting
  // values 1 and 0, four new drones bring to_go_out to 5 and registered to 4, so the choice still
  // means all.
  if (to_go_out > static_cast<uint32_t>(registered)) ++to_go_out;  // still "all of them"
  ++registered;
  free_creators.push_back(static_cast<int>(drone->props.id));
  drone->SetSlotIndex(next_slot++);
}

void BHQEconomyMode::ReturnCreator(UnitCreator* drone) {
  if (!drone) return;
  const int id = static_cast<int>(drone->props.id);
  // The search keeps a drone that reports back twice from being listed twice and handed out to two
  // buildings.
  if (std::find(free_creators.begin(), free_creators.end(), id) == free_creators.end()) free_creators.push_back(id);
  auto it = std::find(working_creators.begin(), working_creators.end(), id);
  // The last id fills the gap, so the order of working_creators is not kept and nothing may depend
  // on it.
  if (it != working_creators.end()) {
    *it = working_creators.back();
    working_creators.pop_back();
  }
}

// Looks at working drones alone. One whose work building and flight target are both this building
// counts once.
int BHQEconomyMode::CountCreatorsFor(const Entity* building) const {
  if (!building) return 0;
  const int id = static_cast<int>(building->props.id);
  int n = 0;
  for (int c : working_creators)
    if (const UnitCreator* drone = FindCreator(c); drone && (drone->work_building == id || drone->flight_target == id))
      ++n;
  return n;
}

void BHQEconomyMode::CreateCreator() {
  // Counts the two lists, not registered. This method just creates the entity; the drone joins the
  // free list in RegisterCreator, which applies the tighter limit of 254.
  if (free_creators.size() + working_creators.size() > static_cast<size_t>(kAllCreators)) return;
  EntityCreateParams r;
  r.class_name = "Creator";
  r.owner = props.owner;
  const float h = theGrid ? theGrid->ground_height_at(float(props.x), float(props.y)) : 0.0f;
  r.x = static_cast<int>(float(props.x) + creator_offset.x);
  r.y = static_cast<int>(float(props.y) + creator_offset.z);
  // The drone starts 10 units below the node's height over the ground, so it can rise out of the
  // building.
  r.height = static_cast<int>(h + creator_offset.y - 10.0f);
  theGameServer().CreateEntity(r);
}

void BHQEconomyMode::MakeInitialCreators() {
  // A loaded game is recognised by its lists: LoadCommand fills them without setting the flag, and
  // without this test Update would add four more drones to the saved ones.
  if (!free_creators.empty() || !working_creators.empty() || initial_creators_made) return;
  for (int i = 0; i < kInitialCreators; ++i) CreateCreator();
  initial_creators_made = 1;
}

void BHQEconomyMode::PruneFreeCreators() { std::erase_if(free_creators, [](int id) { return !IsLivingCreator(id); }); }

// Only the state changes, so a gate that is closing turns round from where it stands. On an open
// gate this passes through opening again and restarts the open time.
void BHQEconomyMode::OpenGate() { gate_state = kGateOpening; }

// Measured from the ground under the exit, whereas the pad point is measured from the building's
// own height. In the result, y is the height and z is the second ground axis.
Vec3 BHQEconomyMode::GetCreatorExitPoint() const {
  const float x = float(props.x) + creator_offset.x, y = float(props.y) + creator_offset.z;
  return {x, (theGrid ? theGrid->ground_height_at(x, y) : 0.0f) + UnitCreator::kCruiseHeight, y};
}

Vec3 BHQEconomyMode::GetCreatorPadPoint() const {
  return {float(props.x) + creator_offset.x, float(props.height) + creator_offset.y, float(props.y) + creator_offset.z};
}

Vec3 BHQEconomyMode::GetCreatorSpawnPoint() const {
  Vec3 p = GetCreatorPadPoint();
  p.y -= 10.0f;
  return p;
}

int BHQEconomyMode::CreatorsToSend() const {
  return to_go_out > static_cast<uint32_t>(registered) ? kAllCreators : static_cast<int>(to_go_out);
}

// Rebuilds the free list from nothing. Each pass of the loop takes out either one waiting drone or
// one request, which is why it ends.
void BHQEconomyMode::HandOutFreeCreators(float now) {
  std::vector<UnitCreator*> waiting;
  for (int id : free_creators)
    if (UnitCreator* drone = FindCreator(id)) waiting.push_back(drone);  // the dead drop out here
  free_creators.clear();
  GameServer& server = theGameServer();
  while (!waiting.empty()) {
    // The nearest pair of drone and requesting building; the later pair wins a tie.
    size_t bestDrone = 0, bestRequest = requests.size();
    uint32_t best = 0;
    for (size_t c = 0; c < waiting.size(); ++c)
      for (size_t r = 0; r < requests.size(); ++r) {
        const uint32_t d = PairDistance(waiting[c], server.FindEntityById(static_cast<uint32_t>(requests[r].building)));
        // bestRequest equal to the queue's size means nothing is chosen yet, so the first pair is
        // taken whatever its distance, even the capped one.
        if (bestRequest == requests.size() || d <= best) {
          best = d;
          bestDrone = c;
          bestRequest = r;
        }
      }
    // No request is left, so the drone stays free and is sent to the headquarters; with an empty
    // queue this order is repeated on each update.
    if (bestRequest == requests.size()) {
      UnitCreator* drone = waiting.front();
      waiting.front() = waiting.back();
      waiting.pop_back();
      free_creators.push_back(static_cast<int>(drone->props.id));
      drone->FlyTo(static_cast<int>(props.id));
      continue;
    }
    CreatorRequest& r = requests[bestRequest];
    auto* building = dynamic_cast<BuildingBase*>(server.FindEntityById(static_cast<uint32_t>(r.building)));
    // A request is served while its building stands and has not reached Working. Otherwise it is
    // dropped and the drone stays in waiting for the next pass.
    if (building && building->state != Working) {
      UnitCreator* drone = waiting[bestDrone];
      // The pointer is copied first because this line overwrites its slot with the last waiting
      // drone.
      waiting[bestDrone] = waiting.back();
      waiting.pop_back();
      working_creators.push_back(static_cast<int>(drone->props.id));
      ++r.sent;
      // An open-ended request keeps its 255 and goes on competing for drones until its building is
      // finished, gone or cancels.
      if (r.count != kAllCreators) --r.count;
      // Staggers departures: three drones based here and sent at time 100, with next_release also
      // 100, get delays of 0, 6 and 12 seconds. A drone whose Home is elsewhere does not use up a
      // slot.
      drone->departure_delay = next_release - now;
      if (drone->Home() == this) next_release += kReleaseSpacing;
      drone->FlyTo(r.building);
    } else {
      r.count = 0;
    }
    // Comes last because the erase ends the life of the reference r.
    if (r.count == 0) requests.erase(requests.begin() + static_cast<std::ptrdiff_t>(bestRequest));
  }
}

// ---- The frame ----

void BHQEconomyMode::SetBeams(bool on) {
  for (int node : {beam_node, antibeam_node, target_node01}) SetNodeEffect(node, on, 0.0f);
}

// Moves the gate through opening, open, closing and closed. The resting states return early, so
// the model is set only while the gate moves.
void BHQEconomyMode::AnimateGate(float dt, float now) {
  switch (gate_state) {
    case kGateOpening:
      // Opening takes about a third of a second, closing at rate 5 about a fifth. Overshoot is cut
      // to the end value so that the frame stays between 0 and 24.
      gate_position += 3.0f * dt;
      if (gate_position > 1.0f) {
        gate_position = 1.0f;
        gate_state = kGateOpen;
        gate_open_time = now;
      }
      break;
    case kGateClosing:
      gate_position -= 5.0f * dt;
      if (gate_position < 0.0f) {
        gate_position = 0.0f;
        gate_state = kGateClosed;
        // A closed gate goes back to the template's first model; returning here keeps the opening
        // animation from being set over it.
        if (tmpl) SetModelAt(tmpl->FirstModel(), 0);
        return;
      }
      break;
    case kGateOpen:
      if (now - gate_open_time > kGateOpenSeconds) gate_state = kGateClosing;
      return;
    default:
      return;
  }
  SetModelAt(open_anim, static_cast<uint32_t>(static_cast<int>(gate_position * kGateFrames)));
}

int BHQEconomyMode::Update(float now) {
  // A negative last time means there is no earlier frame, as at the start or after RebaseTimers,
  // and gives a step of 0. A clock that runs backwards also gives 0, so the gate cannot jump.
  const float dt = last_frame_time_ < 0.0f ? 0.0f : std::max(now - last_frame_time_, 0.0f);
  last_frame_time_ = now;
  // While it is being destroyed the headquarters makes and hands out no drones, and its gate
  // stands still.
  if (props.BeingDestroyed()) {
    SetBeams(false);
    return BuildingBase::Update(now);
  }
  MakeInitialCreators();
  const PlayerRecord* rec = thePlayerTable().get(props.owner);
  // The beams go out when the local player has less than one unit of energy; for other owners they
  // stay on whatever their stock.
  const bool beams =
      !(props.owner == thePlayerTable().local_player && rec && rec->resources[RES_ENERGY] < 1.0f);
  // Effects are touched only on a change. BindMeshNodes resets beam_state to 0, so beams that
  // should be on are switched on again for newly bound nodes.
  if (beams != (beam_state != 0)) {
    beam_state = beams ? 1 : 0;
    SetBeams(beams);
  }
  // Must come before the hand-out: a release time in the past would give drones a negative delay.
  if (next_release < now) next_release = now;
  HandOutFreeCreators(now);
  // Keeps the drone counts of the page in view current, since drones come and go without a click.
  if (GuiSidebar* panel = theHud().objectPanel; panel && panel->owner == this && panel->CurrentPage() >= 0)
    if (SidebarPage* page = panel->GetPage(panel->CurrentPage())) FillCreatorEntries(page);
  AnimateGate(dt, now);
  return BuildingBase::Update(now);
}

void BHQEconomyMode::RebaseTimers(float now) {
  // The stored times are shifted by the clock's jump, so the remaining waits stay the same. A
  // negative prev_time gives no jump to measure.
  if (prev_time >= 0.0f) {
    const float d = now - prev_time;
    next_release += d;
    gate_open_time += d;
  }
  // A release more than 4 seconds ahead is pulled back to now, which also catches a time left over
  // from a different clock.
  if (next_release - now > 4.0f) next_release = now;
  last_frame_time_ = -1.0f;
  BuildingBase::RebaseTimers(now);
}

void BHQEconomyMode::StartDestruction(float duration) {
  // Drones in both lists are destroyed with the headquarters. If it is already being destroyed
  // they are not told again.
  if (!props.BeingDestroyed())
    for (const std::vector<int>* list : {&free_creators, &working_creators})
      for (int id : *list)
        if (UnitCreator* drone = FindCreator(id)) drone->StartDestruction(-1.0f);
  BuildingBase::StartDestruction(duration);
}

// ---- Models ----

int BHQEconomyMode::InitModel() {
  const int result = BuildingBase::InitModel();
  if (tmpl) {
    const std::string dir = tmpl->def_dir + "\\open";
    open_anim = theEngineServices().GetAnimation(dir.c_str(), "hqeconomy.ani");
  }
  // Bound after the opening animation is loaded, because the creator node is looked up in that
  // animation first.
  BindMeshNodes();
  return result;
}

void BHQEconomyMode::BindMeshNodes() {
  beam_state = 0;
  creator_offset = {0, 0, 0};
  // Without an opening animation the building's own mesh is searched. If neither has the node, the
  // offset stays zero and the pad lies at the building's position.
  const ConstAnim* gate = open_anim ? open_anim : props.mesh;
  if (gate) {
    const int node = gate->find_node("Creatorpos");
    if (node >= 0) gate->node_position(&creator_offset, &props.orientation, node, 0, props.pose);
  }
  beam_node = antibeam_node = target_node01 = -1;
  if (const ConstAnim* model = props.mesh) {
    beam_node = model->find_node("beam");
    antibeam_node = model->find_node("antibeam");
    target_node01 = model->find_node("target01");
  }
  BuildingBase::BindMeshNodes();
}

// ---- Save and load ----

void BHQEconomyMode::Save(std::string* text) {
  if (!text) return;
  BuildingBase::Save(text);
  // The order of these five values is fixed by the indices LoadCommand reads. The number of
  // registered drones is not written here; loading counts it anew from the id lines.
  AppendSavedLine(text, kEhqData, " 0x%08x %f 0x%08x %f %f", to_go_out, SavedFloat(next_release),
                  static_cast<unsigned>(gate_state), SavedFloat(gate_position), SavedFloat(gate_open_time));
  // Only living creators: the loader would drop the others, and a save of the load must match.
  for (int id : free_creators)
    if (IsLivingCreator(id)) AppendSavedLine(text, kFreeCreatorId, " 0x%08x", static_cast<unsigned>(id));
  for (int id : working_creators)
    if (IsLivingCreator(id)) AppendSavedLine(text, kWorkingCreatorId, " 0x%08x", static_cast<unsigned>(id));
  for (const CreatorRequest& r : requests)
    AppendSavedLine(text, kCrqData, " 0x%08x 0x%08x 0x%08x 0x%08x 0x%08x", static_cast<unsigned>(r.building),
                    r.reserved, r.serial, static_cast<unsigned>(r.count), static_cast<unsigned>(r.sent));
}

void BHQEconomyMode::LoadCommand(const DefCommand* c) {
  if (!c) return;
  const DefToken* v[5] = {};
  // Fetches the first n parameters into v and fails on a missing or non-numeric one. It runs
  // before any member is changed, so a bad line is ignored whole.
  auto numbers = [&](int n) {
    for (int i = 0; i < n; ++i)
      if (!(v[i] = c->Param(i)) || !v[i]->IsNumber()) return false;
    return true;
  };
  auto finite = [&](int i) { return std::isfinite(v[i]->Float()); };
  switch (c->KeywordIndex()) {
    case kEhqData:
      if (!numbers(5) || !finite(1) || !finite(3) || !finite(4)) return;
      // Compared as unsigned, so a negative number in the text, such as 0xffffffff, is refused as
      // well.
      if (v[2]->Int() > static_cast<uint32_t>(kGateClosed)) {
        LogGeneral("BHQEconomyMode %08x: gate state 0x%08x unknown, ehq_data ignored\n", props.id, v[2]->Int());
        return;
      }
      to_go_out = v[0]->Int();
      next_release = v[1]->Float();
      gate_state = static_cast<int>(v[2]->Int());
      gate_position = std::clamp(v[3]->Float(), 0.0f, 1.0f);
      gate_open_time = v[4]->Float();
      return;
    case kCrqData: {
      if (!numbers(5)) return;
      if (requests.size() >= kMaxRequests) {
        LogGeneral("BHQEconomyMode %08x: more than %zu creator requests, crq_data ignored\n", props.id, kMaxRequests);
        return;
      }
      CreatorRequest r;
      r.building = static_cast<int>(v[0]->Int());
      r.reserved = v[1]->Int();
      r.serial = v[2]->Int();
      // The minimum is taken as unsigned, so an oversized or negative count becomes 255, an
      // open-ended request. A count of 0 is dropped below.
      r.count = static_cast<int>(std::min<uint32_t>(v[3]->Int(), kAllCreators));
      r.sent = static_cast<int>(v[4]->Int());
      if (r.count > 0) requests.push_back(r);
      return;
    }
    case kFreeCreatorId:
    case kWorkingCreatorId:
      if (!numbers(1)) return;
      if (registered >= kMaxCreators) {
        LogGeneral("BHQEconomyMode %08x: more than %d creators, %s ignored\n", props.id, kMaxCreators,
                   c->KeywordIndex() == kFreeCreatorId ? "free_creator_id" : "working_creator_id");
        return;
      }
      // The id is taken unchecked; HandOutFreeCreators and PruneFreeCreators later drop free ids
      // that name no creator.
      ++registered;
      (c->KeywordIndex() == kFreeCreatorId ? free_creators : working_creators)
          .push_back(static_cast<int>(v[0]->Int()));
      return;
    default:
      BuildingBase::LoadCommand(c);
  }
}

// ---- The panel ----

void BHQEconomyMode::SetTabScroll(int tab, int position) {
  if (tab >= 0 && tab < kBuildPages) grid_scroll[tab] = position;
}

int BHQEconomyMode::BuildPlaceKindOfType(int typeId) {
  switch (typeId) {
    case 48:
      return PLACE_IRON_MINE;
    case 49:
      return PLACE_ALDINIUM_MINE;
    case 61:
      return PLACE_SHORE;
    case 53:
    case 60:
    case 65:
      return PLACE_IN_WATER;
    default:
      return PLACE_ORDINARY;
  }
}

void BHQEconomyMode::FillCreatorEntries(SidebarPage* page) const {
  const int total = registered;
  const int free = static_cast<int>(free_creators.size()), working = static_cast<int>(working_creators.size());
  // A choice above the number of registered drones means all and is shown as an asterisk.
  const bool all = to_go_out > static_cast<uint32_t>(total);
  // With 2 free drones and a choice of 1 the row shows 1; with a choice of 3 it would be -1 and is
  // shown as a minus mark.
  const int left = free - static_cast<int>(to_go_out);
  const struct {
    const char* key;
    int value;
    char mark;
  } entries[3] = {{"msg_buildcreators", all ? -1 : static_cast<int>(to_go_out), all ? '*' : '\0'},
                  {"msg_freecreators", left < 0 ? -1 : left, left < 0 ? '-' : '\0'},
                  {"msg_numcreators", free + working, '\0'}};
  if (page->GetListSize(0) != 3) page->SetListSize(0, 3);
  for (int i = 0; i < 3; ++i) {
    page->SetListEntry(0, i, kCreatorCommand, Text(entries[i].key), nullptr);
    page->SetListValue(0, i, entries[i].value);
    page->SetListFlag(0, i, static_cast<uint8_t>(entries[i].mark));
  }
}

void BHQEconomyMode::BuildActionPanel() {
  GuiSidebar* panel = OpenPanel();
  // Opening the panel raises a choice of 0 to 1, since PlaceBuilding refuses to build with 0.
  if (to_go_out == 0) to_go_out = 1;

  const ItemsNet* net = OwnersNet(props.owner);
  for (int p = 0; p < kBuildPages; ++p) {
    const BuildMenuPage& menu = kBuildMenu[p];
    auto* page = new SidebarPage;
    FillCreatorEntries(page);
    FillCargoList(page);
    for (const BuildMenuCell* cell = menu.cells; cell->type != -1; ++cell) {
      const UnitTemplate* t = BuildingTemplateOfType(cell->type);
      // Without a tree nothing is forbidden.
      if (!t || (net && !net->IsAvailable(t, ItemsNet::kBuilding))) continue;
      std::string text, help;
      GetTemplateTooltip(t, &text, &help, -1);
      // The panel takes the column first, while the menu cells hold the row first.
      page->SetCommand(cell->column, cell->row, static_cast<int>(t->item_id), text.c_str(), help.c_str());
    }
    page->SetScroll(grid_scroll[p], 2);
    const int index = panel->AddPage(page);
    panel->SetTabIcon(index, menu.icon);
    panel->SetTabTooltip(index, Text(menu.tooltip));
    panel->SetTabHelpText(index, Text(menu.help));
  }
  // Of the extra buttons only the tube connection.
  panel->SetExtraButtonIcon(1, kContubesCommand);
  panel->SetExtraButtonTooltip(1, GetCommandText(kContubesCommand));
  panel->SetExtraButtonHelpText(1, GetCommandHelpText(kContubesCommand));
  RestorePageScrolls(panel);
  // A remembered tab the panel does not accept gives a negative result, and the first page is
  // opened instead.
  if (panel->SelectPage(props.last_tab) < 0) panel->SelectPage(0);
  void* data = reinterpret_cast<void*>(static_cast<uintptr_t>(props.id));
  panel->SetCommandCallback(BuildingBase::PanelListCallback, data);
  panel->SetPageCallback(PanelPageThunk, data);
  panel->SetExtraButtonCallback(BuildingBase::ButtonCallback, data);
}

void BHQEconomyMode::OnPageSelected(int index) {
  GuiSidebar* panel = theHud().objectPanel;
  if (index < 0 || index >= kBuildPages) return;
  props.last_tab = static_cast<uint8_t>(index);
  EventManager::OnButtonPressed(kBuildMenu[index].icon);
  if (SidebarPage* page = panel && panel->owner == this ? panel->GetPage(index) : nullptr) {
    FillCreatorEntries(page);
    // The scroll positions are copied from the page so that the panel can be rebuilt later with
    // the same view.
    SetTabScroll(index, page->GetScroll(2));
    tab_scrolls[index][0] = page->GetScroll(0);
    tab_scrolls[index][1] = page->GetScroll(1);
  }
  theSoundManager().PlayEffect("m_click_table.wav", 0, nullptr, nullptr);
}

void BHQEconomyMode::OnBuildingTabClick(int id, int kind, int index) {
  switch (kind) {
    case 0: {
      UnitTemplate* t = BuildingTemplateOfItem(id);
      if (!t) return;
      // This mode makes ExecuteTargetAction place the building chosen here rather than pass the
      // target to the base class.
      pending_command = kModePlaceBuilding;
      PlacementState& ps = thePlacementState();
      ps.tmpl = t;
      const UnitProjection* footprint = t->projection.get();
      ps.width = static_cast<uint16_t>(footprint ? footprint->width : 0);
      ps.depth = static_cast<uint16_t>(footprint ? footprint->depth : 0);
      ps.kind = BuildPlaceKindOfType(t->type_id);
      return;
    }
    case 1: {
      const uint32_t total = static_cast<uint32_t>(registered);
      const char* change = nullptr;
      if (index == 0) {
        // One step above the total already means all, so counting stops there: with 4 drones the
        // choice goes from 4 to 5 and no further.
        if (to_go_out > total) return;
        ++to_go_out;
        change = "Incrementing";
      } else if (index == 1) {
        if (to_go_out == 0) {
          LogGeneral("BHQEconomyMode: decrementing not succesfull (play sound - start)\n");
          theSoundManager().PlayEffect("btn_not_success.wav", 0, nullptr, nullptr);
          LogGeneral("BHQEconomyMode: decrementing not succesfull (play sound - end)\n");
          return;
        }
        // With 4 drones, all (5) falls to 4, 3 falls to 2, and 1 stays at 1 and returns without a
        // log line.
        const uint32_t lowered = std::max<uint32_t>(to_go_out > total ? total : to_go_out - 1, 1);
        if (lowered == to_go_out) return;
        to_go_out = lowered;
        change = "Decrementing";
      } else {
        return;
      }
      LogGeneral("BHQEconomyMode: %s creators count (to_go_out=%d, working=%d, free=%d\n", change,
                 static_cast<int>(to_go_out), static_cast<int>(working_creators.size()),
                 static_cast<int>(free_creators.size()));
      if (GuiSidebar* panel = theHud().objectPanel; panel && panel->owner == this)
        panel->SelectPage(panel->CurrentPage());
      return;
    }
    case 2: {
      const int unit = props.GetInsideId(index);
      if (unit != -1 && props.IsInside(unit)) theGameServer().SendEntityOut(this, static_cast<uint32_t>(unit));
      theHud().refreshRequest = true;
      return;
    }
    default:
      return;
  }
}

// ---- Placing a building ----

void BHQEconomyMode::ExecuteTargetAction(Entity* target) {
  if (pending_command != kModePlaceBuilding) {
    BuildingBase::ExecuteTargetAction(target);
    return;
  }
  PlaceBuilding();
}

void BHQEconomyMode::PlaceBuilding() {
  if (to_go_out == 0) {
    theMessageLines().AddLine(Text("msg_no_creator"), -1.0f, -1.0f, -1, true, false);
    return;
  }
  PlacementState& ps = thePlacementState();
  if (!ps.on_terrain || !ps.tmpl || !theGrid) return;
  // The same judgement as the placement preview draws.
  PlacementJudgement j;
  if (!JudgePlacement(ps, props.owner, &j)) return;
  const uint32_t reasons = j.reasons;
  // A single zero in the judged map refuses the whole site. The method returns with the mode still
  // set, so the player can try another spot.
  if (std::find(j.map.begin(), j.map.end(), 0) != j.map.end()) {
    static const struct {
      uint32_t bit;
      const char* key;
      const char* voice;
    } kReasons[] = {{0x01, "war_nowatnear", "c002.wav"},   {0x02, "war_nogroundnear", "c003.wav"},
                    {0x04, "war_nowater", "c004.wav"},     {0x08, "war_noaldinium", "c005.wav"},
                    {0x10, "war_noiron", "c006.wav"},      {0x20, "war_buildnear", "c007.wav"},
                    {0x40, "war_obstacle", "c008.wav"},    {0x80, "war_notgoodland", "c009.wav"}};
    // Land of another player's isle is skipped without a reason of its own: it has no voice.
    if (j.othersIsle) theMessageLines().AddLine(Text("war_othersisle"), -1.0f, -1.0f, -1, true, false);
    // Each matching reason gets a message line, but only the first is spoken: reasons 0x48 print
    // the aldinium and obstacle lines and play c005.wav.
    bool spoken = false;
    for (const auto& r : kReasons) {
      if (!(reasons & r.bit)) continue;
      theMessageLines().AddLine(Text(r.key), -1.0f, -1.0f, -1, true, false);
      if (!spoken) theSoundManager().PlayEffect(r.voice, 0, "data\\sounds\\voice", nullptr);
      spoken = true;
    }
    return;
  }
  EntityCreateParams r;
  r.class_name = ps.tmpl->name;
  r.owner = props.owner;
  r.x = j.centreX;
  r.y = j.centreZ;
  r.direction = ps.rotation;
  r.construction_state = 0;
  // With at most 254 drones registered the count is at most 255, so it fits the byte.
  r.creator_argument = static_cast<uint8_t>(CreatorsToSend());
  const ItemsNet* net = OwnersNet(props.owner);
  r.extra_value = net ? net->GetUpgradeLevel(ps.tmpl) : 0;
  ps.kind = 0;
  // Cleared once the site is accepted, so the next target action does not place a second building.
  pending_command = 0;
  theGameServer().CreateEntity(r);
  theSoundManager().PlayEffect("build_01_drop.wav", 0, nullptr, nullptr);
}
