// A unit's commands: what a click means and its cursor, the panel's buttons and cargo list, the
// popup over a clicked object, and carrying a click out.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/GameState.h"
#include "ai/TAIUnitList.h"
#include "core/ObjectFactory.h"
#include "core/RunFrame.h"
#include "objects/EntityWorldFixture.h"
#include "scenario/EventActions.h"
#include "services/TextDatabase.h"
#include "units/GroupOrderQueue.h"
#include "units/UnitBase.h"

namespace {

using Lines = std::vector<std::string>;

// Service answers set by the test; a friendly click on its turn gives complete service (13).
struct CommandProbe : UnitBase {
  // Each service question is answered by its own switch, whatever the target, so a test can allow
  // or refuse one service without building the situation for it.
  bool CanRepair(Entity*) override { return repair; }
  bool CanRecharge(Entity*) override { return recharge; }
  bool CanUpgrade(Entity*) override { return upgrade; }
  bool CanTakeScrapFrom(Entity*) override { return scrap; }
  int GetFriendlyTargetAction(Entity*) override { return 13; }
  bool repair = false, recharge = false, upgrade = false, scrap = false;
};

// One unit of player 0 stands ready for each test, and further units come from the same template,
// so they differ only in owner and in the lists they are put on.
class UnitCommands : public EntityWorld {
 protected:
  void SetUp() override {
    EntityWorld::SetUp();
    // The input locks are shared by all tests, so they are cleared both before and after each one.
    theInputLocks().Clear();
    tank = Template(26, TEMPLATE_UNIT);
    tank->cargo[1] = 1;
    tank->move_type = MOVE_WHEEL;
    unit = Make<CommandProbe>(0, tank);
    unit->SetSelectable(true);
  }
  void TearDown() override {
    HudWindows& hud = theHud();
    // The panel shows a unit of this world, so it is removed before the base class takes the world
    // down.
    if (hud.objectPanel) theGuiManager().RemoveWindow(hud.objectPanel, 1);
    theInputLocks().Clear();
    EntityWorld::TearDown();
  }
  CommandProbe* Unit(int player) {
    auto* u = Make<CommandProbe>(player, tank);
    u->SetSelectable(true);
    return u;
  }
  // Clicks the panel or the popup of the unit.
  static void ClickPanel(int kind, int index) { theHud().objectPanel->ClickCommand(kind, index); }

