// The player's side of a unit: the command buttons of its panel and of the popup over a clicked
// object, the pending command mode a button sets, the action a click means, its cursor, and
// carrying the click out.
#include <algorithm>
#include <cstdint>
#include <string>

#include "ai/TAIUnitList.h"
#include "core/EngineServices.h"
#include "core/PlayerTable.h"
#include "core/RunFrame.h"
#include "gui/GuiServices.h"
#include "net/GameServer.h"
#include "scenario/CommandFilter.h"
#include "scenario/EventActions.h"
#include "scenario/GameOptions.h"
#include "scenario/GameStateStruct.h"
#include "scenario/MissionServices.h"
#include "scenario/UnitTemplate.h"
#include "screens/CameraFXClass.h"
#include "screens/GameView.h"
#include "services/TextDatabase.h"
#include "sound/SoundManager.h"
#include "terrain/Grid.h"
#include "units/AircraftUnit.h"
#include "units/UnitBase.h"
#include "units/UnitOrca.h"

namespace {

constexpr int kTypeAnt = 2, kTypeDogster = 11, kTypeKlaywor = 21, kTypeMagpie = 23, kTypeOrca = 27;
constexpr int kTypePillbox = 69;
constexpr int kMoveAir = 0;

// Values shared with the lists RegisterCommands fills: the numbers for move, attack and get in
// must equal the kCommand constants of UnitBase.cpp, because panel buttons hand them back to
// OnCommand.
enum Command {
  CMD_MOVE = 0x2000040,
  CMD_ATTACK = 0x2000041,
  CMD_GETIN = 0x2000043,
  CMD_CAPTURE = 0x2000044,
  CMD_REPAIR = 0x2000045,
  CMD_UPGRADE = 0x2000046,
  CMD_RECHARGE = 0x2000047,
  CMD_TRANSFORM = 0x2000048,
  CMD_TAKESCRAP = 0x2000049,
  CMD_LAND = 0x200004A,
  CMD_TAKEOFF = 0x200004B,
  CMD_SUBMERGE = 0x200004C,
  CMD_EMERGE = 0x200004D,
  CMD_AIM = 0x200004E,
  CMD_SENDALLOUT = 0x20000C6,
};
// A button's index counts row by row across four columns: slot 15 times 4 plus group 3 is 63.
constexpr int kSendAllOutIndex = 63;  // group 3, slot 15

// Pending modes.
enum { MODE_NONE = 0, MODE_ATTACK = 1, MODE_MOVE = 2, MODE_GETIN = 3, MODE_REPAIR = 4, MODE_RECHARGE = 5,
       // The numbers index kRefused in GetTargetCursor, so a new mode needs an entry there.
       MODE_CAPTURE = 8, MODE_UPGRADE = 9, MODE_TAKESCRAP = 10, MODE_AIM = 11 };
// Click actions.
enum { ACT_NONE = 0, ACT_ATTACK = 1, ACT_MOVE = 2, ACT_GETIN = 3, ACT_RECHARGE = 9, ACT_REPAIR = 10,
       ACT_UPGRADE = 11, ACT_SELECT = 12, ACT_CAPTURE = 13, ACT_AIM = 14, ACT_TAKESCRAP = 15, ACT_REFUSED = 0x8000 };
enum { RELATION_OWN = 0, RELATION_ENEMY = 1, RELATION_ALLY = 2 };

// The turn belongs to an alliance, not to a single player. An owner without a player record never
// has the turn.
bool OnOwnersTurn(const Entity* e) {
  const PlayerRecord* rec = thePlayerTable().get(e->props.owner);
  return rec && rec->alliance == theGameStateStruct().TurnAlliance();
}

bool IsServiceMode(int mode) {
  return mode == MODE_REPAIR || mode == MODE_RECHARGE || mode == MODE_CAPTURE || mode == MODE_UPGRADE;
}

bool SeveralSelected() {
  const Entity* head = theViewInput().SelectedEntity;
  return head && head->next_selected;
}

bool IsActive(const Entity* e) { return (e->props.flags & kEntityFlagUnitIsActive) != 0; }

// Callbacks keep the unit by id: it may be deleted while its panel or popup is open.
void* IdAsData(uint32_t id) { return reinterpret_cast<void*>(static_cast<uintptr_t>(id)); }
// Gives null when the id no longer finds an entity or finds one that is not a unit, which turns a
// late click into a no-op.
UnitBase* UnitOfData(void* data) {
  return dynamic_cast<UnitBase*>(theGameServer().FindEntityById(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(data))));
}

