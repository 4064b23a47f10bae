#include "buildings/TubesNet.h"

#include <algorithm>
#include <cstdlib>

#include "ai/EAIController.h"
#include "core/PlayerTable.h"

TubeLink::~TubeLink() {}
TubePoint* TubeLink::LastPoint() const { return nullptr; }
int TubeLink::PointCount() const { return 0; }
TubeGroup::~TubeGroup() {}
bool TubeGroup::HasPointAt(int, int) const { return false; }
void TubeGroup::Prune() {}
TubeNode* TubeGroup::FindNode(int, int) const { return nullptr; }
TubeNode* TubeGroup::AddNode(int, int) { return nullptr; }
void TubeGroup::AddLink(TubeLink*) {}
void TubeGroup::UnlinkNode(TubeNode*) {}
void TubeGroup::UnlinkLink(TubeLink*) {}
void TubeGroup::ForgetNode(TubeNode*) {}
void EntityTile(const Entity*, int* x, int* y) { *x = *y = 0; }
void BuildingAreaRect(const Entity*, int* l, int* r, int* t, int* b) { *l = *r = *t = *b = 0; }
TubesNet::TubesNet(PlayerRecord* owner) : player(owner) {}
TubesNet::~TubesNet() {}
void TubesNet::ScanForBuildings() {}
void TubesNet::AddBuildingToPlan(Entity*) {}
void TubesNet::AddBuilding(Entity*) {}
void TubesNet::ConnectToBuilding(int, int, BuildingArea*) {}
void TubesNet::RemoveBuilding(Entity*) {}
void TubesNet::LookWhoIsWithHQ() {}
int32_t TubesNet::FindNearestConn(int, int, int*, int*, Entity**, TubeGroup*) { return 0; }
int32_t TubesNet::FindNearestConn(const Entity*, int*, int*, Entity**) { return 0; }
bool TubesNet::ConnectBuilding(Entity*, PlayerRecord*) { return false; }
TubeLink* TubesNet::AddBuildingExit(int, int, int, int, Entity*) { return nullptr; }
int32_t TubesNet::CanPlaceTubeAt(int, int) { return 0; }
bool TubesNet::CanPlaceTubeLine(int, int, int, int, PlayerRecord*) { return false; }
float TubesNet::GetLineFreeShare(int x0, int y0, int x1, int y1) const {
  if (!areas) return 1.0f;
  for (const BuildingArea* r = areas; r; r = r->next)
    if (r->Contains(x0, y0) && r->Contains(x1, y1)) return 0.0f;
  const int n = std::max(std::abs(x1 - x0), std::abs(y1 - y0)) + 1;
  const int sx = x1 > x0 ? 1 : x1 < x0 ? -1 : 0, sy = y1 > y0 ? 1 : y1 < y0 ? -1 : 0;
  int counted = 0;
  const BuildingArea* prevArea = nullptr;
  for (int i = 0; i < n; ++i) {
    const int x = x0 + i * sx, y = y0 + i * sy;
    const BuildingArea* hit = nullptr;
    for (const BuildingArea* r = areas; r && !hit; r = r->next)
      if (r->Contains(x, y)) hit = r;
    const bool inside = hit && hit->StrictlyInside(x, y);
    // Free: open ground, or the first border tile reached from open ground or from another area.
    if (i > 0 && !inside && (!hit || !prevArea || hit != prevArea)) ++counted;
    prevArea = hit;
  }
  return n > 1 ? static_cast<float>(counted) / static_cast<float>(n - 1) : 1.0f;
}
bool TubesNet::DrawingConnects() const { return false; }
void TubesNet::ClearChangedMarks() {}
void TubesNet::LaySegment(int, int, int, int, BuildingArea*, BuildingArea*) {}
void TubesNet::BTakePath(const TubePath*) {}
int TubesNet::SavePaths(int) { return 0; }
int TubesNet::SaveBuildingPlans() { return 0; }
void TubesNet::LoadPaths(int) {}
TubeGroup* TubesNet::FirstMainGroup() { return nullptr; }
void TubesNet::MarkDirty(TubeGroup*, TubeNode*) {}
TubeNode* TubesNet::SplitLink(TubeGroup*, TubeLink*, int, int) { return nullptr; }
BuildingArea* TubesNet::FindArea(const Entity*) const { return nullptr; }
int TubesNet::PlayerIndex() const { return 0; }
std::string TubesNet::OutputDirectory() { return "save\\work"; }
void TubesNet::RemoveNode(TubeGroup*, TubeNode*, bool*) {}
void TubesNet::FreeGroups(TubeGroup**) {}
TubesNet* PlayerTubesNet(int player) {
  PlayerRecord* rec = thePlayerTable().get(player);
  return rec && rec->economy ? rec->economy->tubes_net.get() : nullptr;
}
TubesNet* LocalTubesNet() { return PlayerTubesNet(thePlayerTable().local_player); }
