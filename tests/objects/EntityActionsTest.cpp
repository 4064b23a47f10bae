// The action buffer, click actions and their cursors, the command popup of pillboxes and small
// airports, and what peers' messages change.
#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <memory>

#include "ai/TAIUnitList.h"
#include "buildings/BuildingBase.h"
#include "core/RunFrame.h"
#include "objects/EntityWorldFixture.h"
#include "platform/fs/Fs.h"
#include "services/FileLibrary.h"
#include "services/StrFormat.h"
#include "services/TextDatabase.h"
#include "units/AircraftUnit.h"
#include "units/UnitBase.h"
#include "support/TestSupport.h"

namespace {

using Lines = std::vector<std::string>;

// Service answers set by the test; the calls it receives are traced.
template <typename Base>
class Probe : public Base {
 public:
  // The three Can answers ignore the entity they are asked about, so a case that sets a flag gets
  // that answer for whatever target the click lands on.
  bool CanRepair(Entity*) override { return repair; }
  bool CanRecharge(Entity*) override { return recharge; }
  bool CanUpgrade(Entity*) override { return upgrade; }
  // The service orders only leave a trace line and change no state. The id is printed as eight hex
  // digits, the form the expected lines below are written in, and the amount as a signed number,
  // so a peer's order shows up with -1.
  void Repair(int id, int amount) override { CallTrace("Probe::Repair %08x %d", unsigned(id), amount); }
  void Recharge(int id, int amount) override { CallTrace("Probe::Recharge %08x %d", unsigned(id), amount); }
  void Upgrade(int id, int amount) override { CallTrace("Probe::Upgrade %08x %d", unsigned(id), amount); }
  void OnCommand(int id) override { CallTrace("Probe::OnCommand %08x", unsigned(id)); }
  // The text carries the entity's own id, so a tooltip can be matched to one unit even when
  // several share a template. The base depends on the template parameter, so props needs this-> to
  // be found.
  void GetInfoText(std::string* text) override { *text = StrFormat("unit %08x", this->props.id); }
  // With the defaults a probe offers no service; a test switches on just the ones it wants to see.
  bool repair = false, recharge = false, upgrade = false;
};
using UnitProbe = Probe<UnitBase>;
// The root's click actions; units give their own.
using RootProbe = Probe<Entity>;
using BuildingProbe = Probe<BuildingBase>;

// The unit steps that a peer's parameters 3 to 5 reach.
struct StepProbe : UnitProbe {
  // The step functions trace whether a pointer came with the call (1 or 0) and not its value,
  // which would differ from run to run.
  int AttackSequenceStep(float, AttackFrame* out) override {
    CallTrace("StepProbe::AttackSequenceStep %d", out != nullptr);
    return -1;
  }
  // Besides the missing or present path this records enterId, which is where the number carried by
  // the peer's message comes out.
  int StartPathMove(float, UnitPath* path, int enterId) override {
    CallTrace("StepProbe::StartPathMove %d %d", path != nullptr, enterId);
    return 0;
  }
  int PathMoveStep(float, MoveFrame* out) override {
    CallTrace("StepProbe::PathMoveStep %d", out != nullptr);
    return -1;
  }
};

class EntityActions : public EntityWorld {};

TEST_F(EntityActions, TheBufferHoldsSixteenAndOnlyNonMovesClick) {
  LogCapture log;
  Entity& e = *Make(0, Template(26, 1));
  e.AddAction(0, 1, 2, -1, 3);
  // The move above and these fifteen fill the buffer: 1 + 15 = 16. Each click gets its own id,
  // 0x10000001 up to 0x1000000F.
  for (int i = 1; i < 16; ++i) e.AddAction(1, 0, 0, int(0x10000000u + unsigned(i)), 0);
  EXPECT_EQ(e.action_count, 16);
  // Sixteen actions were added but only fifteen sounds played, because the move (type 0) is
  // silent.
  EXPECT_EQ(Trace("SoundManager::PlayEffect").size(), 15u);
  EXPECT_EQ(Trace("SoundManager::PlayEffect")[0], "SoundManager::PlayEffect mission_lock.wav ");
  // Trace and log are both emptied here, so the silence checked below belongs to the seventeenth
  // action alone.
  CallTraceClear();
  log.Reset();
  // A full buffer drops the action: the count stays at 16, and neither the lock sound nor the log
  // line for an added action appears.
  e.AddAction(2, 0, 0, 5, 0);
  EXPECT_EQ(e.action_count, 16);
  EXPECT_TRUE(Trace("SoundManager::PlayEffect").empty());
  EXPECT_EQ(log.Count("Add action command"), 0);

  e.ClearActions();
  log.Reset();
  // Gives (1, 0, 0, 0x10000007, 0), (2, 10, 100, 0x10000008, 1) and (3, 20, 200, 0x10000009, 2),
  // so each entry can be recognised after the removal has moved it.
  for (int i = 0; i < 3; ++i) e.AddAction(i + 1, i * 10, i * 100, 0x10000007 + i, i);
  EXPECT_EQ(log.Count("Add action command: 1 (10000007)\n"), 1);
  // Removing the first entry moves the later ones down by one, so an index held from before now
  // names the next action.
  e.RemoveAction(0);
  ASSERT_EQ(e.action_count, 2);
  // Type and first coordinate are checked as one number: the former second action has type 2 and x
  // 10, so 2 * 1000 + 10 = 2010.
  EXPECT_EQ(e.GetAction(0)[0] * 1000 + e.GetAction(0)[1], 2010);
  EXPECT_EQ(e.GetAction(1)[3], 0x10000009);
  EXPECT_EQ(e.GetAction(2), nullptr);
  EXPECT_EQ(e.GetAction(-1), nullptr);
  // Index 2 equals the count and is the first one past the end; -1 lies below the start. Both
  // leave the buffer alone but are still logged, which makes three removal lines together with the
  // valid one above.
  for (int bad : {2, -1}) e.RemoveAction(bad);
  EXPECT_EQ(e.action_count, 2);
  EXPECT_EQ(log.Count("Action buffer remove index "), 3);
}

TEST_F(EntityActions, CommandListsGrowAndClear) {
  Entity e;
  // Adding returns the new length of that one list. The secondary list therefore answers 1
  // although two primary commands are already there, while HasCommand searches both.
  EXPECT_EQ(e.AddPrimaryCommand(0x2000040), 1);
  EXPECT_EQ(e.AddPrimaryCommand(0x2000041), 2);
  EXPECT_EQ(e.AddSecondaryCommand(0x2000070), 1);
  EXPECT_TRUE(e.HasCommand(0x2000041));
  EXPECT_TRUE(e.HasCommand(0x2000070));
  EXPECT_FALSE(e.HasCommand(0x2000042));
  e.ClearCommands();
  EXPECT_FALSE(e.HasCommand(0x2000040));
  // Getting 1 again shows that the clear emptied the secondary list as well as the primary one.
  EXPECT_EQ(e.AddSecondaryCommand(1), 1);
}

TEST_F(EntityActions, RelationToTheLocalPlayer) {
  // The result is 0 for the local player itself, 2 for an ally and 1 for anybody else, including
  // owners such as 11.
  EXPECT_EQ(Entity::GetRelationToLocal(0), 0);
  EXPECT_EQ(Entity::GetRelationToLocal(2), 2);
  EXPECT_EQ(Entity::GetRelationToLocal(1), 1);
  EXPECT_EQ(Entity::GetRelationToLocal(11), 1);
  // A member count beyond the table reads only the table.
  theGameStateStruct().alliances[0].count = 1000;
  EXPECT_EQ(Entity::GetRelationToLocal(2), 2);
  // Player 5 is still no ally with the oversized count, so nothing behind the table was taken for
  // a member.
  EXPECT_EQ(Entity::GetRelationToLocal(5), 1);
}

// Each row sets up one clicking entity, its mode and a target, and names the action and the cursor
// that must come out. A refused order gives action 0x8000, and its cursor is the normal one with
// the same bit added: repair shows 9 when possible and 0x8009 when not. A plain 0 means that the
// click does nothing.
TEST_F(EntityActions, ClickActionsAndTheirCursors) {
  // The values index the targets array, so a new target needs its place both here and in the
  // array's size.
  enum Target { NONE, OWN, OWN_HIDDEN, OWN_BUILDING, ENEMY, ENEMY_ARMOURED, ALLY, SELF, TRANSPORTER };
  UnitTemplate* tank = Template(26, 1);
  UnitTemplate* hall = Template(57, 0);
  // NONE and SELF keep their null entries. NONE stands for a click on the ground, and SELF is
  // replaced in the loop by the entity made for the case.
  Entity* targets[9] = {};
  targets[OWN] = Make(0, tank);
  // This is the only difference between OWN and OWN_HIDDEN: without it the same tank gives action
  // 0 where OWN gives the select action 12.
  targets[OWN]->SetSelectable(true);
  targets[OWN_HIDDEN] = Make(0, tank);
  targets[OWN_BUILDING] = Make(0, hall);
  // The two enemies are alike here. ENEMY counts as in reach only because the loop adds it to the
  // attackable list, and ENEMY_ARMOURED is left out of it.
  targets[ENEMY] = Make(1, tank);
  targets[ENEMY_ARMOURED] = Make(1, tank);
  targets[ALLY] = Make(2, tank);
  targets[TRANSPORTER] = Make(0, tank);

  // The pending value is the mode chosen before the click, with 0 for none. Where pendingAfter
  // differs from it, the click itself cancelled the mode, as for an active unit in attack mode (1
  // becomes 0).
  const struct {
    const char* what;
    int type, kind;  // of the clicking entity
    bool onTurn, active;
    int pending;
    Target target;
    int action, cursor, pendingAfter;
  } cases[] = {
      {"building off turn, own", 57, 0, false, false, 0, OWN, 12, 1, 0},
      {"building off turn, enemy", 57, 0, false, false, 0, ENEMY, 0, 0, 0},
      {"on turn, own", 26, 1, true, false, 0, OWN, 12, 1, 0},
      {"own, not selectable", 26, 1, true, false, 0, OWN_HIDDEN, 0, 0, 0},
      {"enemy in reach", 26, 1, true, false, 0, ENEMY, 1, 4, 0},
      {"enemy out of reach", 26, 1, true, false, 0, ENEMY_ARMOURED, 0, 0, 0},
      {"active unit, enemy", 26, 1, true, true, 0, ENEMY, 0, 0, 0},
      {"ally", 26, 1, true, false, 0, ALLY, 0, 0, 0},
      {"ground", 26, 1, true, false, 0, NONE, 0, 0, 0},
      {"attack mode, ally", 26, 1, true, false, 1, ALLY, 0x8000, 0x8004, 1},
      {"attack mode, enemy", 26, 1, true, false, 1, ENEMY, 1, 4, 1},
      {"active unit loses attack mode", 26, 1, true, true, 1, ENEMY, 0, 0, 0},
      {"unit off turn loses its mode", 26, 1, false, false, 1, ENEMY, 0, 0, 0},
      {"building keeps its mode off turn", 71, 0, false, false, 9, OWN, 11, 10, 9},
      {"move without a destination", 26, 1, true, false, 2, NONE, 0x8000, 0x8003, 2},
      {"get in", 26, 1, true, false, 3, TRANSPORTER, 3, 8, 3},
      {"get in, no transporter", 26, 1, true, false, 3, OWN, 0x8000, 0x8008, 3},
      {"repair by an Ant", 2, 1, true, false, 4, OWN, 10, 9, 4},
      {"repair an enemy", 2, 1, true, false, 4, ENEMY, 0x8000, 0x8009, 4},
      {"repair by a tank", 26, 1, true, false, 4, OWN, 0x8000, 0x8009, 4},
      {"recharge by an airport", 71, 0, true, false, 5, OWN, 9, 5, 5},
      {"complete service on itself", 2, 1, true, false, 8, SELF, 13, 7, 8},
      {"upgrade on the ground", 26, 1, true, false, 9, NONE, 0x8000, 0x800A, 9},
      {"take scrap from itself", 23, 1, true, false, 10, SELF, 15, 0, 10},
      {"own building target", 26, 1, true, false, 11, OWN_BUILDING, 14, 16, 11},
      {"own building target, a unit", 26, 1, true, false, 11, OWN, 0x8000, 0x8010, 11},
      {"select mode", 26, 1, true, false, 12, OWN, 0, 0, 12},
      {"pending 7", 26, 1, true, false, 7, ENEMY, 1, 4, 7},
  };
  for (const auto& c : cases) {
    UnitTemplate* t = Template(c.type, c.kind);
    // Kind 0 makes a building, and the other kinds get the root class's probe, so that the root's
    // click rules are tested and not those of UnitBase. The cast gives both branches of the
    // conditional one type.
    Entity* self = c.kind == 0 ? static_cast<Entity*>(Make<BuildingProbe>(0, t)) : Make<RootProbe>(0, t);
    // Repair is allowed for every clicker, so when the tank is refused and the Ant is not, the
    // template's type makes the difference and not this answer.
    if (auto* u = dynamic_cast<RootProbe*>(self)) u->repair = u->recharge = true;
    if (auto* b = dynamic_cast<BuildingProbe*>(self)) b->repair = b->recharge = true;
    self->props.attackable_list->Add(targets[ENEMY]);
    // The ally is listed as attackable too. Its refusal in attack mode therefore comes from the
    // relation between the players and not from a lack of reach.
    self->props.attackable_list->Add(targets[ALLY]);
    // Only this one target can be boarded, which is why getting in at OWN is refused although it
    // is a tank of the same player.
    self->props.transporter_list->Add(targets[TRANSPORTER]);
    if (c.active) self->props.flags |= kEntityFlagUnitIsActive;
    // The local player is 0, so turn word 1 puts the clicking entity off turn.
    theGameStateStruct().turnWord = c.onTurn ? 0 : 1;
    Entity* target = c.target == SELF ? self : targets[c.target];
    self->pending_command = c.pending;
    EXPECT_EQ(self->GetTargetCursor(target), c.cursor) << c.what;
    // The mode is set again because asking for a target can cancel it. If the cursor query had
    // already cleared it, the action query would run without a mode and test another case.
    self->pending_command = c.pending;
    EXPECT_EQ(self->GetTargetAction(target), c.action) << c.what;
    EXPECT_EQ(self->pending_command, c.pendingAfter) << c.what;
  }
}

TEST_F(EntityActions, MoveModeNeedsTheMarkedDestinationAndAPauseStopsEverything) {
  Entity& unit = *Make(0, Template(26, 1));
  // Command 2 is the move mode. Until a destination is marked on the grid, the click on the ground
  // is refused with 0x8000.
  unit.pending_command = 2;
  EXPECT_EQ(unit.GetTargetAction(nullptr), 0x8000);
  Grid grid("data\\maps\\m", "data\\maps\\m", "default");
  // The global points at a grid on this function's stack, so it has to be cleared again before the
  // function ends.
  theGrid = &grid;
  // The preview marker is what counts as a marked destination: with it the same click turns from
  // 0x8000 into action 2 with cursor 3.
  grid.marker_flags |= kGridMarkerPreview;
  EXPECT_EQ(unit.GetTargetAction(nullptr), 2);
  EXPECT_EQ(unit.GetTargetCursor(nullptr), 3);
  // A pause gives a plain 0 and not the refusal 0x8000, even though the mode and the marked
  // destination are still in place.
  theGameStateStruct().paused = 1;
  EXPECT_EQ(unit.GetTargetAction(nullptr), 0);
  theGrid = nullptr;
}

TEST_F(EntityActions, ASelectClickSelectsUnderTheCursorAndRefreshesTheUnitPanel) {
  UnitTemplate* tank = Template(26, 1);
  Entity& unit = *Make(0, tank);
  Entity& other = *Make(0, tank);
  other.SetSelectable(true);
  other.props.flags |= kEntityFlagUnitIsActive;  // busy: no move range is planned
  // The selection goes by what the cursor has picked, so both pick results must hold the unit that
  // is also passed as the click's target.
  thePickResults().HoverEntity = thePickResults().TargetEntity = &other;
  GuiUnitSidebar panel(0, GuiRect{0, 0, 0, 0}, &unit);
  panel.Show(true);
  theHud().objectPanel = &panel;
  // The camera centres on the new selection after a single click only when cam_center is 0.
  theGameOptions().stratcam = 0;
  for (int camCenter : {0, 1}) {
    theGameOptions().cam_center = camCenter;
    // Glide and selection are reset in both rounds; otherwise the second would still see the glide
    // that the first one started.
    theCameraGlide() = CameraGlide();
    theViewInput().SelectedEntity = nullptr;
    unit.ExecuteTargetAction(&other);
    EXPECT_EQ(theViewInput().SelectedEntity, &other);
    // The camera glide starts with cam_center 0 and stays off with 1, while the selection above is
    // the same in both rounds.
    EXPECT_EQ(theCameraGlide().on, camCenter == 0);
  }
  EXPECT_FALSE(panel.IsShown());
  // Not a select click: nothing is selected, the panel still refreshes.
  panel.Show(true);
  // The last round left the other unit selected. Without this the null check below would test the
  // old selection and not the click.
  ClearSelectionChain();
  unit.ExecuteTargetAction(nullptr);
  EXPECT_EQ(theViewInput().SelectedEntity, nullptr);
  EXPECT_FALSE(panel.IsShown());
  // These globals outlive the test, so they must not go on pointing at an entity of its world.
  thePickResults().HoverEntity = thePickResults().TargetEntity = nullptr;
  theCameraGlide() = CameraGlide();
}

TEST_F(EntityActions, TheSmallAirportOffersTheServicesItCanGive) {
  theTextDatabase().SetText("ua_repair", "Repair");
  theTextDatabase().SetText("hlua_repair", "Repairs the unit");
  auto* airport = Make<BuildingProbe>(0, Template(71, 0));
  // Repair and upgrade are on and recharge stays off, so one cell in the middle of the row of
  // services must come out empty.
  airport->repair = true;
  airport->upgrade = true;
  Entity& jet = *Make(0, Template(6, 1));
  airport->ShowCommandMenu(&jet);
  GuiActionPopup* popup = theHud().actionPopup;
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(popup->target, &jet);
  EXPECT_EQ(popup->CurrentPage(), 0);
  const SidebarPage* page = popup->GetPage(0);
  ASSERT_NE(page, nullptr);
  // Packed index row * 4 + column.
  EXPECT_EQ(page->GetCommand(0, 4), 0x2000045);
  // Index 5 is row 1, column 1, the place of the recharge that the airport cannot give. The cell
  // stays empty (-1), and the upgrade keeps its own place at index 6 and does not move up.
  EXPECT_EQ(page->GetCommand(0, 5), -1);
  EXPECT_EQ(page->GetCommand(0, 6), 0x2000046);
  EXPECT_EQ(page->GetCommand(0, 9), 0x200004E);
  // Texts are asked for by column and row and not by packed index: column 0, row 1 is the cell
  // with index 4, the repair command.
  EXPECT_STREQ(page->GetTooltip(0, 1), "Repair");
  EXPECT_STREQ(page->GetHelpText(0, 1), "Repairs the unit");

  // A click on repair: the event, the click sound, the command and the action on the target.
  CallTraceClear();
  // A mode left over from earlier is planted here, so that the 0 checked after the click shows
  // that a menu command cancels it.
  airport->pending_command = 4;
  popup->ClickCommand(0, 4);
  char command[64];
  std::snprintf(command, sizeof command, "Probe::OnCommand %08x", 0x2000045);
  EXPECT_EQ(Trace("EventManager::OnButtonPressed 02"), Lines{"EventManager::OnButtonPressed 02000045"});
  EXPECT_EQ(Trace("SoundManager::PlayEffect"), Lines{"SoundManager::PlayEffect m_click_list.wav "});
  EXPECT_EQ(Trace("Probe::OnCommand"), Lines{command});
  EXPECT_EQ(airport->pending_command, 0);
  EXPECT_TRUE(theHud().refreshRequest);

  // Off turn a click only refuses.
  theGameStateStruct().turnWord = 1;
  // The accepted click has left its own OnCommand line, which has to go before the refused click
  // can be shown to send none.
  CallTraceClear();
  popup->ClickCommand(0, 4);
  EXPECT_EQ(Trace("SoundManager::PlayEffect"), Lines{"SoundManager::PlayEffect btn_not_success.wav "});
  EXPECT_TRUE(Trace("Probe::OnCommand").empty());
  // and no popup opens.
  airport->ShowCommandMenu(&jet);
  // The popup from before was still open, so the refused call also closes it. The local popup
  // pointer must not be used after this.
  EXPECT_EQ(theHud().actionPopup, nullptr);
}

TEST_F(EntityActions, ThePillboxListsItsUnitsAndSelectsTheClickedOne) {
  auto* pillbox = Make<BuildingProbe>(0, Template(69, 0));
  UnitTemplate* soldier = Template(22, 1);
  // The menu shows a unit by its template's item id, so this value is expected as the command of
  // its cell.
  soldier->item_id = 0x4000016;
  std::vector<Entity*> inside;
  for (int i = 0; i < 5; ++i) {
    Entity* u = Make<UnitProbe>(0, soldier);
    u->SetSelectable(true);
    inside.push_back(u);
  }
  // The order of the cargo decides the cells: the unit at index 4 goes to row 4 / 4 = 1, column 4
  // % 4 = 0.
  pillbox->props.cargo = inside;
  // Pointing the pillbox at another object opens nothing.
  pillbox->ShowCommandMenu(inside[0]);
  EXPECT_EQ(theHud().actionPopup, nullptr);
  pillbox->ShowCommandMenu(nullptr);
  GuiActionPopup* popup = theHud().actionPopup;
  ASSERT_NE(popup, nullptr);
  const SidebarPage* page = popup->GetPage(0);
  EXPECT_EQ(page->GetCommand(0, 4), 0x4000016);
  char info[32];
  // All five soldiers share one template and so one command number. Only the id in the tooltip
  // proves that this cell belongs to the fifth.
  std::snprintf(info, sizeof info, "unit %08x", inside[4]->props.id);
  EXPECT_STREQ(page->GetTooltip(0, 1), info);
  // The fifth unit stands in row 1, column 0: its click selects it.
  theViewInput().SelectedEntity = pillbox;
  popup->ClickCommand(0, 4);
  EXPECT_EQ(theViewInput().SelectedEntity, inside[4]);
  // A click of another kind does not select.
  popup->ClickCommand(1, 0);
  EXPECT_EQ(theViewInput().SelectedEntity, inside[4]);

  // A popup whose pillbox was deleted meanwhile ignores its clicks.
  pillbox->props.is_dead = 1.0f;
  CallTraceClear();
  popup->ClickCommand(0, 0);
  EXPECT_TRUE(Trace("SoundManager::PlayEffect").empty());
  EXPECT_EQ(theViewInput().SelectedEntity, inside[4]);
  // Closing still works for a pillbox that is already marked dead, so its popup does not stay in
  // the HUD.
  pillbox->HideCommandMenu(nullptr);
  EXPECT_EQ(theHud().actionPopup, nullptr);
}

TEST_F(EntityActions, PeersValuesNamesAndServiceOrders) {
  UnitTemplate* tank = Template(26, 1);
  tank->state_points = 100;
  // Attribute 4 is the health maximum: from upgrade level 2 on it is 180 and no longer the
  // template's 100.
  tank->upgrades->Add(4, 2, 180);
  auto* unit = Make<UnitProbe>(0, tank);
  // Parameter 27 carries the experience as the bits of a float inside an int. An ordinary
  // conversion would lose the fraction and give 1234, so sender and receiver must both use the bit
  // pattern.
  unit->ApplyNetValue(27, std::bit_cast<int>(1234.5f));
  EXPECT_EQ(unit->props.experience, 1234.5f);
  // The neighbouring number 26 leaves the experience alone.
  unit->ApplyNetValue(26, 99);
  EXPECT_EQ(unit->props.experience, 1234.5f);
  // Command 0 sets the upgrade level and also recalculates the attributes, which is why the health
  // maximum is already 180 without a further call.
  unit->ApplyNetCommand(0, 2);
  EXPECT_EQ(unit->props.upgrade, 2);
  EXPECT_EQ(unit->props.health_max, 180);
  unit->ApplyNetName(0, "Scout");
  // Only index 0 is the name; a string sent for another index is ignored.
  unit->ApplyNetName(1, "Other");
  EXPECT_EQ(unit->props.name, "Scout");

  CallTraceClear();
  // The twelve types repeat repair, recharge and upgrade in that order: 15, 18, 21 and 24 repair,
  // 16 recharges, 17 upgrades and so on up to 26. The message supplies the unit's id, and the
  // amount is -1 each time.
  for (int type = 15; type <= 26; ++type) unit->ApplyNetCommand(type, 0x10000042);
  EXPECT_EQ(Trace("Probe::"),
            (Lines{"Probe::Repair 10000042 -1", "Probe::Recharge 10000042 -1", "Probe::Upgrade 10000042 -1",
                   "Probe::Repair 10000042 -1", "Probe::Recharge 10000042 -1", "Probe::Upgrade 10000042 -1",
                   "Probe::Repair 10000042 -1", "Probe::Recharge 10000042 -1", "Probe::Upgrade 10000042 -1",
                   "Probe::Repair 10000042 -1", "Probe::Recharge 10000042 -1", "Probe::Upgrade 10000042 -1"}));

  // Outside a network game the server's changes apply at once; in one they wait for the session.
  GameServer& server = theGameServer();
  server.ChangeEntityParam(unit->props.id, 0, 0);
  server.ChangeEntityString(unit->props.id, 0, "Lead");
  server.SetEntityIntParam(unit, 27, std::bit_cast<int>(7.0f));
  EXPECT_EQ(unit->props.upgrade, 0);
  EXPECT_EQ(unit->props.name, "Lead");
  EXPECT_EQ(unit->props.experience, 7.0f);
  // From here on a change asked for through the server leaves the entity as it is, so level 0 and
  // the name Lead must survive both calls below.
  server.NetworkGameActive = true;
  server.ChangeEntityParam(unit->props.id, 0, 3);
  server.ChangeEntityString(unit->props.id, 0, "Late");
  EXPECT_EQ(unit->props.upgrade, 0);
  EXPECT_EQ(unit->props.name, "Lead");
}

// A snapshot of what a misdirected message could touch.
struct State {
  uint32_t flags;
  int health, upgrade, action_count;
  std::string name;
  // The defaulted comparison takes in each field, so a field added to the struct is compared
  // without a change here.
  bool operator==(const State&) const = default;
};
// The values are filled in by position and must follow the order of the fields in State.
State Snapshot(const Entity& e) {
  return {e.props.flags, e.props.health, e.props.upgrade, e.action_count, e.props.name};
}

TEST_F(EntityActions, ClassOperationsReachOnlyEntitiesOfThatClass) {
  LogCapture log;
  auto* unit = Make<StepProbe>(0, Template(26, 1));
  auto* hall = Make<BuildingProbe>(0, Template(57, 0));
  auto* scenery = Make(10, Template(75, 2));
  // A real aircraft is used and not a probe, because the checks below read the flight state that
  // its own code sets.
  auto* aircraft = Make<AircraftUnit>(0, Template(6, 1));
  // The casts give the list one element type. The aircraft is left out because it only takes part
  // in the orders that fit its class.
  for (Entity* e : {static_cast<Entity*>(unit), static_cast<Entity*>(hall), scenery}) e->props.health = 50;
  const struct {
    Entity* entity;
    int type;
  } wrong[] = {{unit, 2}, {scenery, 3}, {scenery, 4}, {scenery, 5}, {unit, 6}, {hall, 7}, {hall, 8},
               {unit, 8}, {unit, 9},    {hall, 9},    {unit, 10},  {hall, 10}};
  for (const auto& w : wrong) {
    // Taken before the message, since each entity occurs several times in the table and must be
    // compared with its state just before this call.
    const State before = Snapshot(*w.entity);
    CallTraceClear();
    log.Reset();
    w.entity->ApplyNetCommand(w.type, 1);
    EXPECT_EQ(Snapshot(*w.entity), before) << w.type;
    EXPECT_TRUE(Trace("BuildingBase::").empty()) << w.type;
    EXPECT_EQ(log.Count("is of another class"), 1) << w.type;
  }
  // The right class gets the named operation, or waits for its class with a log line.
  CallTraceClear();
  log.Reset();
  for (int type : {2, 3, 4, 5}) hall->ApplyNetCommand(type, 2000);
  char id[16];
  std::snprintf(id, sizeof id, "%08x", hall->props.id);
  const std::string h = id;
  // The message carries a whole number in thousandths: 2000 arrives as 2.0.
  EXPECT_EQ(hall->remote_fraction, 2.0f);
  EXPECT_EQ(hall->state, DismantleOrdered);  // a working building's demolish order
  // The release logs its creator chain; without a headquarters neither asks for anything.
  EXPECT_EQ(log.Count(" * first=4294967295 last=4294967295 work=0 mov=0"), 1);
  EXPECT_EQ(log.Count("---- AskForCreator: "), 0);
  (void)h;
  log.Reset();
  CallTraceClear();
  // The value 7 comes out as the enter id of the path move, and each type reaches exactly one
  // step, in the order 3, 4, 5.
  for (int type : {3, 4, 5}) unit->ApplyNetCommand(type, 7);
  // A message carries no path: the move gets none and starts nothing.
  EXPECT_EQ(Trace("StepProbe::"), (Lines{"StepProbe::AttackSequenceStep 1", "StepProbe::StartPathMove 0 7",
                                         "StepProbe::PathMoveStep 1"}));
  // 8: take-off (1) and landing (0).
  aircraft->air_status = AircraftUnit::kLanded;
  aircraft->ApplyNetCommand(8, 1);
  EXPECT_EQ(aircraft->flight_state, AircraftUnit::kTakingOff);
  // The take-off just ordered is cleared by hand, so that the landing order starts from an
  // aircraft without a manoeuvre.
  aircraft->flight_state = AircraftUnit::kNoManoeuvre;
  aircraft->ApplyNetCommand(8, 0);
  EXPECT_EQ(aircraft->flight_state, AircraftUnit::kLanding);
  EXPECT_EQ(log.Count("has no such operation yet"), 0);
  EXPECT_EQ(log.Count("is of another class"), 0);
}

TEST_F(EntityActions, SelfDestructMarksTheEntityAndKillsIt) {
  UnitTemplate* tank = Template(26, 1);
  Entity& unit = *Make(1, tank);
  unit.props.health = 80;
  // A starting value that differs from both outcomes: the -1 expected below shows that the count
  // is reset, since counting down would leave 6.
  thePlayerTable().records[1].unit_limit_count = 7;
  unit.ApplyNetCommand(28, 0);
  // The mark is set in addition to the usual signs of death, so a self-destruction can be told
  // from a loss in combat.
  EXPECT_TRUE(unit.props.flags & kEntityFlagSelfDestructed);
  EXPECT_EQ(unit.props.health, 0);
  EXPECT_EQ(unit.props.alive, 0);
  EXPECT_TRUE(unit.props.BeingDestroyed());
  EXPECT_EQ(thePlayerTable().records[1].unit_limit_count, -1);
}

// The sounds and texts these orders name are in the demo archive.
TEST(DemoData, OrderSoundsAndTextsAreInTheArchive) {
  // The program directory is global and is put back at the end, because other tests in the same
  // process depend on it.
  const std::string oldDir = pfs::ProgramDir();
  pfs::SetProgramDir(testsupport::RunDir());
  FileLibrary& lib = theFileLibrary();
  // Archives mounted earlier could otherwise supply a sound that the demo archive lacks.
  lib.UnmountAll();
  ASSERT_EQ(lib.Mount("data\\system.fs", 0), 1) << "run `make build` first";
  for (const char* sound : {"_effects\\mission_lock.wav", "_effects\\m_click_list.wav", "_effects\\btn_not_success.wav",
                            "_effects\\mission_experienceup.wav", "voice\\c015.wav", "voice\\c023.wav",
                            "voice\\war_ehqlowhealth.wav", "voice\\war_thqlowhealth.wav", "shots\\before_shot.wav"}) {
    const std::string path = std::string("data\\sounds\\") + sound;
    std::vector<uint8_t> wav;
    ASSERT_TRUE(lib.ReadWholeFile(path.c_str(), &wav)) << path;
    // A plain WAV header takes 44 bytes, so a longer file has content after it. The check also
    // guarantees the twelve bytes read next.
    ASSERT_GT(wav.size(), 44u) << path;
    // Bytes 0 to 3 hold RIFF and bytes 8 to 11 WAVE; the four between them are the file's size and
    // are skipped.
    EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4) + std::string(wav.begin() + 8, wav.begin() + 12), "RIFFWAVE");
  }
  TextDatabase texts;
  ASSERT_EQ(texts.LoadTextFile("data\\texts\\game.eng"), 1);
  for (const char* key : {"war_ehqlowhealth", "war_thqlowhealth", "war_unitdmg", "war_blddmg", "war_unitkilled",
                          "war_blddestr"})
    EXPECT_TRUE(texts.HasKey(key)) << key;
  // Each order needs two texts, the short one under ua_ for the tooltip and the one under hlua_
  // for the help line.
  for (const char* key : {"ua_repair", "ua_upgrade", "ua_rechargetarget", "ua_aimtarget", "hlua_repair",
                          "hlua_upgrade", "hlua_rechargetarget", "hlua_aimtarget"})
    EXPECT_TRUE(texts.HasKey(key)) << key;
  lib.UnmountAll();
  pfs::SetProgramDir(oldDir);
}

}  // namespace