  UnitTemplate* tank = nullptr;
  CommandProbe* unit = nullptr;
};

TEST_F(UnitCommands, ClickActionsAndCursors) {
  // The names serve as indexes into targets. NONE leaves a null there, which means a click on the
  // ground, and SELF is replaced by the unit itself inside the loop.
  enum Target { NONE, OWN, ENEMY, ENEMY_ARMOURED, ALLY, SELF, TRANSPORTER, OWN_BUILDING };
  Entity* targets[8] = {};
  targets[OWN] = Unit(0);
  targets[ENEMY] = Unit(1);
  targets[ENEMY_ARMOURED] = Unit(1);
  targets[ALLY] = Unit(2);
  targets[TRANSPORTER] = Unit(0);
  targets[OWN_BUILDING] = Make(0, Template(57, TEMPLATE_BUILDING));
  Entity* partner = Unit(0);
  // Being on this list is the only difference between ENEMY and ENEMY_ARMOURED; both are units of
  // player 1 from the same template. TRANSPORTER and OWN differ in the same way by the next list.
  unit->props.attackable_list->Add(targets[ENEMY]);
  unit->props.transporter_list->Add(targets[TRANSPORTER]);

  // A refused mode answers with action 0x8000, and its cursor is the normal one with 0x8000 added:
  // attack is 4 and refused attack 0x8004, aiming is 16 and refused aiming 0x8010. A refusal keeps
  // the pending mode, whereas a mode that no longer applies is reset to 0 and the click is judged
  // as if none had been set.
  const struct {
    const char* what;
    bool onTurn, active, several, special;
    int pending;
    bool serviceable;  // repair, recharge and upgrade possible
    Target target;
    int action, cursor, pendingAfter;
  } cases[] = {
      {"ground", true, false, false, false, 0, false, NONE, 2, 3, 0},
      {"ground, active", true, true, false, false, 0, false, NONE, 0, 0, 0},
      {"ground, special click mode", true, false, false, true, 0, false, NONE, 0, 0, 0},
      {"enemy", true, false, false, false, 0, false, ENEMY, 1, 4, 0},
      {"enemy off turn", false, false, false, false, 0, false, ENEMY, 0, 0, 0},
      // A click on it orders nothing: the cursor says the attack is refused, not a move.
      {"enemy out of reach", true, false, false, false, 0, false, ENEMY_ARMOURED, 2, 0x8004, 0},
      {"ally", true, false, false, false, 0, false, ALLY, 0, 0, 0},
      {"own off turn", false, false, false, false, 0, false, OWN, 12, 1, 0},
      {"own on turn", true, false, false, false, 0, false, OWN, 13, 7, 0},
      {"several, own", true, false, true, false, 0, false, OWN, 12, 1, 0},
      {"several, any enemy unit", true, false, true, false, 0, false, ENEMY_ARMOURED, 1, 4, 0},
      {"several, ground", true, false, true, false, 0, false, NONE, 2, 3, 0},
      {"several, ground, special click mode", true, false, true, true, 0, false, NONE, 0, 0, 0},
      {"several off turn", false, false, true, false, 0, false, OWN, 0, 0, 0},
      {"attack mode, ally", true, false, false, false, 1, false, ALLY, 0x8000, 0x8004, 1},
      {"move mode without a preview", true, false, false, false, 2, false, NONE, 0x8000, 0x8003, 2},
      {"get in mode, no transporter", true, false, false, false, 3, false, OWN, 0x8000, 0x8008, 3},
      {"get in mode", true, false, false, false, 3, false, TRANSPORTER, 3, 8, 3},
      {"repair mode refused", true, false, false, false, 4, false, OWN, 0x8000, 0x8009, 4},
      {"recharge mode refused", true, false, false, false, 5, false, OWN, 0x8000, 0x8005, 5},
      {"complete service refused", true, false, false, false, 8, false, OWN, 0x8000, 0x8007, 8},
      {"complete service on itself", true, false, false, false, 8, false, SELF, 13, 7, 8},
      {"upgrade mode refused", true, false, false, false, 9, false, OWN, 0x8000, 0x800A, 9},
      {"take scrap refused", true, false, false, false, 10, false, OWN, 0x8000, 0x8006, 10},
      {"take scrap from itself", true, false, false, false, 10, false, SELF, 15, 6, 10},
      {"aim at a unit refused", true, false, false, false, 11, false, OWN, 0x8000, 0x8010, 11},
      {"aim at an own building", true, false, false, false, 11, false, OWN_BUILDING, 14, 16, 11},
      {"repair kept while active", true, true, false, false, 4, true, OWN, 10, 9, 4},
      {"recharge kept while active", true, true, false, false, 5, true, OWN, 9, 5, 5},
      {"complete service kept while active", true, true, false, false, 8, true, OWN, 13, 7, 8},
      {"upgrade kept while active", true, true, false, false, 9, true, OWN, 11, 10, 9},
      {"attack mode dropped while active", true, true, false, false, 1, false, ALLY, 0, 0, 0},
      {"service mode dropped off turn", false, false, false, false, 4, true, OWN, 12, 1, 0},
  };
  for (const auto& c : cases) {
    // Turn 0 belongs to the unit's player, and 1 makes it another player's turn.
    theGameStateStruct().turnWord = c.onTurn ? 0 : 1;
    // All cases share one unit, so the active flag is cleared as well as set; otherwise one active
    // case would leak into the next.
    unit->props.flags = c.active ? unit->props.flags | kEntityFlagUnitIsActive : unit->props.flags & ~kEntityFlagUnitIsActive;
    unit->repair = unit->recharge = unit->upgrade = c.serviceable;
    theViewInput().SelectedEntity = unit;
    // A selection of several is a linked chain, so a partner behind the unit is all it takes.
    unit->next_selected = c.several ? partner : nullptr;
    theUserPathTool().pathMode = c.special ? kPathModeIdle : kPathModeOff;
    Entity* target = c.target == SELF ? unit : targets[c.target];
    unit->pending_command = c.pending;
    EXPECT_EQ(unit->GetTargetCursor(target), c.cursor) << c.what;
    // The cursor query can itself drop the pending mode, as with attack mode on an active unit.
    // The mode is therefore set again, so that both queries start from the same state.
    unit->pending_command = c.pending;
    EXPECT_EQ(unit->GetTargetAction(target), c.action) << c.what;
    EXPECT_EQ(unit->pending_command, c.pendingAfter) << c.what;
  }
  // The partner is unlinked, since the checks below are meant for a single selected unit.
  unit->next_selected = nullptr;

  // The input lock stops every click; a move preview makes the move mode's click.
  theGameStateStruct().turnWord = 0;
  unit->props.flags &= ~kEntityFlagUnitIsActive;
  theUserPathTool().pathMode = kPathModeOff;
  InputLocks& locks = theInputLocks();
  const int state = theGameState;
  // The lock is tried with the game state set to in-game, the mouse locked and the left button's
  // bit in the mask.
  theGameState = GS_InGame;
  locks.mouseLocked = 1;
  locks.lockedMouseButtons = 1 << kMouseBitLeft;
  // The same enemy gave action 1 in the table; with the lock on, the click means nothing.
  EXPECT_EQ(unit->GetTargetAction(targets[ENEMY]), 0);
  locks.Clear();
  // The game state is global and has to be put back for whatever runs next.
  theGameState = state;
  auto grid = LandGrid();
  // The preview mark is set by hand instead of planning a move. With it the cursor is a plain 3,
  // where the table's case without a preview gave 0x8003.
  grid->marker_flags |= kGridMarkerPreview;
  unit->pending_command = 2;
  EXPECT_EQ(unit->GetTargetCursor(nullptr), 3);
}

TEST_F(UnitCommands, CommandsSetTheirPendingModes) {
  // No command that sets a mode sets 7, so a 7 afterwards proves that the mode was left alone.
  // This is the case for 0x200004A and 0x200004E.
  const struct {
    int id, mode;
  } cases[] = {{0x2000040, 2}, {0x2000041, 1}, {0x2000043, 3}, {0x2000044, 8}, {0x2000045, 4},
               {0x2000046, 9}, {0x2000047, 5}, {0x2000049, 10}, {0x200004A, 7}, {0x200004E, 7}};
  // Ids the unit types handle leave the mode alone (7 from before).
  for (const auto& c : cases) {
    unit->pending_command = 7;
    unit->OnCommand(c.id);
    EXPECT_EQ(unit->pending_command, c.mode) << std::hex << c.id;
  }
}

TEST_F(UnitCommands, ThePanelListsTheCommandsAndTheCargo) {
  // The button's tooltip comes from one key and its help text from the same key with "hl" in
  // front. Both texts must be stored before the keys are resolved, and that must happen before the
  // panel is built.
  theTextDatabase().SetText("ua_move", "Move");
  theTextDatabase().SetText("hlua_move", "Moves the unit.");
  ResolveHudTextKeys();
  unit->RegisterCommands();
  unit->props.SetName("Rex");
  Entity* passenger = Unit(0);
  // The passenger is put straight into the list, without the steps of getting in, since the panel
  // only reads the list.
  unit->props.cargo = {passenger};
  theViewInput().SelectedEntity = unit;
  theGuiManager().SetMousePos(320, 0);
  unit->BuildActionPanel();

  auto* panel = dynamic_cast<GuiUnitSidebar*>(theHud().objectPanel);
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(theGuiManager().HasWindow(panel));
  EXPECT_GE(panel->rect.right - panel->rect.left, GuiUnitSidebar::kMinWidth);  // fitted to its strip
  EXPECT_EQ(panel->rememberedId, unit->props.id);
  const SidebarPage* page = panel->GetPage(0);
  ASSERT_NE(page, nullptr);
  // A button's index is slot * 4 + group, so group 0 has 0, 4, 8 and group 1 has 1, 5, 9. Attack,
  // the second command of group 0, is therefore at 4 and get in at 1.
  EXPECT_EQ(page->GetCommand(0, 0), 0x2000040);  // group 0, slot 0
  EXPECT_EQ(page->GetCommand(0, 4), 0x2000041);  // group 0, slot 1
  EXPECT_EQ(page->GetCommand(0, 1), 0x2000043);  // group 1, slot 0
  EXPECT_STREQ(page->GetTooltip(0, 0), "Move");
  EXPECT_STREQ(page->GetHelpText(0, 0), "Moves the unit.");
  EXPECT_EQ(page->GetListSize(1), 1);
  GuiTextField* field = panel->GetNameField();
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->Text(), "Rex");
  // Left and bottom are checked in one number: 50 * 1000 + 70.
  EXPECT_EQ(field->rect.left * 1000 + field->rect.bottom, 50070);

