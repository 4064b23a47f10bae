// Orders of an entity: the action buffer, the command lists and panel callbacks, the click on
// another object while a command mode is pending, the popup of pillboxes and small airports, and
// the changes that peers send.
#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "ai/TAIUnitList.h"
#include "buildings/BTubeCenter.h"
#include "buildings/BuildingBase.h"
#include "core/EngineServices.h"
#include "core/PlayerTable.h"
#include "gui/GuiServices.h"
#include "net/GameServer.h"
#include "objects/Entity.h"
#include "scenario/GameOptions.h"
#include "scenario/GameStateStruct.h"
#include "scenario/MissionServices.h"
#include "scenario/UnitTemplate.h"
#include "screens/GameView.h"
#include "services/CLogManager.h"
#include "sound/SoundManager.h"
#include "terrain/Grid.h"
#include "units/AircraftUnit.h"
#include "units/UnitMagpie.h"
#include "units/UnitOrca.h"

namespace {

constexpr int kTypeAnt = 2, kTypeMagpie = 23, kTypeOrca = 27, kTypePillbox = 69, kTypeSmallAirport = 71;
// kActionRefused means a command mode is on but the target does not suit it. Its value lies far
// outside the cursor table, so GetTargetCursor handles it apart from the ordinary codes.
constexpr int kActionNone = 0, kActionSelect = 12, kActionRefused = 0x8000;
// Equal to kActionSelect but of another kind: this is a value of pending_command, that one a
// result of GetTargetAction.
constexpr int kPendingSelect = 12;
constexpr int kNetValueExperience = 27;

// Relations of an owner to the local player.
enum { RELATION_OWN = 0, RELATION_ENEMY = 1, RELATION_ALLY = 2 };

// An owner without a player record never has the turn, so callers refuse instead of reading a null
// record.
bool OwnersAllianceHasTurn(const Entity* e) {
  const PlayerRecord* rec = thePlayerTable().get(e->props.owner);
  return rec && rec->alliance == theGameStateStruct().TurnAlliance();
}

// The popup's entity and target are kept by id: either may be deleted while the popup is open.
void* IdAsData(uint32_t id) { return reinterpret_cast<void*>(static_cast<uintptr_t>(id)); }
uint32_t DataAsId(void* data) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(data)); }

// Runs long after ShowCommandMenu, so nothing is taken over from that time: the entity is looked
// up by id and the page comes from the HUD's present popup. If either is gone, the click does
// nothing.
void CommandPopupClick(int kind, int index, void* data) {
  Entity* e = theGameServer().FindEntityById(DataAsId(data));
  GuiActionPopup* popup = theHud().actionPopup;
  SidebarPage* page = popup ? popup->GetPage(popup->CurrentPage()) : nullptr;
  if (!e || !page) return;
  const int id = page->GetCommand(kind, index);
  // Reported before the turn check, so the event manager also hears of a press that is refused
  // below.
  EventManager::OnButtonPressed(id);
  if (!OwnersAllianceHasTurn(e)) {
    theSoundManager().PlayEffect("btn_not_success.wav", 0, nullptr, nullptr);
    return;
  }
  theSoundManager().PlayEffect("m_click_list.wav", 0, nullptr, nullptr);
  // Only the grid (kind 0) carries orders here; a click on a list row ends with its sound.
  if (kind != 0) return;
  Entity* target = popup->targetId ? theGameServer().FindEntityById(popup->targetId) : nullptr;
  if (e->TypeId() == kTypePillbox) {
    // Tests the stored id, not only the pointer: when the target no longer resolves, target is
    // null but targetId is not 0, and the click must not pass for one on the pillbox itself.
    const bool onItself = !popup->targetId || target == e;
    const bool multiple = theViewInput().SelectedEntity && theViewInput().SelectedEntity->next_selected;
    const auto& cargo = e->props.cargo;
    // The grid index serves as the cargo index because ShowCommandMenu gives unit i the cell i.
    // The cargo may have changed since the popup opened, hence the check of the range and of the
    // slot.
    if (onItself && !multiple && index >= 0 && index < static_cast<int>(cargo.size()) && cargo[static_cast<size_t>(index)])
      SelectEntity(false, cargo[static_cast<size_t>(index)]);
    return;
  }
  if (e->TypeId() == kTypeSmallAirport) {
    // ExecuteTargetAction decides by pending_command, so the command has to go through OnCommand
    // first, and the mode is cleared only after the action has run.
    e->OnCommand(page->GetCommand(0, index));
    e->ExecuteTargetAction(target);
    e->pending_command = 0;
    theHud().refreshRequest = true;
  }
}

