// The event manager's state machine: when conditions count, when events run, how their ends chain,
// and the unit filters the conditions share with the actions.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/CallTrace.h"
#include "objects/EntityWorldFixture.h"
#include "platform/fs/Fs.h"
#include "scenario/EventActions.h"
#include "scenario/EventManager.h"
#include "scenario/MissionRes.h"
#include "scenario/ScenarioEvent.h"

namespace {

class EventManagerTest : public EntityWorld {
 protected:
  void SetUp() override {
    EntityWorld::SetUp();
    EventManager::enabled = true;
    theInputLocks().Clear();
  }
  void TearDown() override {
    theEventManager().Clear();
    EventManager::enabled = false;
    EntityWorld::TearDown();
  }
  // The events of a file's text; the first frame of the mission follows unless asked not to.
  static void Events(const std::string& text, bool firstFrame = true) {
    ASSERT_EQ(LoadEventsText(text.c_str(), text.size()), 0);
    if (firstFrame) EventManager::ResetForMission();
  }
  // The names of the events that ran, in order.
  static std::vector<std::string> Runs() {
    std::vector<std::string> out;
    const std::string prefix = "EventManager: event ";
    for (const std::string& line : CallTraceLog())
      if (line.rfind(prefix, 0) == 0) out.push_back(line.substr(prefix.size(), line.size() - prefix.size() - 5));
    return out;
  }
  static uint32_t Flags(int i) { return theEventManager().GetEvent(i)->GetFlags(); }
  Entity* Unit(int player, UnitTemplate* t, int x, int z) {
    Entity* e = Make(player, t);
    e->props.x = x;
    e->props.y = z;
    return e;
  }
};

using Names = std::vector<std::string>;

TEST_F(EventManagerTest, AnEventWithoutConditionsRunsOnTheFirstFrameOnce) {
  Events("event { name \"intro\"; display_text_box \"hello\"; }");
  EXPECT_EQ(Runs(), Names{"intro"});
  EXPECT_STREQ(theEventManager().GetMissionText(), "hello");
  EXPECT_EQ(Flags(0), EVF_ACTIVATED | EVF_DONE);
  EventManager::OnButtonPressed(7);
  EventManager::OnTurn(2);
  EventManager::OnEnterPressed();
  EXPECT_EQ(Runs(), Names{"intro"});
}

TEST_F(EventManagerTest, StartConditionsCompleteInEitherOrderAndOnlyAfterActivation) {
  for (const bool enterFirst : {false, true}) {
    CallTraceClear();
    Events("event { name \"e\"; start_conds { button_pressed 0x7; enter_pressed; } }");
    if (enterFirst) EventManager::OnEnterPressed();
    else EventManager::OnButtonPressed(7);
    EXPECT_TRUE(Runs().empty());
    if (enterFirst) EventManager::OnButtonPressed(7);
    else EventManager::OnEnterPressed();
    EXPECT_EQ(Runs(), Names{"e"}) << enterFirst;
  }
  // Enter pressed while the event still waits for its activation does not count.
  CallTraceClear();
  Events("event { name \"late\"; activation_conds { button_pressed 0x1; } start_conds { enter_pressed; } }");
  EventManager::OnEnterPressed();
  EventManager::OnButtonPressed(1);
  EXPECT_EQ(Flags(0), EVF_ACTIVATED);
  EXPECT_TRUE(Runs().empty());
  EventManager::OnEnterPressed();
  EXPECT_EQ(Runs(), Names{"late"});
}

TEST_F(EventManagerTest, CreatedObjectsCountDownToExactlyZero) {
  UnitTemplate* tank = Template(26, TEMPLATE_UNIT);
  Events("event { name \"three\"; start_conds { objects_created 0 \"t26\" 3; } }\n"
         "event { name \"none\"; start_conds { objects_created 0 \"t26\" 0; } }\n"
         "event { name \"other\"; start_conds { objects_created 1 \"t26\" 1; } }");
  for (int i = 0; i < 5; ++i) {
    EventManager::OnObjectCreated(Unit(0, tank, 0, 0));
    EXPECT_EQ(Runs(), i < 2 ? Names{} : Names{"three"}) << i;
  }
}

// A load rebuilds the events from the mission's file, then the saved state file puts back the flags,
// the met words and the counts left of objects_created conditions: a half-done count goes on. A
// state file without the counts (an older save) starts them again.
TEST_F(EventManagerTest, AHalfDoneCreatedCountGoesOnAfterALoad) {
  ASSERT_TRUE(pfs::MakeDir("s"));
  UnitTemplate* tank = Template(26, TEMPLATE_UNIT);
  const std::string events =
      "event { name \"three\"; activation_conds { objects_created 0 \"t26\" 3; }\n"
      "  start_conds { enter_pressed; objects_created 0 \"t26\" 2; } }";
  const auto create = [&](int n) {
    for (int i = 0; i < n; ++i) EventManager::OnObjectCreated(Unit(0, tank, 0, 0));
  };
  // Saves the state file, rebuilds the events and loads it back; older: without the count lines.
  const auto saveAndLoad = [&](bool older) {
    ASSERT_EQ(SaveEventsFlags("s"), 0);
    std::string text = dir.ReadFile("s/event_flags.def");
    if (older) {
      std::string kept;
      std::istringstream lines(text);
      for (std::string line; std::getline(lines, line);)
        if (line.find("event_cond_count") == std::string::npos) kept += line + "\n";
      text = kept;
    }
    dir.WriteFile("s/event_flags.def", text);
    Events(events, false);
    EXPECT_EQ(LoadEventsFlags("s"), 0);
    theEventManager().awaitingFirstFrame = 0;  // the first frame of a loaded game resets nothing
  };

  Events(events);
  create(2);
  saveAndLoad(false);
  EXPECT_EQ(Flags(0), 0u);
  create(1);  // the third
  EXPECT_EQ(Flags(0), EVF_ACTIVATED);
  EventManager::OnEnterPressed();
  create(1);
  saveAndLoad(false);
  EXPECT_EQ(theEventManager().GetEvent(0)->GetStartCondition(0)->met, 1u);
  EXPECT_TRUE(Runs().empty());
  create(1);
  EXPECT_EQ(Runs(), Names{"three"});

  // An older file: the activation count starts again from 3.
  CallTraceClear();
  Events(events);
  create(2);
  saveAndLoad(true);
  create(2);
  EXPECT_EQ(Flags(0), 0u);
  create(1);
  EXPECT_EQ(Flags(0), EVF_ACTIVATED);
}

TEST_F(EventManagerTest, TurnConditionsAreJudgedEachTurn) {
  const char* events =
      "event { name \"early\"; start_conds { turn \"Less or equal\" 5; button_pressed 0x1; } }\n"
      "event { name \"late\"; start_conds { turn \"greater or equal\" 5; button_pressed 0x2; } }";
  struct Case {
    int turn;
    int button;
    bool buttonFirst;
    Names runs;
  };
  const Case cases[] = {
      {5, 1, true, {"early"}},   // the button, then a turn of 1-5
      {6, 1, true, {}},          // too late
      {3, 1, false, {}},         // "less or equal" is not kept met until the button
      {5, 2, false, {"late"}},   // "greater or equal" stays met from turn 5 on
      {4, 2, false, {}},
  };
  for (const Case& c : cases) {
    CallTraceClear();
    Events(events);
    if (c.buttonFirst) EventManager::OnButtonPressed(c.button);
    EventManager::OnTurn(c.turn);
    if (!c.buttonFirst) EventManager::OnButtonPressed(c.button);
    EXPECT_EQ(Runs(), c.runs) << c.turn << " " << c.button;
  }
  // A met "greater or equal" goes back to unmet on an earlier turn number.
  Events(events);
  EventManager::OnTurn(7);
  EXPECT_EQ(theEventManager().GetEvent(1)->GetStartCondition(0)->met, 1u);
  EventManager::OnTurn(2);
  EXPECT_EQ(theEventManager().GetEvent(1)->GetStartCondition(0)->met, 0u);
}

TEST_F(EventManagerTest, UnitsInSquareIsRetestedByEveryMoveOfAnyPlayer) {
  UnitTemplate* tank = Template(26, TEMPLATE_UNIT);
  // At most two of player 1's units in x 0..100, z 0..100 (upper bound first).
  const char* square = "event { name \"sq\"; start_conds { units_in_square \"#any\" 1 -2 0 100 100 0; } }";
  using Trigger = void (*)(Entity*);
  const Trigger triggers[] = {EventManager::OnObjectCreated, EventManager::OnObjectDestroyed,
                              EventManager::OnUnitMoved, EventManager::OnUnitPlaced};
  for (Trigger trigger : triggers) {
    CallTraceClear();
    Events(square);
    Entity* a = Unit(1, tank, 10, 10);
    Unit(1, tank, 100, 100);  // bounds are inclusive
    Unit(1, tank, 50, 0);
    Entity* stranger = Unit(2, tank, 50, 50);
    trigger(stranger);
    EXPECT_TRUE(Runs().empty());
    a->props.x = 101;  // a leaves the square
    trigger(stranger);
    EXPECT_EQ(Runs(), Names{"sq"});
    for (Entity* e = thePlayerTable().records[1].first_entity; e; e = e->next) e->props.x = -500;
  }
  // A dying unit no longer counts.
  CallTraceClear();
  Events(square);
  Entity* dying = Unit(1, tank, 1, 1);
  Unit(1, tank, 2, 2);
  Unit(1, tank, 3, 3);
  EventManager::OnObjectDestroyed(nullptr);
  EXPECT_TRUE(Runs().empty());
  dying->props.destruction_time = 0.0f;
  EventManager::OnObjectDestroyed(nullptr);
  EXPECT_EQ(Runs(), Names{"sq"});
}

TEST_F(EventManagerTest, EndedEventsChainWithinOneTrigger) {
  Events("event { name \"A\"; start_conds { button_pressed 0x7; } }\n"
         "event { name \"C\"; activation_conds { event_ended \"B\"; } }\n"
         "event { name \"B\"; activation_conds { event_ended \"a\"; } }\n"
         "event { activation_conds { event_ended \"\"; } }");
  EventManager::OnButtonPressed(7);
  EXPECT_EQ(Runs(), (Names{"A", "B", "C"}));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Flags(i), EVF_ACTIVATED | EVF_DONE) << i;
  EXPECT_EQ(Flags(3), 0u);  // a nameless event's end is never announced
}