  // A rebuild replaces the panel and keeps the name field; a unit that is not the selected one
  // shows no commands.
  theViewInput().SelectedEntity = nullptr;
  // The count is taken before the rebuild. It must be the same afterwards, so the old panel has to
  // leave the manager when the new one enters.
  const int windows = theGuiManager().WindowCount();
  unit->BuildActionPanel();
  EXPECT_EQ(theGuiManager().WindowCount(), windows);
  panel = dynamic_cast<GuiUnitSidebar*>(theHud().objectPanel);
  ASSERT_NE(panel, nullptr);
  // The very same field object goes over to the new panel, which is why the pointer fetched from
  // the first panel can still be used below.
  EXPECT_EQ(panel->GetNameField(), field);
  EXPECT_EQ(panel->GetPage(0)->GetCommand(0, 0), -1);
  // An edit in the field is written straight through to the unit's name.
  field->Edit("Max");
  EXPECT_EQ(unit->props.name, "Max");
  unit->props.cargo.clear();
}

TEST_F(UnitCommands, PanelButtonsFilterSoundsAndSendOut) {
  // The commands are registered before the panel is built, because the panel takes its buttons
  // from the lists filled here.
  unit->RegisterCommands();
  theViewInput().SelectedEntity = unit;
  unit->BuildActionPanel();

  // A button: its trigger, the click sound and the mode.
  ClickPanel(0, 0);
  EXPECT_EQ(Trace("EventManager::OnButtonPressed 02"), Lines{"EventManager::OnButtonPressed 02000040"});
  EXPECT_EQ(Trace("SoundManager::PlayEffect"), Lines{"SoundManager::PlayEffect m_click_list.wav "});
  EXPECT_EQ(unit->pending_command, 2);

  // Locked buttons with an empty list ignore every button; a listed command passes.
  theInputLocks().buttonsLocked = 1;
  unit->pending_command = 0;
  // The clicks made so far are cleared from the trace, so the checks below see only what happens
  // under the lock.
  CallTraceClear();
  // These indexes are move, get in and attack. Under the lock a click does not even fire its
  // trigger, nor does it make a sound.
  for (int index : {0, 1, 4}) ClickPanel(0, index);
  EXPECT_TRUE(Trace("EventManager::").empty());
  EXPECT_TRUE(Trace("SoundManager::").empty());
  EXPECT_EQ(unit->pending_command, 0);
  // Only attack is allowed, and attack is at index 4, so the mode ends as 1.
  theInputLocks().allowedButtons = {0x2000041};
  ClickPanel(0, 0);
  ClickPanel(0, 4);
  EXPECT_EQ(unit->pending_command, 1);
  theInputLocks().Clear();

  // The panel of a unit outside the local alliance refuses, after the trigger.
  CommandProbe* stranger = Unit(1);
  stranger->RegisterCommands();
  theViewInput().SelectedEntity = stranger;
  stranger->BuildActionPanel();
  CallTraceClear();
  ClickPanel(0, 0);
  // The refusal has its own sound in place of the click. The trigger fires once all the same, so
  // scenario events also see refused buttons.
  EXPECT_EQ(Trace("SoundManager::PlayEffect"), Lines{"SoundManager::PlayEffect btn_not_success.wav "});
  EXPECT_EQ(Trace("EventManager::OnButtonPressed 02").size(), 1u);
  EXPECT_EQ(stranger->pending_command, 0);

  // The cargo list sends the clicked unit out; an index past the cargo sends nothing.
  Entity* passenger = Unit(0);
  unit->props.AddInside(static_cast<int>(passenger->props.id));
  ASSERT_TRUE(unit->props.IsInside(static_cast<int>(passenger->props.id)));
  theViewInput().SelectedEntity = unit;
  unit->BuildActionPanel();
  theHud().refreshRequest = false;
  CallTraceClear();
  // There is one passenger, so index 1 points past the list; no order may go out.
  ClickPanel(2, 1);
  EXPECT_TRUE(Trace("GameServer::SendEntityOut").empty());
  ClickPanel(2, 0);
  char line[64];
  // The traced call names the carrier first and the passenger second, each as eight hex digits.
  std::snprintf(line, sizeof line, "GameServer::SendEntityOut %08x %08x", unit->props.id, passenger->props.id);
  EXPECT_EQ(Trace("GameServer::SendEntityOut"), Lines{line});
  EXPECT_TRUE(theHud().refreshRequest);
}

