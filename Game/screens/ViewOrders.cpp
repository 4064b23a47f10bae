// Orders from the game view and the tube line drawn with the mouse.
#include "screens/ViewOrders.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "ai/EAIController.h"
#include "ai/TAIUnitList.h"
#include "buildings/TubesNet.h"
#include "core/EngineServices.h"
#include "core/PlayerTable.h"
#include "core/RunFrame.h"
#include "gui/MessageLines.h"
#include "net/GameServer.h"
#include "objects/Entity.h"
#include "objects/EntityFlags.h"
#include "scenario/EndOfGame.h"
#include "scenario/GameOptions.h"
#include "scenario/MissionServices.h"
#include "scenario/UnitCreation.h"
#include "scenario/UnitTemplate.h"
#include "screens/GameView.h"
#include "services/CLogManager.h"
#include "services/GameConstants.h"
#include "services/GameRandom.h"
#include "services/TextDatabase.h"
#include "sound/SoundManager.h"
#include "terrain/Grid.h"
#include "units/AttackInterface.h"
#include "units/GroupOrder.h"
#include "units/GroupOrderQueue.h"
#include "units/UnitBase.h"

namespace {

constexpr int kTargetActionMove = 2;
constexpr int kActionMove = 0;
// Clicks this soon after a unit's last move ended are taken for a double click's tail.
constexpr float kMoveRepeatDelay = 1.0f;
constexpr float kTileWorld = 16.0f;

// The action buffer keeps a move's destination as float bits.
int FloatBits(float v) {
  // Copying the bytes keeps the exact value and avoids reading a float through an int pointer:
  // 1.0f becomes 0x3F800000, not 1.
  int bits;
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}

UnitBase* SelectedUnit() {
  Entity* head = theViewInput().SelectedEntity;
  // Looks at the head of the selection only; null when nothing is selected or the head is no unit.
  return head && head->IsUnit() ? dynamic_cast<UnitBase*>(head) : nullptr;
}

bool IsBusy(const Entity* e) { return (e->props.flags & kEntityFlagUnitIsActive) != 0; }

// A single unit that cannot take a new move yet.
bool RefusesMove(const Entity* e) {
  return IsBusy(e) || theEngineServices().GetGameTime() - e->move_end_time <= kMoveRepeatDelay;
}

void HideRange() {
  if (theGrid) theGrid->hide_range_overlay();
}

// The move range is shown and the cursor point lies inside it.
bool CursorInMoveRange() {
  return theGrid && theGrid->range_overlay_on() && (theGrid->marker_flags & kGridMarkerPreview);
}

bool DirectionMarkerShown() { return theGrid && (theGrid->rose_flags & Grid::kRoseShown); }

UnitPath* MakeUnitPath(UnitBase* unit, int x, int z, int dir) {
  return theGameView().IsCtrlHeld() ? unit->MakePathWithSighting(x, z, dir) : unit->MakePath(x, z, dir);
}

// The unit's actions become the move, and its idle step runs again.
void SetMoveAction(UnitBase* unit, int x, int z, int dir) {
  // Old actions go first, so the move does not wait behind them.
  unit->ClearActions();
  unit->AddAction(kActionMove, FloatBits(static_cast<float>(x)), FloatBits(static_cast<float>(z)), -1, dir);
  unit->idle_step_done = 0;
}

// Rounds down for negative values too, where integer division rounds towards zero: -5 with step 4
// gives q = -1, and -4 lies above -5, so the result is -8; 7 gives 4. The step must be above zero.
int FloorToStep(int v, int step) {
  const int q = v / step;
  return (q * step > v ? q - 1 : q) * step;
}

// A group order for every entity of the selection; GroupOrder drops what cannot move.
GroupOrder* SelectionOrder() {
  auto* list = new TAIUnitList(TAIUnitList::kWithValues);
  for (Entity* e = theViewInput().SelectedEntity; e; e = e->next_selected) list->AddWithValue(e, 1);
  return new GroupOrder(list, 0);
}

// The units leave their user paths and the order joins the pending queue, which the frame driver
// steps. An order that was not accepted is deleted with its unit list: nothing else holds it.
void QueueSelectionOrder(GroupOrder* order, bool accepted) {
  // Has to come before the order may be deleted, since it reads the units from it. They leave
  // their path groups even when the order is refused.
  RemoveUnitsFromPathGroups(order);
  if (accepted)
    theAutoMoveOrders().Push(order);
  else
    delete order;
  theFrameRequests().autoMove = true;
}

PlayerRecord* LocalRecord() { return thePlayerTable().get(thePlayerTable().local_player); }

void FreeSegments(TubeDrawSegment* s) {
  while (s) {
    TubeDrawSegment* next = s->next;
    delete s;
    s = next;
  }
}

void DropTubePlan(TubesNet* net) {
  FreeSegments(net->draw_segments);
  net->draw_segments = nullptr;
  net->drawing = 0;
}

// World length of the plan's segments, less what runs inside building areas.
float TubePlanLength(const TubesNet* net) {
  float sum = 0.0f;
  for (const TubeDrawSegment* s = net->draw_segments; s; s = s->next) {
    // States 0 and 1 are what UpdateTubeLine sets, for a line that can be laid and one that
    // cannot; segments in another state add nothing.
    if (s->state != 0 && s->state != 1) continue;
    // A diagonal has equal sides, so one of them times 1.4 stands for the root of two: 3 tiles
    // across and 3 down give 48 * 1.4 = 67.2.
    const float dx = static_cast<float>(s->x1 - s->x0) * kTileWorld, dz = static_cast<float>(s->y1 - s->y0) * kTileWorld;
    float length;
    if (std::fabs(dx) <= 0.0001f)
      length = std::fabs(dz);
    else if (std::fabs(dz) <= 0.0001f)
      length = std::fabs(dx);
    else
      length = std::fabs(dx) * 1.4f;
    sum += length * net->GetLineFreeShare(s->x0, s->y0, s->x1, s->y1);
  }
  return sum;
}

}  // namespace