TEST_F(EventManagerTest, AnEventMarkedDoneNeverRunsNorEnds) {
  Events("event { name \"A\"; start_conds { enter_pressed; } mark_event_done \"b\"; }\n"
         "event { name \"B\"; start_conds { space_pressed; } }\n"
         "event { name \"afterB\"; activation_conds { event_ended \"B\"; } }");
  EventManager::OnEnterPressed();
  EventManager::OnSpacePressed();
  EXPECT_EQ(Runs(), Names{"A"});
  EXPECT_EQ(Flags(1), EVF_ACTIVATED | EVF_DONE);
  // Switched off on the first frame by an event before it, it stays off.
  CallTraceClear();
  Events("event { name \"skip\"; mark_event_done \"later\"; }\n"
         "event { name \"later\"; }\n"
         "event { name \"alsoLater\"; start_conds { space_pressed; } }\n"
         "event { name \"off\"; mark_event_done \"alsoLater\"; }");
  EventManager::OnSpacePressed();
  EXPECT_EQ(Runs(), (Names{"skip", "off"}));
}

TEST_F(EventManagerTest, ADestructionAnnouncesItsEndAtTheNextOtherTrigger) {
  UnitTemplate* tank = Template(26, TEMPLATE_UNIT);
  // The count of objects_destroyed is not used: one destruction completes it.
  Events("event { name \"kill\"; start_conds { objects_destroyed 1 \"t26\" 3; } }\n"
         "event { name \"then\"; activation_conds { event_ended \"kill\"; } }");
  Entity* victim = Unit(1, tank, 0, 0);
  victim->props.destruction_time = 0.0f;  // dying is no hindrance here
  EventManager::OnObjectDestroyed(victim);
  EXPECT_EQ(Runs(), Names{"kill"});
  EXPECT_EQ(Flags(0), EVF_ACTIVATED | EVF_DONE | EVF_ENDED);
  EventManager::OnSpacePressed();
  EXPECT_EQ(Runs(), (Names{"kill", "then"}));
}

