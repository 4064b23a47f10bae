/*
 * Gives a unit its default behaviour: it carries out queued orders, writes its state as text lines
 * and reads them back, feeds the panel and status bar, and keeps position and grid in step.
 * ProcessActions takes the head of the action buffer, plans a move with ComputeMoveRange and
 * MakePath, and hands moves and attacks to the game server. Planning works on buffers bound
 * beforehand, either the owner's set or the shared one. The planning operations at the end are
 * neutral defaults, so a unit that does not override them gets no path.
 */
#include "units/UnitBase.h"

#include <strings.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "ai/TAIUnitList.h"
#include "core/PlayerTable.h"
#include "gui/GuiServices.h"
#include "net/GameServer.h"
#include "objects/Bullet.h"
#include "objects/ObjectTextBlock.h"
#include "render/ConstAnim.h"
#include "scenario/UnitTemplate.h"
#include "services/DefBlock.h"
#include "services/GameRandom.h"
#include "terrain/Grid.h"
#include "units/RangeMap.h"
#include "units/UnitPath.h"

namespace {

constexpr int kTypeCreator = 10;
constexpr int kActionMove = 0, kActionAttack = 1;
constexpr int kCommandMove = 0x2000040, kCommandAttack = 0x2000041, kCommandGetIn = 0x2000043;
// A move entry this close to the unit on both axes is done.
constexpr float kArrivedDistance = 9.0f;
// First slots of two adjoining runs in the panel: six attack values fill 13 to 18, and four armor
// values fill 19 to 22.
constexpr int kPanelAttackValues = 13, kPanelArmorValues = 19;

// Indexed by props.ai_order and saved by name, so the order of the strings is tied to the numbers
// and kAiOrderCount must match their count.
const char* const kAiOrderNames[] = {"No order", "Wait for contact", "Defense", "Kamikaze defense", "Spawn", "Build"};
constexpr int kAiOrderCount = 6;

// The action buffer holds ints, so a move's coordinates travel as raw float bits; memcpy reads
// them back without breaking the aliasing rules.
float BitsToFloat(int bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

// A world coordinate from a queued float; the buffer's values are not trusted to be in range.
int ToWorld(float v) {
  // Written as a negated comparison so that NaN, which fails every ordered test, also lands here;
  // converting NaN or a huge float to int is undefined.
  if (!(v > -65536.0f)) return -65536;
  if (v > 65536.0f) return 65536;
  return static_cast<int>(v);
}

bool HasPrefixNoCase(const char* name, const char* prefix) {
  return name && strncasecmp(name, prefix, std::strlen(prefix)) == 0;
}

void Appendf(std::string* text, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Appendf(std::string* text, const char* format, ...) {
  char line[256];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  // vsnprintf returns the full length the text would need, so a longer line is cut to the 255
  // characters that fit, and a negative result appends nothing.
  if (n > 0) text->append(line, static_cast<size_t>(n) < sizeof line ? static_cast<size_t>(n) : sizeof line - 1);
}

const DefToken* NumberParam(const DefCommand* command, int i) {
  const DefToken* t = command->Param(i);
  return t && t->IsNumber() ? t : nullptr;
}

}  // namespace

UnitBase::UnitBase() : targets(std::make_unique<TAIUnitList>(TAIUnitList::kWithValues)) {
  pending_command = 0;
  SetSelectable(true);
  props.flags |= kEntityFlagAttackable;
}

UnitBase::~UnitBase() {
  ForgetRangeMapOwner(this);
  // A shot not fired yet is the unit's; once fired the bullet list owns it.
  AttackRecord& a = props.the_attack;
  if (a.bullet_ptr && a.state < UAST_FIRE) delete a.bullet_ptr;
}

bool UnitBase::IsWaterUnit() const {
  return tmpl && (tmpl->unit_type == UNIT_WATER || tmpl->unit_type == UNIT_DEEP_WATER);
}

// ---- The action buffer ----

void UnitBase::ProcessActions(float now) {
  if ((props.flags & kEntityFlagUnitIsActive) || action_count == 0 || IsMoving()) return;
  const int* entry = GetAction(0);
  const int command = entry[0], value = entry[1], value2 = entry[2], target = entry[3], dir = entry[4];
  if (command == kActionMove) {
    if (move_retry_time > 0.0f && move_retry_time > now) return;
    const float tx = BitsToFloat(value), ty = BitsToFloat(value2);
    // The test is a square, not a circle: for a target at x 100, 91 to 109 counts, and y must pass
    // as well.
    if (std::fabs(static_cast<float>(props.x) - tx) <= kArrivedDistance &&
        std::fabs(static_cast<float>(props.y) - ty) <= kArrivedDistance) {
      RemoveAction(0);
      return;
    }
    // The entry stays until the unit is near its target: a move without a path is tried again a
    // little later, a limited number of times.
    if (move_retries < kMaxMoveRetries) {
      // The range must be computed first, because MakePath reads its route from that map; a null
      // path gives no order.
      ComputeMoveRange();
      if (UnitPath* path = MakePath(ToWorld(tx), ToWorld(ty), dir)) theGameServer().OrderMove(this, path, -1);
    }
    // Every timed attempt counts, with or without a path. The wait is 0.8 plus a random part up to
    // 0.99, so a remainder of 37 gives 1.17.
    ++move_retries;
    move_retry_time = now + static_cast<float>(korv::rand() % 100) * 0.01f + 0.8f;
    return;
  }
  // An attack leaves the buffer before it is tried, so it gets one chance: a vanished victim or
  // too little energy or action points drops it.
  RemoveAction(0);
  if (command != kActionAttack) return;
  Entity* victim = theGameServer().FindEntityById(static_cast<uint32_t>(target));
  if (victim && props.energy >= props.energy_per_attack && props.ap >= props.ap_per_attack)
    theGameServer().OrderAttack(this, victim, nullptr);
}

// ---- The object text block ----

void UnitBase::Save(std::string* text) {
  if (!text) return;
  Entity::Save(text);
  Appendf(text, "\t%s %d;\n", "level", props.level);
  // The fraction is kept: it decides when the next level comes.
  Appendf(text, "\t%s %f;\n", "experience", SavedFloat(props.experience));
  // Hexadecimal numbers are read back as integers.
  Appendf(text, "\t%s 0x%08x 0x%08x;\n", "current_state", static_cast<unsigned>(props.energy),
          static_cast<unsigned>(props.ap));
  Appendf(text, "\t%s %f %f %f 0x%08x;\n", "target_pos", SavedFloat(target_pos.x), SavedFloat(target_pos.height),
          SavedFloat(target_pos.y), static_cast<unsigned>(target_pos.shots));
  if (props.ai_order >= 0 && props.ai_order < kAiOrderCount)
    Appendf(text, "\t%s \"%s\";\n", "ai_order", kAiOrderNames[props.ai_order]);
}

void UnitBase::LoadCommand(const DefCommand* command) {
  if (!command) return;
  const char* name = command->Name();
  if (std::strcmp(name, "current_state") == 0) {
    const DefToken* energy = NumberParam(command, 0);
    const DefToken* ap = NumberParam(command, 1);
    // Both numbers must be present; otherwise the unit keeps the values it had.
    if (energy && ap) {
      props.energy = static_cast<int>(energy->Int());
      props.ap = static_cast<int>(ap->Int());
    }
    return;
  }
  if (std::strcmp(name, "experience") == 0) {
    // Older files wrote a whole number; it is read as a decimal all the same.
    ReadFloat(command, 0, &props.experience);
    return;
  }
  if (std::strcmp(name, "target_pos") == 0) {
    // Read into locals first so that a line with a missing number leaves target_pos untouched. The
    // file order is x, height, y, shots.
    float v[3];
    const DefToken* shots = NumberParam(command, 3);
    if (ReadFloat(command, 0, &v[0]) && ReadFloat(command, 1, &v[1]) && ReadFloat(command, 2, &v[2]) && shots) {
      target_pos.x = v[0];
      target_pos.height = v[1];
      target_pos.y = v[2];
      target_pos.shots = static_cast<int32_t>(shots->Int());
    }
    return;
  }
  Entity::LoadCommand(command);
}

// ---- Panel, status bar, commands, model ----

void UnitBase::UpdateInfoPanel() {
  auto* panel = dynamic_cast<GuiUnitSidebar*>(theHud().objectPanel);
  if (panel && panel->owner == this) {
    for (int i = 0; i < 6; ++i) panel->SetInfoValue(kPanelAttackValues + i, props.attack[i]);
    const int armor[4] = {props.armor_front, props.armor_side, props.armor_back, props.armor_top};
    // Each side's armor is a percentage applied to armor_base: 80 with a base of 150 shows 120.
    // The 64-bit product keeps large values from overflowing before the division.
    for (int i = 0; i < 4; ++i)
      panel->SetInfoValue(kPanelArmorValues + i,
                          static_cast<int>(static_cast<int64_t>(armor[i]) * props.armor_base / 100));
  }
  Entity::UpdateInfoPanel();
}

bool UnitBase::GetStatusBar(float* value, uint32_t* colour) {
  // The zero test also protects the division below.
  if (props.owner != thePlayerTable().local_player || props.ap_per_turn == 0) return false;
  if (value) *value = static_cast<float>(props.ap) / static_cast<float>(props.ap_per_turn);
  if (colour) {
    static const uint8_t kBarColour[4] = {0x40, 0x20, 0x20, 0x00};
    std::memcpy(colour, kBarColour, sizeof kBarColour);
  }
  return true;
}

void UnitBase::OnCargoTabClick(int, int, int) {}

void UnitBase::RegisterCommands() {
  ClearCommands();
  AddPrimaryCommand(kCommandMove);
  AddPrimaryCommand(kCommandAttack);
  AddSecondaryCommand(kCommandGetIn);
}

void UnitBase::BindMeshNodes() {
  // Swapping with an empty vector drops the indices of an earlier mesh and releases their memory
  // too.
  std::vector<int>().swap(move_smoke_nodes);
  std::vector<int>().swap(start_smoke_nodes);
  if (const ConstAnim* anim = props.mesh) {
    for (int i = 0; i < anim->node_count(); ++i) {
      const char* name = anim->node_name(i);
      if (HasPrefixNoCase(name, "_MoveSmoke")) move_smoke_nodes.push_back(i);
      if (HasPrefixNoCase(name, "_StartSmoke")) start_smoke_nodes.push_back(i);
    }
  }
  Entity::BindMeshNodes();
}

int UnitBase::InitModel() {
  BindMeshNodes();
  return Entity::InitModel();
}

// ---- Position ----

void UnitBase::SetPosition(int x, int y, int height, bool setDrawingPosition, bool regrid) {
  PlaceCargoAt(x, y, height);
  // The unit leaves the grid while its old position still stands, and returns at the end once
  // position and footprint cells are new.
  if (regrid) RemoveFromGrid();
  // Integer division drops the remainder toward zero: 100 becomes 99 and -100 becomes -99. The
  // cargo above got the unaligned point.
  props.x = x / 3 * 3;
  props.y = y / 3 * 3;
  props.height = height;
  // The builder drone keeps its own flight position.
  if (setDrawingPosition && TypeId() != kTypeCreator) {
    const float fx = static_cast<float>(props.x), fy = static_cast<float>(props.y);
    props.anim_position = {fx, theGrid ? theGrid->height_at(fx, fy) : static_cast<float>(height), fy};
  }
  UpdateFootprintCells();
  if (regrid && theGrid) theGrid->insert_object(this);
}

// ---- Work buffers ----

void UnitBase::BindPlayerWorkBuffers() {
  // Without a player record all four pointers become null, so no buffer of a former owner stays
  // bound.
  const PlayerRecord* rec = thePlayerTable().get(props.owner);
  footprint_mask = rec ? rec->footprint_mask() : nullptr;
  range_map = rec ? rec->range_map() : nullptr;
  range_bytes = rec ? rec->range_bytes() : nullptr;
  place_grid = rec ? rec->place_grid() : nullptr;
}

void UnitBase::BindSharedWorkBuffers() {
  const UnitWorkBuffers& shared = theSharedWorkBuffers();
  footprint_mask = shared.footprint_mask;
  range_map = shared.range_map;
  range_bytes = shared.range_bytes;
  place_grid = shared.place_grid;
}

// ---- What the movement classes replace; the base plans nothing ----

void UnitBase::ReservedUnitOperation() {}
void UnitBase::AttackFrameHook() {}
void UnitBase::MoveFrameHook() {}
void UnitBase::ComputeMoveRange() { props.turn_mask = 15; }
// With a null path ProcessActions issues no order and only uses up its retries.
UnitPath* UnitBase::MakePath(int, int, int) { return nullptr; }
UnitPath* UnitBase::MakePathWithSighting(int, int, int) { return nullptr; }
ReachInfo* UnitBase::GetReachInfo(int, int) { return nullptr; }
ReachInfo* UnitBase::GetReachInfoAtCell(int, int) { return nullptr; }
void UnitBase::UpdateTurnMask() {}
void UnitBase::ComputeExits(int, int, const UnitTemplate*, int) {}
int UnitBase::RTFindRangeStart() { return 0; }
int UnitBase::RTFindRangeRun1() { return 0; }
int UnitBase::RTFindRangeRun2() { return 0; }
// 200 lies outside the directions 0 to 7, so every place counts as unreachable.
int UnitBase::GetArrivalDir(int, int) { return 200; }
void UnitBase::UnusedUnitOperationA() {}
void UnitBase::UnusedUnitOperationB() {}
void UnitBase::UnusedUnitOperationC() {}
void UnitBase::BuildFootprintMask(const UnitTemplate*) {}
void UnitBase::BuildExitFootprintMask(const UnitTemplate*) {}