int PanelCommandThunk(GuiSidebar*, int, int kind, int index, void* data) {
  GuiSidebar* panel = theHud().objectPanel;
  UnitBase* unit = UnitOfData(data);
  if (!panel || !unit) return 0;
  UnitBase::PanelListCallback(panel, panel->GetPage(panel->CurrentPage()), kind, index, unit);
  return 0;
}

int PanelPageThunk(GuiSidebar*, void* data) {
  if (UnitBase* unit = UnitOfData(data)) UnitBase::PanelTabScrollCallback(theHud().objectPanel, unit);
  return 0;
}

int PopupCommandThunk(GuiSidebar*, int, int kind, int index, void* data) {
  GuiActionPopup* popup = theHud().actionPopup;
  UnitBase* unit = UnitOfData(data);
  if (!popup || !unit) return 0;
  UnitBase::PopupCommandCallback(popup, popup->GetPage(popup->CurrentPage()), kind, index, unit);
  return 0;
}

int PopupPageThunk(GuiSidebar*, void* data) {
  if (UnitBase* unit = UnitOfData(data)) UnitBase::PanelTabScrollCallback(theHud().actionPopup, unit);
  return 0;
}

void SetCommandWithTexts(SidebarPage* page, int group, int slot, int id) {
  page->SetCommand(group, slot, id, GetCommandText(id), GetCommandHelpText(id));
}

// The steps panel and popup clicks share: the last tab, the mission's command filter, the button
// trigger and the click sound. Null when the click is to be ignored.
bool AcceptClick(GuiSidebar* panel, SidebarPage* page, int kind, int index, UnitBase* unit, int* command) {
  // Remembered even for a click refused below; BuildUnitPanel opens this tab next time. A negative
  // page number becomes 0, since last_tab is stored as an unsigned byte.
  if (panel) unit->props.last_tab = static_cast<uint8_t>(std::max(panel->CurrentPage(), 0));
  const int c = page ? page->GetCommand(kind, index) : SidebarPage::kEmptyCommand;
  if (!theCommandFilter().Allows(c)) return false;
  // The mission trigger fires before the owner is checked, so pressing a button of an enemy unit
  // still counts as a press.
  EventManager::OnButtonPressed(c);
  if (Entity::GetRelationToLocal(unit->props.owner) == RELATION_ENEMY) {
    theSoundManager().PlayEffect("btn_not_success.wav", 0, nullptr, nullptr);
    return false;
  }
  theSoundManager().PlayEffect("m_click_list.wav", 0, nullptr, nullptr);
  *command = c;
  return true;
}

// A maximum below 1 gives an empty bar instead of a division by zero; 30 of 120 gives 0.25.
float Fraction(int value, int maximum) {
  return maximum < 1 ? 0.0f : static_cast<float>(value) / static_cast<float>(maximum);
}

}  // namespace

// ---- Commands ----

void UnitBase::OnCommand(int command) {
  // Only records what the next click should mean; GetTargetAction turns the mode into an action.
  // The panel is hidden for any command, known or not.
  switch (command) {
    case CMD_MOVE: pending_command = MODE_MOVE; break;
    case CMD_ATTACK: pending_command = MODE_ATTACK; break;
    case CMD_GETIN: pending_command = MODE_GETIN; break;
    case CMD_CAPTURE: pending_command = MODE_CAPTURE; break;
    case CMD_REPAIR: pending_command = MODE_REPAIR; break;
    case CMD_UPGRADE: pending_command = MODE_UPGRADE; break;
    case CMD_RECHARGE: pending_command = MODE_RECHARGE; break;
    case CMD_TAKESCRAP: pending_command = MODE_TAKESCRAP; break;
    default: break;  // the unit types set their own modes
  }
  if (auto* panel = dynamic_cast<GuiUnitSidebar*>(theHud().objectPanel)) panel->Show(false);
}

// ---- Click actions ----