int EmptyPageCallback(GuiSidebar*, void*) { return 0; }

// Only logs; the entity stays as it was. An entity without a template is logged with "?" as its
// class.
void IgnoreWrongClass(const Entity* e, int type, int value) {
  LogGeneral("Entity::ApplyNetCommand: type %d (%d) ignored, %08x (%s) is of another class\n", type, value,
             e->props.id, e->tmpl ? e->tmpl->class_name.c_str() : "?");
}

}  // namespace

// ---- The action buffer ----

void Entity::AddAction(int command, int value, int value2, int target, int direction) {
  // A full buffer returns before the sound and the log line, so a dropped action is neither heard
  // nor logged.
  if (action_count >= kActionSlots) return;
  int* a = actions[action_count++];
  a[0] = command;
  a[1] = value;
  a[2] = value2;
  a[3] = target;
  a[4] = direction;
  if (command != 0) theSoundManager().PlayEffect("mission_lock.wav", 0, nullptr, nullptr);
  LogGeneral("Add action command: %d (%08x)\n", command, static_cast<unsigned>(target));
}

void Entity::RemoveAction(int index) {
  LogGeneral("Action buffer remove index %d\n", index);
  if (index < 0 || index >= action_count) return;
  // Closes the gap and keeps the order: with 4 actions, removing index 1 copies 2 to 1 and 3 to 2,
  // and the count becomes 3. Testing i + 1 keeps the read inside the array when all slots are
  // used. The old last slot keeps its values, but GetAction no longer reaches it.
  for (int i = index; i + 1 < action_count; ++i)
    for (int k = 0; k < 5; ++k) actions[i][k] = actions[i + 1][k];
  --action_count;
}

// The pointer leads into the buffer itself. After RemoveAction the same address may hold the
// following action, so do not keep it across a removal.
int* Entity::GetAction(int index) { return index >= 0 && index < action_count ? actions[index] : nullptr; }

void Entity::ProcessActions(float) {}

// ---- Command lists and panel callbacks ----

void Entity::ClearCommands() {
  // clear() alone would keep the capacity; shrink_to_fit asks for the memory back as well.
  props.primary_commands.clear();
  props.primary_commands.shrink_to_fit();
  props.secondary_commands.clear();
  props.secondary_commands.shrink_to_fit();
}

// Duplicates are not filtered. The new entry stands at the returned count minus one.
int Entity::AddPrimaryCommand(int id) {
  props.primary_commands.push_back(id);
  return static_cast<int>(props.primary_commands.size());
}

int Entity::AddSecondaryCommand(int id) {
  props.secondary_commands.push_back(id);
  return static_cast<int>(props.secondary_commands.size());
}

bool Entity::HasCommand(int id) const {
  for (int c : props.primary_commands)
    if (c == id) return true;
  for (int c : props.secondary_commands)
    if (c == id) return true;
  return false;
}

void Entity::RegisterCommands() {}
void Entity::OnCommand(int) {}
void Entity::OnCargoTabClick(int, int, int) {}
void Entity::OnUnitTabClick(int, int, int) {}
void Entity::OnTechTabClick(int, int, int) {}
void Entity::OnBuildingTabClick(int, int, int) {}
void Entity::BuildActionPanel() {}
// The root keeps one position whatever the tab.
void Entity::SetTabScroll(int, int position) { tab_scroll = position; }

// ---- Click actions ----