// The tests run from the most particular meaning of a click to the most general, and the first
// that fits ends the call: no selection, not the player's turn, the direction marker, a target
// under the cursor, an action of the unit itself, a move inside the shown range, and last a group
// order to the ground point. Moving a test changes which meaning wins.
void ResolveLeftClick(bool directionChosen) {
  ViewInput& in = theViewInput();
  PickResults& pick = thePickResults();
  const bool centre = theGameOptions().cam_center == 0;
  Entity* head = in.SelectedEntity;
  if (!head) {
    SelectEntity(centre, nullptr);
    return;
  }
  // Out of turn a selected building may still act on a target, while with a unit the click goes to
  // selection.
  if (!IsAllianceOnTurn(thePlayerTable().local_player)) {
    if (head->IsBuilding())
      head->ExecuteTargetAction(pick.TargetEntity);
    else
      SelectEntity(centre, nullptr);
    return;
  }
  if (DirectionMarkerShown() && !IsBusy(head)) {
    OrderMoveToDirectionMarker();
    return;
  }
  if (pick.TargetEntity) {
    head->ExecuteTargetAction(pick.TargetEntity);
    return;
  }
  if (head->GetTargetAction(nullptr) != kTargetActionMove) {
    head->ExecuteTargetAction(nullptr);
    return;
  }
  const bool single = head->next_selected == nullptr;
  if (single && CursorInMoveRange()) {
    if (RefusesMove(head)) return;
    // The move goes to where the button was pressed, not to where the mouse had drifted by the
    // release. OrderMoveToPoint reads the point from the shared pick results, so it is written
    // there.
    pick.CursorGround = Vec3{in.pressPoint[0], pick.CursorGround.y, in.pressPoint[1]};
    pick.CursorGroundValid = true;
    OrderMoveToPoint(directionChosen);
    return;
  }
  if (!pick.CursorGroundValid) return;
  // Only a lone unit is held back; a larger selection gets its group order even while its head is
  // busy.
  if (single && RefusesMove(head)) return;
  HideRange();
  head->HideCommandMenu(nullptr);
  CreateMoveMarker(static_cast<int>(pick.CursorGround.x), static_cast<int>(pick.CursorGround.z));
  const float point[3] = {pick.CursorGround.x, pick.CursorGround.y, pick.CursorGround.z};
  OrderSelectionMove(point, in.groupSelectionFlag);
}