int UnitBase::GetTargetAction(Entity* target) {
  if (!theInputLocks().MouseInputAllowed(kMouseBitLeft)) return ACT_NONE;
  // The path tool takes the clicks on empty ground.
  const bool pathTool = theUserPathTool().pathMode != kPathModeOff;
  const bool myTurn = OnOwnersTurn(this);
  const bool active = IsActive(this);
  // A pending mode does not outlive the unit's turn, and a busy unit keeps only the service modes.
  // This runs on each query that passes the input lock, so asking for the cursor also clears a
  // stale mode.
  if (!myTurn || (active && !IsServiceMode(pending_command))) pending_command = MODE_NONE;
  const int relation = target ? GetRelationToLocal(target->props.owner) : -1;

  bool decided = false;
  int action = ACT_NONE;
  // A group ignores the pending mode here. Targets that match none of these cases, such as an
  // ally, fall through to the rules for a single unit below.
  if (SeveralSelected()) {
    if (!myTurn) return ACT_NONE;
    if (!target) return pathTool ? ACT_NONE : ACT_MOVE;
    if (target->IsSelectable() && target->props.owner == thePlayerTable().local_player) return ACT_SELECT;
    if (relation == RELATION_ENEMY && target->tmpl &&
        (target->tmpl->kind == TEMPLATE_BUILDING || target->tmpl->kind == TEMPLATE_UNIT))
      return ACT_ATTACK;
  } else {
    // A pending mode decides alone: the click is its action or refused, and does not fall back to
    // another meaning. The default case, with no mode listed here, hands over to the rules below.
    decided = true;
    switch (pending_command) {
      case MODE_ATTACK:
        action = target && relation == RELATION_ENEMY && CanAttack(target) ? ACT_ATTACK : ACT_REFUSED;
        break;
      case MODE_MOVE:
        // Depends on the grid's preview flag alone; the object under the mouse is not looked at.
        action = theGrid && (theGrid->marker_flags & kGridMarkerPreview) ? ACT_MOVE : ACT_REFUSED;
        break;
      case MODE_GETIN:
        action = target && props.transporter_list->Contains(target) ? ACT_GETIN : ACT_REFUSED;
        break;
      case MODE_REPAIR: action = target && CanRepair(target) ? ACT_REPAIR : ACT_REFUSED; break;
      case MODE_RECHARGE: action = target && CanRecharge(target) ? ACT_RECHARGE : ACT_REFUSED; break;
      case MODE_UPGRADE: action = target && CanUpgrade(target) ? ACT_UPGRADE : ACT_REFUSED; break;
      case MODE_CAPTURE:
        // This mode covers all three services, so any one that fits is enough, and the unit itself
        // is accepted too.
        action = target && (target == this || CanRepair(target) || CanRecharge(target) || CanUpgrade(target))
                     ? ACT_CAPTURE
                     : ACT_REFUSED;
        break;
      case MODE_TAKESCRAP:
        action = target && (target == this || CanTakeScrapFrom(target)) ? ACT_TAKESCRAP : ACT_REFUSED;
        break;
      case MODE_AIM:
        action = target && relation == RELATION_OWN && target->tmpl && target->tmpl->kind == TEMPLATE_BUILDING
                     ? ACT_AIM
                     : ACT_REFUSED;
        break;
      default:
        decided = false;
        break;
    }
  }
  if (decided) return action;

  if (target) {
    switch (relation) {
      case RELATION_ENEMY:
        // Outside the unit's turn an enemy gives nothing, not even a move.
        if (!myTurn) return ACT_NONE;
        // Attack wins over taking scrap. An enemy open to neither leaves the switch and is treated
        // like ground, which the last line may answer with a move.
        if (CanAttack(target)) return ACT_ATTACK;
        if (CanTakeScrapFrom(target)) return ACT_TAKESCRAP;
        break;
      case RELATION_ALLY:
        return ACT_NONE;
      default:
        if (target->IsSelectable()) return myTurn ? GetFriendlyTargetAction(target) : ACT_SELECT;
        break;
    }
  }
  return active || pathTool ? ACT_NONE : ACT_MOVE;
}

int UnitBase::GetTargetCursor(Entity* target) {
  // The first table is indexed by action, the second by pending mode. A refused entry is the
  // cursor of that mode with bit 0x8000 set: boarding is 8 when possible and 0x8008 when refused.
  static const int kCursors[16] = {0, 4, 3, 8, 12, 13, 14, 15, 5, 5, 9, 10, 1, 7, 16, 6};
  static const int kRefused[12] = {0, 0x8004, 0x8003, 0x8008, 0x8009, 0x8005, 0x800C, 0x800D, 0x8007, 0x800A, 0x8006, 0x8010};
  // Must run before pending_command is read below, because it may clear the mode.
  const int a = GetTargetAction(target);
  // An enemy unit or building this unit cannot attack (out of range or points, no turn toward it):
  // a click on it gives no order, so the cursor says the attack is refused rather than a move.
  if (a == ACT_MOVE && pending_command == MODE_NONE && target && target->tmpl &&
      GetRelationToLocal(target->props.owner) == RELATION_ENEMY &&
      (target->tmpl->kind == TEMPLATE_BUILDING || target->tmpl->kind == TEMPLATE_UNIT))
    return kRefused[MODE_ATTACK];
  if (a >= 1 && a < 16) return kCursors[a];
  if (a == ACT_REFUSED && pending_command >= 0 && pending_command < 12) return kRefused[pending_command];
  return 0;
}