int Entity::GetRelationToLocal(int player) {
  PlayerTable& players = thePlayerTable();
  // Compared before any record is read, so the local player's own entities count as own even when
  // its record is missing.
  if (player == players.local_player) return RELATION_OWN;
  const PlayerRecord* local = players.get(players.local_player);
  const int alliance = local ? local->alliance : -1;
  // Only 0 and 1 index the alliances array. With no local record, or an alliance outside that
  // range, every other player counts as an enemy.
  if (alliance < 0 || alliance > 1) return RELATION_ENEMY;
  const AllianceMembers& members = theGameStateStruct().alliances[alliance];
  // The clamp keeps the loop inside members even if the stored count is out of range.
  const int count = std::clamp(members.count, 0, AllianceMembers::kMax);
  for (int i = 0; i < count; ++i)
    if (members.members[i] == player) return RELATION_ALLY;
  return RELATION_ENEMY;
}

int Entity::GetFriendlyTargetAction(Entity*) { return kActionSelect; }

// Not a pure query: it may clear pending_command, so merely asking for the cursor can end a
// command mode. kActionNone means nothing to do, kActionRefused a wrong target for the current
// mode.
int Entity::GetTargetAction(Entity* target) {
  // Returns before pending_command is touched, so a command mode outlives the pause.
  if (theGameStateStruct().paused) return kActionNone;
  const bool myTurn = OwnersAllianceHasTurn(this);
  const bool active = (props.flags & kEntityFlagUnitIsActive) != 0;
  // A unit loses its command mode when its alliance is not on turn or while it is active. This
  // must precede the switch, which then takes the default branch. Buildings keep their mode.
  if (tmpl && tmpl->kind == TEMPLATE_UNIT && (!myTurn || active)) pending_command = 0;
  // Without a target the relation is -1, which equals none of the three relations.
  const int relation = target ? GetRelationToLocal(target->props.owner) : -1;
  const int type = TypeId();
  switch (pending_command) {
    case 1:
      return target && relation == RELATION_ENEMY && CanAttack(target) ? 1 : kActionRefused;
    // The one mode that ignores the target: it depends only on the grid's preview marker.
    case 2:
      return theGrid && (theGrid->marker_flags & kGridMarkerPreview) ? 2 : kActionRefused;
    case 3:
      return target && props.transporter_list->Contains(target) ? 3 : kActionRefused;
    case 4:
      return target && (type == kTypeAnt || type == kTypeSmallAirport) && relation == RELATION_OWN && CanRepair(target)
                 ? 10
                 : kActionRefused;
    case 5:
      return target && (type == kTypeAnt || type == kTypeSmallAirport) && relation == RELATION_OWN &&
                     CanRecharge(target)
                 ? 9
                 : kActionRefused;
    case 8:
      return target && type == kTypeAnt && (relation == RELATION_OWN || target == this) ? 13 : kActionRefused;
    case 9:
      return target && relation == RELATION_OWN ? 11 : kActionRefused;
    case 10:
      return target && type == kTypeMagpie && (CanTakeScrapFrom(target) || target == this) ? 15 : kActionRefused;
    case 11:
      return target && relation == RELATION_OWN && target->tmpl && target->tmpl->kind == TEMPLATE_BUILDING
                 ? 14
                 : kActionRefused;
    // While this mode is pending, no target gives an action, not even selection.
    case kPendingSelect:
      return kActionNone;
    default:
      break;
  }
  if (!target) return kActionNone;
  switch (relation) {
    case RELATION_OWN:
      if (!target->IsSelectable()) return kActionNone;
      // Out of turn an own object can still be selected, but its special friendly actions are not
      // asked for.
      return myTurn ? GetFriendlyTargetAction(target) : kActionSelect;
    case RELATION_ENEMY:
      // With no mode pending, an enemy that cannot be attacked gives kActionNone, not a refusal,
      // so GetTargetCursor returns 0.
      return myTurn && CanAttack(target) && !(props.flags & kEntityFlagUnitIsActive) ? 1 : kActionNone;
    default:
      return kActionNone;
  }
}

int Entity::GetTargetCursor(Entity* target) {
  // Indexed by the action code, not by pending_command. A valid recharge is mode 5, action 9 and
  // cursor 5; refused, the same mode gives 0x8005 below, the same cursor with bit 0x8000 set.
  static const int kCursors[15] = {0, 4, 3, 8, 12, 13, 14, 15, 5, 5, 9, 10, 1, 7, 16};
  const int a = GetTargetAction(target);
  if (a >= 0 && a < 15) return kCursors[a];
  if (a != kActionRefused) return 0;
  switch (pending_command) {
    case 1: return 0x8004;
    case 2: return 0x8003;
    case 3: return 0x8008;
    case 4: return 0x8009;
    case 5: return 0x8005;
    case 6: return 0x800C;
    case 8: return 0x8007;
    case 9: return 0x800A;
    case 10: return 0x8006;
    case 11: return 0x8010;
    default: return 0;
  }
}

