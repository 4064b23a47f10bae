#include "buildings/BHQEconomyMode.h"

#include <algorithm>

#include "net/GameServer.h"
#include "render/ConstAnim.h"
#include "scenario/UnitTemplate.h"
#include "services/CLogManager.h"
#include "terrain/Grid.h"
#include "units/UnitCreator.h"

namespace {

UnitCreator* FindCreator(int id) {
  return dynamic_cast<UnitCreator*>(theGameServer().FindEntityById(static_cast<uint32_t>(id)));
}

const char* TemplateName(const Entity* e) { return e->tmpl ? e->tmpl->name.c_str() : ""; }

}  // namespace

void BHQEconomyMode::BindMeshNodes() {
  creator_offset = {0, 0, 0};
  if (const ConstAnim* anim = props.mesh) {
    const int node = anim->find_node("Creatorpos");
    if (node >= 0) anim->node_position(&creator_offset, &props.orientation, node, 0, props.pose);
  }
  BuildingBase::BindMeshNodes();
}

int BHQEconomyMode::AskForCreator(int buildingId, int count) {
  if (count == 0) return -1;
  Entity* building = theGameServer().FindEntityById(static_cast<uint32_t>(buildingId));
  if (!building || !building->IsBuilding() || requests.size() >= kMaxRequests) return -1;
  LogGeneral("---- AskForCreator: %s (%08x)\n", TemplateName(building), building->props.id);
  CreatorRequest r;
  r.building = buildingId;
  r.serial = next_serial++;
  r.count = std::clamp(count, 1, kAllCreators);
  requests.push_back(r);
  return static_cast<int>(r.serial);
}

void BHQEconomyMode::RegisterCreator(UnitCreator* drone) {
  if (!drone) return;
  if (registered >= kMaxCreators) {
    theGameServer().DestroyEntity(drone->props.id);
    return;
  }
  ++registered;
  free_creators.push_back(static_cast<int>(drone->props.id));
  drone->SetSlotIndex(next_slot++);
}

void BHQEconomyMode::ReturnCreator(UnitCreator* drone) {
  if (!drone) return;
  const int id = static_cast<int>(drone->props.id);
  if (std::find(free_creators.begin(), free_creators.end(), id) == free_creators.end()) free_creators.push_back(id);
  auto it = std::find(working_creators.begin(), working_creators.end(), id);
  if (it != working_creators.end()) {
    *it = working_creators.back();
    working_creators.pop_back();
  }
}

int BHQEconomyMode::CountCreatorsFor(const Entity* building) const {
  if (!building) return 0;
  const int id = static_cast<int>(building->props.id);
  int n = 0;
  for (int c : working_creators)
    if (const UnitCreator* drone = FindCreator(c); drone && (drone->work_building == id || drone->flight_target == id))
      ++n;
  return n;
}

void BHQEconomyMode::OpenGate() { gate_state = kGateOpening; }

Vec3 BHQEconomyMode::GetCreatorExitPoint() const {
  const float x = float(props.x) + creator_offset.x, y = float(props.y) + creator_offset.z;
  return {x, (theGrid ? theGrid->ground_height_at(x, y) : 0.0f) + UnitCreator::kCruiseHeight, y};
}

Vec3 BHQEconomyMode::GetCreatorPadPoint() const {
  return {float(props.x) + creator_offset.x, float(props.height) + creator_offset.y, float(props.y) + creator_offset.z};
}

void BHQEconomyMode::HandOutFreeCreators(float now) {
  if (next_release < now) next_release = now;
  std::vector<UnitCreator*> waiting;
  for (int id : free_creators)
    if (UnitCreator* drone = FindCreator(id)) waiting.push_back(drone);  // the dead drop out here
  free_creators.clear();
  while (!waiting.empty()) {
    // The nearest pair of drone and requesting building; the later pair wins a tie.
    size_t bestDrone = 0, bestRequest = requests.size();
    double best = 0.0;
    for (size_t c = 0; c < waiting.size(); ++c)
      for (size_t r = 0; r < requests.size(); ++r) {
        const Entity* b = theGameServer().FindEntityById(static_cast<uint32_t>(requests[r].building));
        double d = 2e40;
        if (b) {
          const double dx = double(b->props.x) - double(waiting[c]->props.x);
          const double dy = double(b->props.y) - double(waiting[c]->props.y);
          d = dx * dx + dy * dy;
        }
        if (bestRequest == requests.size() || d <= best) {
          best = d;
          bestDrone = c;
          bestRequest = r;
        }
      }
    if (bestRequest == requests.size()) {
      UnitCreator* drone = waiting.front();
      waiting.front() = waiting.back();
      waiting.pop_back();
      free_creators.push_back(static_cast<int>(drone->props.id));
      drone->FlyTo(static_cast<int>(props.id));
      continue;
    }
    CreatorRequest& r = requests[bestRequest];
    auto* building = dynamic_cast<BuildingBase*>(theGameServer().FindEntityById(static_cast<uint32_t>(r.building)));
    if (building && building->state != 4) {
      UnitCreator* drone = waiting[bestDrone];
      waiting[bestDrone] = waiting.back();
      waiting.pop_back();
      working_creators.push_back(static_cast<int>(drone->props.id));
      ++r.sent;
      if (r.count != kAllCreators) --r.count;
      drone->departure_delay = next_release - now;
      if (drone->GetWorkBuilding() == static_cast<int>(props.id)) next_release += kReleaseSpacing;
      drone->FlyTo(r.building);
    } else {
      r.count = 0;
    }
    requests.erase(std::remove_if(requests.begin(), requests.end(), [](const CreatorRequest& q) { return q.count == 0; }),
                   requests.end());
  }
}

int BHQEconomyMode::Update(float now) {
  if (props.BeingDestroyed()) return BuildingBase::Update(now);
  HandOutFreeCreators(now);
  // The gate stands open for six seconds; the stand-in has no gate animation.
  if (gate_state == kGateOpening) {
    gate_state = kGateOpen;
    gate_open_time = now;
  } else if (gate_state == kGateOpen && now - gate_open_time > 6.0f) {
    gate_state = kGateClosed;
  }
  return BuildingBase::Update(now);
}

void BHQEconomyMode::StartDestruction(float duration) {
  if (!props.BeingDestroyed())
    for (const std::vector<int>* list : {&free_creators, &working_creators})
      for (int id : *list)
        if (UnitCreator* drone = FindCreator(id)) drone->StartDestruction(-1.0f);
  BuildingBase::StartDestruction(duration);
}