void UnitBase::ExecuteTargetAction(Entity* target) {
  // Planning for the click uses the shared buffers; every way out binds the player's set again.
  BindSharedWorkBuffers();
  // The action is worked out anew from the target and the pending mode. Attack, boarding and
  // selection are carried out here; any other action only hides the panel.
  const int a = GetTargetAction(target);
  if (a == ACT_ATTACK && target) {
    if (SeveralSelected()) {
      OrderSelectionAttack(target);
    } else if (props.energy >= props.energy_per_attack && props.ap >= props.ap_per_attack) {
      // Decides between ordering now and queueing. The queued entry is command 1 with the target
      // id in the fourth field, the form ProcessActions reads once the unit is idle.
      const bool active = IsActive(this);
      if (theGameView().IsCtrlHeld())
        theFrameRequests().attackCamera = {true, props.id, target->props.id};
      else if (!active && tmpl)
        PlayUnitCameraEffect(this, target);
      // An active unit fires when it is idle again; the request above never fires it a second time.
      if (active)
        AddAction(1, 0, 0, static_cast<int>(target->props.id), 0);
      else
        theGameServer().OrderAttack(this, target, nullptr);
    }
  } else if (a == ACT_GETIN) {
    // Only a carrier in the transporter list can be boarded; otherwise nothing is ordered and the
    // panel stays as it is.
    if (!target || !props.transporter_list->Contains(target)) {
      BindPlayerWorkBuffers();
      return;
    }
    int x = 0, y = 0, dir = 0;
    FindApproachPlace(target, &x, &y, &dir);
    // Ships plan on the short range. The flag is set before the reach query and the path and
    // cleared after them, or later planning would inherit it.
    ShortRangePlanning = IsWaterUnit();
    BindSharedWorkBuffers();
    ReachInfo* reach = GetReachInfo(x, y);
    // An empty dir_mask means no slot at the place can be reached, and then no order goes out.
    if (reach && reach->dir_mask) {
      theGameServer().OrderMove(this, MakePath(x, y, dir), static_cast<int>(target->props.id));
      theEngineServices().PlayUnitSound(0, this);
      if (theGrid) {
        theGrid->overlay_flags &= ~1u;
        theGrid->marker_flags &= ~1u;
      }
    }
    delete reach;
    ShortRangePlanning = false;
  } else if (a == ACT_SELECT) {
    SelectEntity(theGameOptions().cam_center == 0, nullptr);
  }
  if (auto* panel = dynamic_cast<GuiUnitSidebar*>(theHud().objectPanel)) panel->Show(false);
  BindPlayerWorkBuffers();
}

// ---- The unit panel ----

void UnitBase::BuildActionPanel() { BuildUnitPanel(true, true); }

void UnitBase::BuildUnitPanel(bool atMouse, bool withCargo) {
  // The old panel is closed first, and the text field this call hands back goes on to the new one.
  GuiTextField* nameField = GuiSidebar::CloseObjectPanel(this);
  int mx = 0, my = 0;
  if (atMouse) theGuiManager().GetMousePos(&mx, &my);
  auto* panel = new GuiUnitSidebar(0, GuiRect{mx, my, mx, my}, this);
  panel->OpenFor(this, nameField, GuiRect{50, 58, 150, 70});

  auto* page = new SidebarPage;
  panel->AddPage(page);
  // Command buttons appear only for the head of the selection; the panel of another unit stays
  // without them.
  if (theViewInput().SelectedEntity == this) {
    const std::vector<int>* lists[2] = {&props.primary_commands, &props.secondary_commands};
    for (int group = 0; group < 2; ++group) {
      int slot = 0;
      for (int id : *lists[group]) SetCommandWithTexts(page, group, slot++, id);
    }
  }
  if (withCargo && props.owner == thePlayerTable().local_player) FillCargoList(page);
  // tab_scrolls keeps two scroll positions for each of eight tabs, as saved by
  // PanelTabScrollCallback. Pages that do not exist are skipped.
  for (int tab = 0; tab < 8; ++tab)
    if (SidebarPage* p = panel->GetPage(tab)) {
      p->SetScroll(tab_scrolls[tab][0], 0);
      p->SetScroll(tab_scrolls[tab][1], 1);
    }
  if (panel->SelectPage(props.last_tab) < 0) panel->SelectPage(0);
  panel->SetCommandCallback(PanelCommandThunk, IdAsData(props.id));
  panel->SetPageCallback(PanelPageThunk, IdAsData(props.id));
}