TEST_F(EventManagerTest, CameraEntryPointsDetachOnceEveryCameraConditionIsMet) {
  Events("event { name \"fwd\"; start_conds { camera_foward; } }\n"
         "event { name \"back\"; start_conds { camera_back; } }");
  EventManager& m = theEventManager();
  EXPECT_EQ(m.cameraArmed, 1);
  EventManager::OnCameraForward();
  EXPECT_EQ(m.cameraArmed, 1);
  EventManager::OnCameraBack();
  EXPECT_EQ(m.cameraArmed, 0);
  EXPECT_EQ(Runs(), (Names{"fwd", "back"}));
  m.ClearAllFlags();
  EventManager::OnCameraForward();
  EXPECT_EQ(Flags(0), 0u);
}

TEST_F(EventManagerTest, NothingFiresWhileDisabledOrBeforeTheFirstFrame) {
  Events("event { name \"e\"; start_conds { enter_pressed; } }");
  EventManager::enabled = false;
  EventManager::OnEnterPressed();
  EventManager::enabled = true;
  EXPECT_TRUE(Runs().empty());
  // Loaded, not yet on its first frame: an event without conditions waits for that frame.
  Events("event { name \"intro\"; }", false);
  EventManager::OnObjectCreated(nullptr);
  EventManager::OnEnterPressed();
  EXPECT_TRUE(Runs().empty());
  EventManager::ResetForMission();
  EXPECT_EQ(Runs(), Names{"intro"});
}