void OrderMoveToPoint(bool directionChosen) {
  UnitBase* unit = SelectedUnit();
  if (!unit) return;
  const ViewInput& in = theViewInput();
  const PickResults& pick = thePickResults();
  // The path is planned on the shared buffers and with the flag set for water units. Both are
  // global to planning, so the way down to BindPlayerWorkBuffers and the reset of
  // ShortRangePlanning must have no early return.
  unit->BindSharedWorkBuffers();
  ShortRangePlanning = unit->IsWaterUnit();
  int x, z, dir = 0;
  if (directionChosen) {
    x = static_cast<int>(in.pressPoint[0]);
    z = static_cast<int>(in.pressPoint[1]);
    // The mask strips the marks above bit 2: a value of 10 holds one mark and direction 2.
    dir = in.arrivalDirection & 7;
  } else {
    int step = AttackInterface::GetPlacementStep(unit->tmpl);
    // FloorToStep divides by the step, so zero must not reach it.
    if (step <= 0) step = 1;
    x = FloorToStep(static_cast<int>(pick.CursorGround.x), step);
    z = FloorToStep(static_cast<int>(pick.CursorGround.z), step);
    // Asked only whether the tile can be reached; the answer is this function's to delete. An
    // arrival direction outside 0 to 7 falls back to 0.
    if (ReachInfo* reach = unit->GetReachInfo(x, z)) {
      const int arrival = unit->GetArrivalDir(x, z);
      dir = arrival >= 0 && arrival < 8 ? arrival : 0;
      delete reach;
    }
  }
  LogGeneral("Creating path to (%d, %d) dir = %d\n", x, z, dir);
  UnitPath* path = MakeUnitPath(unit, x, z, dir);
  // Without a path the unit keeps the actions it had.
  if (path) SetMoveAction(unit, x, z, dir);
  unit->BindPlayerWorkBuffers();
  unit->HideCommandMenu(nullptr);
  if (path) theGameServer().OrderMove(unit, path, -1);
  HideRange();
  ShortRangePlanning = false;
  CreateMoveMarker(x, z);
}

void OrderMoveToDirectionMarker() {
  if (!theGrid) return;
  Grid& g = *theGrid;
  // Cleared before the rows are told apart, so both kinds of click end with the marker's shown bit
  // off.
  g.rose_flags &= ~Grid::kRoseShown;
  // Bits 8 to 12 hold the hovered row, bits 13 to 17 the chosen direction. Rows 0 to 7 are
  // directions to move in, higher ones are toggles.
  const uint32_t hovered = (g.rose_flags >> 8) & 31;
  if (hovered >= 8) {
    // A toggle row: choose its direction, or none when it is chosen already.
    const uint32_t row = (0u - hovered) & 7u, chosen = (g.rose_flags >> 13) & 31;
    g.rose_flags = (g.rose_flags & ~(31u << 13)) | (chosen == row ? 16u : row) << 13;
    return;
  }
  UnitBase* unit = SelectedUnit();
  if (!unit) return;
  const int x = static_cast<int>(g.rose_pos.x), z = static_cast<int>(g.rose_pos.z), dir = static_cast<int>(hovered);
  unit->BindSharedWorkBuffers();
  ShortRangePlanning = unit->IsWaterUnit();
  // When no path is found the actions, the command menu and the range stay as they were, and no
  // move marker appears.
  if (UnitPath* path = MakeUnitPath(unit, x, z, dir)) {
    SetMoveAction(unit, x, z, dir);
    unit->HideCommandMenu(nullptr);
    theGameServer().OrderMove(unit, path, -1);
    HideRange();
    CreateMoveMarker(x, z);
  }
  // Reached with or without a path, so the planning state is put back either way.
  ShortRangePlanning = false;
  unit->BindPlayerWorkBuffers();
}

int OrderSelectionMove(const float point[3], bool groupFlag) {
  if (!theViewInput().SelectedEntity || !point) return 0;
  GroupOrder* order = SelectionOrder();
  // One waypoint: the leading 1, then its grid x and z.
  int32_t waypoints[3] = {1, 0, 0};
  if (theGrid)
    theGrid->world_to_grid_round(point[0], point[2], &waypoints[1], &waypoints[2]);
  else
    waypoints[1] = WorldToGrid(static_cast<int>(point[0])), waypoints[2] = WorldToGrid(static_cast<int>(point[2]));
  const int result = order->SetWaypoints(waypoints, groupFlag, -1);
  // A route covering part of the way counts as accepted. The order may be gone after this call, so
  // only the saved result is used.
  QueueSelectionOrder(order, result != 0);
  return result;
}

void OrderSelectionBoard(Entity* transporter) {
  Entity* head = theViewInput().SelectedEntity;
  if (!transporter || !head) return;
  GroupOrder* order = SelectionOrder();
  // The order gets the transporter's id, not its pointer. No route result is asked for here, so
  // the order is queued in any case.
  order->SetTargetObject(GROUP_ORDER_BOARD, static_cast<int>(transporter->props.id));
  theEngineServices().PlayUnitSound(0, head);
  QueueSelectionOrder(order, true);
}

void OrderSelectionAttack(Entity* target) {
  if (!target || !theViewInput().SelectedEntity) return;
  GroupOrder* order = SelectionOrder();
  order->SetTargetObject(GROUP_ORDER_ATTACK, static_cast<int>(target->props.id));
  QueueSelectionOrder(order, true);
}