// Asks again at the moment of the click, so a pause or a change of turn since the last cursor
// query counts. The root carries out selection alone; other codes do nothing here.
void Entity::ExecuteTargetAction(Entity* target) {
  if (GetTargetAction(target) == kActionSelect) SelectEntity(theGameOptions().cam_center == 0, nullptr);
  if (auto* panel = dynamic_cast<GuiUnitSidebar*>(theHud().objectPanel)) panel->Show(false);
}

// ---- The command popup of pillboxes and small airports ----

void Entity::ShowCommandMenu(Entity* target) {
  // The qualified call skips any override. It runs before the checks, so an old popup closes even
  // when no new one may open.
  Entity::HideCommandMenu(target);
  if (!OwnersAllianceHasTurn(this)) return;
  const int type = TypeId();
  // A pillbox opens its popup only for itself or without a target; a small airport accepts another
  // object as target.
  if (type == kTypePillbox && target && target != this) return;
  if (type != kTypePillbox && type != kTypeSmallAirport) return;

  GuiActionPopup* popup = GuiActionPopup::Open(this, target, 0, 0);
  UpdateInfoPanel();
  SidebarPage* page = popup->GetPage(0);

  if (type == kTypeSmallAirport) {
    struct Button {
      int column, row, id;
    };
    const bool repair = CanRepair(target), recharge = CanRecharge(target), upgrade = CanUpgrade(target);
    // An id of 0 means no button. If only recharge is possible, 0x2000047 goes to column 1, row 1
    // and 0x200004E to the row below it; the other two cells stay empty.
    const Button buttons[] = {{0, 1, repair ? 0x2000045 : 0},
                              {1, 1, recharge ? 0x2000047 : 0},
                              {2, 1, upgrade ? 0x2000046 : 0},
                              {1, 2, repair || recharge || upgrade ? 0x200004E : 0}};
    for (const Button& b : buttons)
      if (b.id) page->SetCommand(b.column, b.row, b.id, GetCommandText(b.id), GetCommandHelpText(b.id));
  } else {
    std::string info;
    for (size_t i = 0; i < props.cargo.size(); ++i) {
      Entity* unit = props.cargo[i];
      // A skipped entry leaves its cell empty instead of moving the rest up, since
      // CommandPopupClick reads the cell index as the cargo index.
      if (!unit || !unit->tmpl) continue;
      unit->GetInfoText(&info);
      const int n = static_cast<int>(i);
      // Fills row by row: with three columns, for example, unit 4 would land in column 1, row 1.
      // The command id of the cell is the item id of the unit's template.
      page->SetCommand(n % SidebarPage::kColumns, n / SidebarPage::kColumns, static_cast<int>(unit->tmpl->item_id),
                       info.c_str(), nullptr);
    }
  }
  popup->SetCommandCallback(
      [](GuiSidebar*, int, int kind, int index, void* data) {
        CommandPopupClick(kind, index, data);
        return 0;
      },
      IdAsData(props.id));
  popup->SetPageCallback(EmptyPageCallback, IdAsData(props.id));
  popup->SelectPage(0);
}

// Does nothing when no popup is open, so it may be called repeatedly. Clearing the pointer matters
// because CommandPopupClick and the next call here both test it.
void Entity::HideCommandMenu(Entity*) {
  HudWindows& hud = theHud();
  if (!hud.actionPopup) return;
  theGuiManager().RemoveWindow(hud.actionPopup, 1);
  hud.actionPopup = nullptr;
}

// ---- What peers send ----

void Entity::ApplyNetValue(int kind, int value) {
  if (kind != kNetValueExperience) return;
  // A peer's bits may be a NaN or an infinity: the next save would write what no reader takes.
  const float experience = std::bit_cast<float>(value);
  // A value that is not finite is dropped and the old experience stays.
  if (std::isfinite(experience)) props.experience = experience;
}