TEST_F(EventManagerTest, UnitFilters) {
  UnitTemplate* nashorn = Template(26, TEMPLATE_UNIT);
  nashorn->unit_type = UNIT_HEAVY_GROUND;
  UnitTemplate* infantry = Template(22, TEMPLATE_UNIT);
  infantry->unit_type = UNIT_LIGHT_GROUND;
  UnitTemplate* creator = Template(10, TEMPLATE_UNIT);
  creator->unit_type = UNIT_AIR;
  UnitTemplate* mine = Template(48, TEMPLATE_BUILDING);
  Entity* tank = Unit(0, nashorn, 0, 0);
  Entity* soldier = Unit(0, infantry, 0, 0);
  Entity* drone = Unit(0, creator, 0, 0);
  Entity* building = Unit(0, mine, 0, 0);
  soldier->props.SetEventName("Sarge");
  struct Case {
    const char* filter;
    Entity* e;
    bool match;
  };
  const Case cases[] = {
      {"T26", tank, true},        {"sarge", soldier, true},   {"t22", soldier, true},
      {"#anyunit", tank, true},   {"#anyunit", drone, false}, {"#anyunit", building, false},
      {"#ANY", building, true},   {"#infantry", soldier, true}, {"#infantry", tank, false},
      {"#ground", soldier, true}, {"#ground", drone, false},  {"#tank", tank, true},
      {"#armored", tank, true},   {"#armored", soldier, false}, {"#other", tank, false},
  };
  for (const Case& c : cases) EXPECT_EQ(EventManager::MatchUnitFilter(c.filter, c.e, true), c.match) << c.filter;
  // Dying: only a custom name still matches, and only without livingOnly.
  soldier->props.destruction_time = 0.0f;
  EXPECT_FALSE(EventManager::MatchUnitFilter("t22", soldier, true));
  EXPECT_TRUE(EventManager::NameOrFilter("SARGE", soldier, true));
  EXPECT_FALSE(EventManager::NameOrFilter(nullptr, soldier, false));
  // The search takes the first living match of the player, and refuses other player indices.
  EXPECT_EQ(EventManager::FindUnitByName("#anyunit", 0), tank);
  EXPECT_EQ(EventManager::FindUnitByName("t22", 0), nullptr);
  for (int player : {-1, 13, 0x7fffffff}) {
    EXPECT_EQ(EventManager::FindUnitByName("#any", player), nullptr);
    EXPECT_FALSE(EventManager::SquareTest(player, "#any", 0, 0, 1, 1, 0));
  }
}

}  // namespace