Entity* CreateMoveMarker(int x, int z) {
  Entity* marker = CreateUnit("move_target", kNeutralPlayer, kNoEntityId);
  if (!marker) return nullptr;
  const float h = theGrid ? theGrid->height_at(static_cast<float>(x), static_cast<float>(z)) : 0.0f;
  marker->SetPosition(x, z, static_cast<int>(h), true, false);
  marker->SetDirection(korv::rand() % 8, true);
  // Runs once position and direction are set.
  InitUnit(marker);
  return marker;
}

void UpdateTubeLine() {
  TubesNet* net = LocalTubesNet();
  const PickResults& pick = thePickResults();
  if (!net || !net->drawing || !net->draw_segments || !pick.CursorGroundValid) return;
  TubeDrawSegment* s = net->draw_segments;
  const int cx = pick.CursorTile[0], cy = pick.CursorTile[1];
  const int dx = cx - s->x0, dy = cy - s->y0, adx = std::abs(dx), ady = std::abs(dy);
  int ex = cx, ey = cy;
  // Tubes run straight or at 45 degrees: the nearer of the two lines wins.
  if (dx != 0 && dy != 0 && adx != ady) {
    const int sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
    if (adx < ady) {
      if (adx < ady / 2)
        ex = s->x0;
      else
        ey = s->y0 + sx * sy * dx;
    } else {
      if (ady < adx / 2)
        ey = s->y0;
      else
        ex = s->x0 + sx * sy * dy;
    }
  }
  s->x1 = ex;
  s->y1 = ey;
  s->state = net->CanPlaceTubeLine(s->x0, s->y0, ex, ey, LocalRecord()) ? 0 : 1;
  // Only the first segment follows the cursor; whatever was planned behind it no longer fits its
  // new end.
  FreeSegments(s->next);
  s->next = nullptr;
  net->drawing = 2;
}

void BuildTubeLine() {
  TubesNet* net = LocalTubesNet();
  PlayerRecord* rec = LocalRecord();
  if (!net || !rec || !thePickResults().CursorGroundValid) return;
  if (!net->drawing || !net->draw_segments || net->draw_segments->state != 0) return;
  // A client's tube request still waits for the server.
  if (theGameServer().tube_request_pending) return;
  const float length = TubePlanLength(net);
  // Both amounts are cut to whole numbers. At a rate of 2 each, ten straight free tiles are 160
  // long and cost 320 water and 32 steel.
  const int water = static_cast<int>(static_cast<float>(TubeCost_EWS_PerMeter[0]) * length);
  const int steel = static_cast<int>(static_cast<float>(TubeCost_EWS_PerMeter[2]) * length * 0.1f);
  // Both stocks are tested before either is charged, so a refused line costs nothing and the plan
  // stays.
  if (rec->resources[RES_WATER] < static_cast<float>(water) || rec->resources[RES_STEEL] < static_cast<float>(steel)) {
    theMessageLines().AddLine(theTextDatabase().GetText("war_notuberes"), -1.0f, -1.0f, -1, false, false);
    theSoundManager().PlayEffect("c024.wav", nullptr, "data\\sounds\\voice", nullptr);
    return;
  }
  // The whole plan is paid for once, ahead of the loop that lays its segments.
  rec->resources[RES_WATER] -= static_cast<float>(water);
  rec->resources[RES_STEEL] -= static_cast<float>(steel);
  const int local = thePlayerTable().local_player;
  for (TubeDrawSegment* s = net->draw_segments; s; s = s->next) {
    const int32_t ends[4] = {s->x0, s->y0, s->x1, s->y1};
    theGameServer().RebuildPlayerTubes(local, ends, static_cast<int>(sizeof ends));
    net->drawing = 1;
    // Asked before laying: once laid, the line's end is a tube point of the net itself.
    const bool joins = net->DrawingConnects();
    net->LaySegment(s->x0, s->y0, s->x1, s->y1, nullptr, nullptr);
    net->CreateRealTubes(rec, 1);
    // Runs after the real tubes exist, so that the check sees the new connection.
    if (rec->economy) rec->economy->CheckHQConnections();
    // The next line starts where this one ended, with no length until the cursor moves, so the
    // player can go on drawing.
    s->x0 = s->x1;
    s->y0 = s->y1;
    if (joins) {
      // Frees the segment the loop stands on, so the function must return before s->next is read.
      DropTubePlan(net);
      return;
    }
  }
}

void CancelTubeLine() {
  TubesNet* net = LocalTubesNet();
  if (net && net->drawing) DropTubePlan(net);
}