// Operations of a class are reached by name after checking the class: a message for an entity of
// another class (a stale id, a mismatched peer) changes nothing.
void Entity::ApplyNetCommand(int type, int value) {
  BuildingBase* building = IsBuilding() ? static_cast<BuildingBase*>(this) : nullptr;
  switch (type) {
    case 0:
      // The level must be stored before RecalcAttributes, because attributes are read at the
      // upgrade level; the sight range follows once they are new.
      props.upgrade = value;
      RecalcAttributes();
      UpdateSightRange();
      return;
    case 2:
      if (building)
        building->SetRemoteProgress(static_cast<float>(value) / 1000.0f);
      else
        IgnoreWrongClass(this, type, value);
      return;
    // These three numbers mean different things by class: build state and creators for a building,
    // attack and path move steps for a unit.
    case 3:
    case 4:
    case 5:
      if (building) {
        if (type == 3) building->AdvanceBuildState(value);
        if (type == 4) building->RequestCreator(value);
        if (type == 5) building->ReleaseCreators(value);
      } else if (IsUnit()) {
        // A message carries no path and wants no frame: the unit's step runs at the game time,
        // and a move without a path starts nothing.
        UnitBase* unit = static_cast<UnitBase*>(this);
        const float now = theEngineServices().GetGameTime();
        if (type == 3) {
          // The step needs somewhere to write its frame; the result is discarded.
          AttackFrame frame;
          unit->AttackSequenceStep(now, &frame);
        } else if (type == 4) {
          unit->StartPathMove(now, nullptr, value);
        } else {
          MoveFrame frame;
          unit->PathMoveStep(now, &frame);
        }
      } else {
        IgnoreWrongClass(this, type, value);
      }
      return;
    case 6:
    case 7:
      if (auto* tube = dynamic_cast<BTubeCenter*>(this)) {
        // Parameter 7 carries the 16-bit connection word.
        if (type == 6)
          tube->SetDirectionBits(value);
        else
          tube->SetConnections(static_cast<uint32_t>(value) & 0xFFFFu);
      } else {
        IgnoreWrongClass(this, type, value);
      }
      return;
    case 8:
      // Landing (0) and take-off (1).
      if (auto* aircraft = dynamic_cast<AircraftUnit*>(this)) {
        if (value == 0)
          aircraft->Land();
        else if (value == 1)
          aircraft->TakeOff();
      } else {
        IgnoreWrongClass(this, type, value);
      }
      return;
    case 9:
      // Diving (0) and surfacing (1).
      if (auto* boat = dynamic_cast<UnitOrca*>(this)) {
        if (value == 0)
          boat->Submerge();
        else if (value == 1)
          boat->Emerge();
        return;
      }
      IgnoreWrongClass(this, type, value);
      return;
    case 10:
      if (auto* magpie = dynamic_cast<UnitMagpie*>(this))
        magpie->StartScrapTaking(value);
      else
        IgnoreWrongClass(this, type, value);
      return;
    // The service types repeat in threes from 15 to 26: repair, recharge, upgrade. The value is
    // the id of the target, and the amount is passed as -1.
    case 15: case 18: case 21: case 24:
      Repair(value, -1);
      return;
    case 16: case 19: case 22: case 25:
      Recharge(value, -1);
      return;
    case 17: case 20: case 23: case 26:
      Upgrade(value, -1);
      return;
    case 28:
      // Set before the damage, so that whatever TakeDamage runs already finds the flag.
      props.flags |= kEntityFlagSelfDestructed;
      // One point more than the health left: 40 health takes 41 damage. At INT_MAX the addition
      // would overflow, so the health itself is used.
      TakeDamage(props.health < INT_MAX ? props.health + 1 : props.health, nullptr);
      return;
    // Unknown types are dropped silently, unlike a known type sent to the wrong class, which is
    // logged.
    default:
      return;
  }
}

void Entity::ApplyNetName(int kind, const char* text) {
  // Calls SetName directly, not OnNameEdited, which would send the name out again in a network
  // game. Other kinds are ignored.
  if (kind == 0) props.SetName(text);
}

void Entity::ApplyNetData(int, const void*, int) {}