void UnitBase::PanelTabScrollCallback(GuiSidebar* panel, UnitBase* unit) {
  if (!panel || !unit) return;
  const int tab = panel->CurrentPage();
  const SidebarPage* page = panel->GetPage(tab);
  if (!page || tab >= 8) return;
  unit->tab_scrolls[tab][0] = page->GetScroll(0);
  unit->tab_scrolls[tab][1] = page->GetScroll(1);
}

void UnitBase::PanelListCallback(GuiSidebar* panel, SidebarPage* page, int kind, int index, UnitBase* unit) {
  if (!unit) return;
  int c = 0;
  if (!AcceptClick(panel, page, kind, index, unit, &c)) return;
  if (kind == 0) {
    unit->OnCommand(c);
  } else if (kind == 2) {
    const int id = unit->props.GetInsideId(index);
    // The passenger may have left since the list was built, so the id is tested again before the
    // order.
    if (id != -1 && unit->props.IsInside(id)) {
      theGameServer().SendEntityOut(unit, static_cast<uint32_t>(id));
      theHud().refreshRequest = true;
    }
  }
}

// ---- The popup over a clicked object ----

void UnitBase::ShowCommandMenu(Entity* target) {
  int mx = 0, my = 0;
  theGuiManager().GetMousePos(&mx, &my);
  GuiActionPopup* popup = GuiActionPopup::Open(this, target, mx, my);
  UpdateInfoPanel();
  SidebarPage* page = popup->GetPage(0);

  const int type = TypeId();
  // The popup opens in any case but gets buttons only in the owner's turn, with no mode pending
  // and the unit idle; kTypeAnt may act while active.
  const bool mayAct = OnOwnersTurn(this) && pending_command == MODE_NONE && (!IsActive(this) || type == kTypeAnt);
  if (mayAct && target && !IsActive(target)) {
    const int local = thePlayerTable().local_player;
    if (SeveralSelected()) {
      bool room = false;
      if (target->props.owner == local && target->props.cargo_free > 0)
        for (Entity* e = theViewInput().SelectedEntity; e && !room; e = e->next_selected)
          room = e->tmpl && target->HasCargoSpaceFor(e->tmpl);
      if (room) SetCommandWithTexts(page, 0, 0, CMD_GETIN);
    } else {
      bool added = false;
      auto add = [&](int group, int slot, int id) {
        SetCommandWithTexts(page, group, slot, id);
        added = true;
      };
      const bool inside = props.transp_id != -1;
      if (!inside && props.transporter_list->Contains(target)) add(0, 0, CMD_GETIN);
      const bool repair = CanRepair(target), recharge = CanRecharge(target), upgrade = CanUpgrade(target);
      if (repair) add(0, 1, CMD_REPAIR);
      if (recharge) add(1, 1, CMD_RECHARGE);
      if (upgrade) add(2, 1, CMD_UPGRADE);
      // With two or more services possible, one more button sets the mode that accepts any of
      // them.
      if (int(repair) + int(recharge) + int(upgrade) >= 2) add(2, 0, CMD_CAPTURE);
      if (target == this) {
        if (type == kTypeAnt) add(2, 2, CMD_CAPTURE);
        if (type == kTypeDogster || type == kTypePillbox) {
          std::string info;
          for (size_t i = 0; i < props.cargo.size(); ++i) {
            Entity* u = props.cargo[i];
            // Skipped entries leave their cell unfilled, so a cell's index still equals the
            // position in cargo that PopupCommandCallback uses.
            if (!u || !u->tmpl) continue;
            info.clear();
            u->GetInfoText(&info);
            // Fills row by row: with four columns, entry 5 goes to group 1, slot 1, and slot times
            // 4 plus group gives 5 again.
            const int n = static_cast<int>(i), group = n % SidebarPage::kColumns, slot = n / SidebarPage::kColumns;
            page->SetCommand(group, slot, static_cast<int>(u->tmpl->item_id), info.c_str(), nullptr);
            const EntityProps& p = u->props;
            const float bars[3] = {Fraction(p.health, p.health_max), Fraction(p.ap, p.ap_per_turn),
                                   Fraction(p.energy, p.energy_max)};
            for (int k = 0; k < 3; ++k) page->SetCommandExtra(group, slot, k, bars[k]);
            added = true;
          }
        }
        if (type == kTypeKlaywor) add(2, 2, CMD_TRANSFORM);
        if (type == kTypeMagpie) add(2, 2, CMD_TAKESCRAP);
        if (auto* boat = dynamic_cast<UnitOrca*>(this)) {
          if (boat->submerged && boat->CanEmerge()) add(0, 3, CMD_EMERGE);
          if (!boat->submerged && boat->CanSubmerge()) add(1, 3, CMD_SUBMERGE);
        }
        if (auto* aircraft = dynamic_cast<AircraftUnit*>(this); aircraft && tmpl && tmpl->move_type == kMoveAir) {
          // Status 2 counts as flying, so take-off and landing are never offered together.
          const bool flying = aircraft->air_status == 2;
          if (!flying && CanTakeOff()) add(0, 3, CMD_TAKEOFF);
          if (flying && CanLand()) add(1, 3, CMD_LAND);
        }
        if (!props.cargo.empty()) {
          // Group 3, slot 15 must stay in step with kSendAllOutIndex, by which the click is
          // recognised.
          page->SetCommand(3, 15, CMD_SENDALLOUT, theTextDatabase().GetText("ic2_sendallout"),
                           theTextDatabase().GetText("hlic2_sendallout"));
          added = true;
        }
      }
      // A unit sitting inside the target can be offered the aim button even when no other button
      // was added.
      const bool insideTarget = props.transp_id != -1 && static_cast<uint32_t>(props.transp_id) == target->props.id;
      if ((added || insideTarget) && target->props.owner == local && target->IsSelectable()) add(1, 2, CMD_AIM);
    }
  }
  popup->SetCommandCallback(PopupCommandThunk, IdAsData(props.id));
  popup->SetPageCallback(PopupPageThunk, IdAsData(props.id));
  popup->SelectPage(0);
}