TEST_F(UnitCommands, ThePopupOffersWhatTheUnitCanDoToTheTarget) {
  Entity* carrier = Unit(0);
  // Free room is set along with the capacity, because get in is offered to a group only when the
  // target has room.
  carrier->props.cargo_capacity = carrier->props.cargo_free = 2;
  unit->props.transporter_list->Add(carrier);
  // Recharge stays refused. Two possible services are already enough for the complete service
  // button to appear beside them.
  unit->repair = unit->upgrade = true;
  theViewInput().SelectedEntity = unit;
  unit->ShowCommandMenu(carrier);
  GuiActionPopup* popup = theHud().actionPopup;
  ASSERT_NE(popup, nullptr);
  const SidebarPage* page = popup->GetPage(0);
  EXPECT_EQ(page->GetCommand(0, 0), 0x2000043);  // get in
  EXPECT_EQ(page->GetCommand(0, 4), 0x2000045);  // repair, group 0 slot 1
  EXPECT_EQ(page->GetCommand(0, 5), -1);         // no recharge
  EXPECT_EQ(page->GetCommand(0, 6), 0x2000046);  // upgrade, group 2 slot 1
  EXPECT_EQ(page->GetCommand(0, 2), 0x2000044);  // two services: complete service
  EXPECT_EQ(page->GetCommand(0, 9), 0x200004E);  // aim, group 1 slot 2

  // Nothing while a mode is pending, or off the unit's turn.
  unit->pending_command = 2;
  unit->ShowCommandMenu(carrier);
  // The popup is still created while a mode is pending, but without commands, so its first button
  // reads -1.
  EXPECT_EQ(theHud().actionPopup->GetPage(0)->GetCommand(0, 0), -1);
  unit->pending_command = 0;

  // A click on repair: the mode, the action on the target, the mode reset.
  unit->ShowCommandMenu(carrier);
  CallTraceClear();
  // The popup already knows its target, so one click does the whole round: it sets the repair
  // mode, carries the action out on the carrier and clears the mode. The panel's repair button
  // would leave the mode waiting for a target.
  theHud().actionPopup->ClickCommand(0, 4);
  EXPECT_EQ(Trace("SoundManager::PlayEffect"), Lines{"SoundManager::PlayEffect m_click_list.wav "});
  EXPECT_EQ(unit->pending_command, 0);
  EXPECT_TRUE(theHud().refreshRequest);

  // With units inside, the popup over the unit itself sends them all out.
  unit->props.cargo = {Unit(0)};
  unit->ShowCommandMenu(unit);
  // By the index rule 63 is group 3, slot 15 (15 * 4 + 3), well apart from the other commands.
  EXPECT_EQ(theHud().actionPopup->GetPage(0)->GetCommand(0, 63), 0x20000C6);
  theHud().actionPopup->ClickCommand(0, 63);
  // The click only marks the unit as sending out.
  EXPECT_EQ(unit->sending_out, 1);
  unit->props.cargo.clear();

  // Several selected: get in when the target has room, and the group orders by index.
  Entity* partner = Unit(0);
  // Linking the partner behind the unit makes the selection a group.
  unit->next_selected = partner;
  theViewInput().SelectedEntity = unit;
  unit->ShowCommandMenu(carrier);
  EXPECT_EQ(theHud().actionPopup->GetPage(0)->GetCommand(0, 0), 0x2000043);
  // Repair is not offered to a group, although the first unit could do it.
  EXPECT_EQ(theHud().actionPopup->GetPage(0)->GetCommand(0, 4), -1);
  theHud().actionPopup->ClickCommand(0, 0);
  theHud().actionPopup->ClickCommand(0, 1);
  GroupOrderQueue& pending = theAutoMoveOrders();
  // For a group a click does not set a mode; each one adds an order to the queue.
  ASSERT_EQ(pending.GetCount(), 2);
  // The two types are checked together: 2 * 10 + 3 means a type 2 order followed by a type 3
  // order.
  EXPECT_EQ(pending.GetAt(0)->type * 10 + pending.GetAt(1)->type, 23);
  EXPECT_EQ(pending.GetAt(1)->target_id, static_cast<int>(carrier->props.id));
  // One order covers the whole selection, so it holds both units.
  EXPECT_EQ(pending.GetAt(1)->GetUnitCount(), 2);
  EXPECT_TRUE(theFrameRequests().autoMove);
  // The queue and the frame request are global. They are emptied here, so no order is left
  // pointing to the units of this world.
  DeleteQueuedOrders(pending);
  theFrameRequests().autoMove = false;
  unit->next_selected = nullptr;
  theViewInput().SelectedEntity = nullptr;
  unit->HideCommandMenu(nullptr);
  EXPECT_EQ(theHud().actionPopup, nullptr);
}