void UnitBase::PopupCommandCallback(GuiActionPopup* popup, SidebarPage* page, int kind, int index, UnitBase* unit) {
  if (!unit) return;
  unit->BindSharedWorkBuffers();
  int c = 0;
  if (!AcceptClick(popup, page, kind, index, unit, &c)) {
    unit->BindPlayerWorkBuffers();
    return;
  }
  // Looked up by id, because the object may be gone since the popup opened; id 0 means no target.
  Entity* target = popup && popup->targetId ? theGameServer().FindEntityById(popup->targetId) : nullptr;
  if (kind == 0 && !SeveralSelected()) {
    const int type = unit->TypeId();
    // On its own popup, a unit outside the listed types has its buttons read as cargo positions,
    // not commands. Aircraft are left out too, as their popup holds take-off and landing.
    const bool cargoEntry = target == unit && type != kTypeAnt && type != kTypeKlaywor && type != kTypeMagpie &&
                            type != kTypeOrca && unit->tmpl && unit->tmpl->move_type != kMoveAir;
    // Tested before the cargo case, which would take 63 as a position in the cargo list.
    if (index == kSendAllOutIndex) {
      unit->StartSendAllOut();
      theHud().refreshRequest = true;
    } else if (cargoEntry) {
      if (index >= 0 && index < static_cast<int>(unit->props.cargo.size()) && unit->props.cargo[static_cast<size_t>(index)])
        SelectEntity(false, unit->props.cargo[static_cast<size_t>(index)]);
    } else {
      // The popup already names the target, so the mode is set, carried out at once and cleared;
      // it does not wait for another click. Landing and take-off skip the target step.
      unit->OnCommand(c);
      if (c != CMD_LAND && c != CMD_TAKEOFF) unit->ExecuteTargetAction(target);
      unit->pending_command = MODE_NONE;
      theHud().refreshRequest = true;
    }
  } else if (kind == 0 && target) {
    // For a group, index 0 is the boarding button ShowCommandMenu placed at group 0, slot 0; index
    // 1 is an attack by the whole selection.
    if (index == 0) OrderSelectionBoard(target);
    if (index == 1) OrderSelectionAttack(target);
  }
  unit->BindPlayerWorkBuffers();
}