// The planning steps of a get-in click, traced with the short-range flag.
struct GetInProbe : UnitBase {
  void FindApproachPlace(Entity*, int* x, int* y, int* dir) override {
    *x = 30;
    *y = 60;
    *dir = 5;
  }
  ReachInfo* GetReachInfo(int x, int y) override {
    // The short-range flag is only set during planning and is off again when the click returns, so
    // it has to be recorded here, inside the call.
    CallTrace("GetReachInfo %d %d short=%d", x, y, ShortRangePlanning ? 1 : 0);
    auto* r = new ReachInfo;
    // Bit 5 (0x20) stands for direction 5, the one FindApproachPlace asks for. A mask of 0 means
    // the cell cannot be reached facing that way.
    r->dir_mask = reachable ? 0x20 : 0;
    return r;
  }
  UnitPath* MakePath(int x, int y, int dir) override {
    // No path is returned, so nothing starts to move; the trace of the request is all the tests
    // need.
    CallTrace("MakePath %d %d %d", x, y, dir);
    return nullptr;
  }
  bool reachable = true;
};

TEST_F(UnitCommands, GetInPlansTheApproachOnTheShortRangeForWaterUnits) {
  Entity* carrier = Unit(0);
  for (int unitClass : {UNIT_HEAVY_GROUND, UNIT_WATER, UNIT_DEEP_WATER}) {
    UnitTemplate* t = Template(26, TEMPLATE_UNIT);
    t->unit_type = unitClass;
    auto* u = Make<GetInProbe>(0, t);
    u->props.transporter_list->Add(carrier);
    // Mode 3 is get in, so the click on the carrier is taken as boarding it.
    u->pending_command = 3;
    CallTraceClear();
    u->ExecuteTargetAction(carrier);
    char line[64];
    // Heavy ground units plan with the flag off, and both water classes with it on.
    std::snprintf(line, sizeof line, "GetReachInfo 30 60 short=%d", unitClass == UNIT_HEAVY_GROUND ? 0 : 1);
    EXPECT_EQ(Trace("GetReachInfo"), Lines{line}) << unitClass;
    EXPECT_EQ(Trace("MakePath"), Lines{"MakePath 30 60 5"}) << unitClass;
    // The flag is global, so it must be off again afterwards, or the next unit would plan its own
    // moves on the short range.
    EXPECT_FALSE(ShortRangePlanning);
  }
  // An approach cell out of reach orders nothing; a target not in the list plans nothing.
  auto* u = Make<GetInProbe>(0, tank);
  u->props.transporter_list->Add(carrier);
  u->reachable = false;
  u->pending_command = 3;
  CallTraceClear();
  u->ExecuteTargetAction(carrier);
  // The reach was asked once, and the empty mask stopped the order before any path was planned.
  EXPECT_EQ(Trace("GetReachInfo").size(), 1u);
  EXPECT_TRUE(Trace("MakePath").empty());
  // The mode is set afresh, so the second click is again a get-in click whatever the first one
  // left behind.
  u->pending_command = 3;
  CallTraceClear();
  // The new unit is not on the transporter list, so the click ends before the approach is even
  // looked at.
  u->ExecuteTargetAction(Unit(0));
  EXPECT_TRUE(Trace("GetReachInfo").empty());
}

}  // namespace
