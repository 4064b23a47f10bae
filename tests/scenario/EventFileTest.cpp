// The events file, the event records, the goals file and the event state of saved games.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>

#include "editor/MapEditor.h"
#include "platform/fs/Fs.h"
#include "scenario/GoalsFile.h"
#include "scenario/MissionRes.h"
#include "scenario/ScenarioEvent.h"
#include "scenario/SpawnPoints.h"
#include "services/FileLibrary.h"
#include "services/GoalList.h"
#include "services/LogCapture.h"
#include "support/TestSupport.h"

namespace {

// Feeds event, goal and event flag texts to their loaders and reads the results back from the
// global lists. Most tests build a text with Event, load it with Load and look at the records
// through Ev; those that need files write them into the fixture's temporary program directory, and
// refusals are counted in the captured log. Each Load rebuilds the event list, so records must be
// fetched again after it. The record test works on objects of its own, and the demo test reads the
// packed archive without the fixture.
int Load(const std::string& text) { return LoadEventsText(text.c_str(), text.size()); }
ScenarioEvent* Ev(int i) { return theEventList().Get(i); }
std::string Event(const std::string& body) { return "event {\n" + body + "}\n"; }

// Each test gets its own program directory, where relative paths such as "m" or "save/work" land,
// and its own log, so counts of messages start at zero.
class EventFile : public ::testing::Test {
 protected:
  // The two lists are global and would otherwise carry their entries into the next test.
  void TearDown() override {
    theEventList().Clear();
    theGoalList().Clear();
  }
  testsupport::TempProgramDir dir;
  LogCapture log;
};

TEST_F(EventFile, FlagsTakeEffectOnlyAfterTheConditions) {
  // The same flags word stands after the condition block in the first event and before it in the
  // second; only the first one sticks.
  ASSERT_EQ(Load(Event("name \"a\";\nstart_conds { enter_pressed; }\nflags 0x3;\n") +
                 Event("flags 0x3;\nactivation_conds { space_pressed; }\n")),
            0);
  ASSERT_EQ(theEventList().GetCount(), 2);
  EXPECT_EQ(Ev(0)->GetFlags(), EVF_ACTIVATED | EVF_DONE);
  EXPECT_EQ(Ev(1)->GetFlags(), 0u);
  EXPECT_STREQ(Ev(0)->GetName(), "a");
  EXPECT_EQ(Ev(1)->GetName(), nullptr);  // event_ended and mark_event_done never match it
}

// Each keyword's kind and where its arguments land.
TEST_F(EventFile, KeywordsFillTheirArgumentSlots) {
  // The argument slots are not cleared between commands: a keyword overwrites its own and the rest
  // keep what earlier keywords left. After units_in_square has filled six floats, turn changes the
  // first two and leaves 10 20 40 30 behind. Strings do not carry over. Code that reads a command
  // must therefore use only the slots its kind defines.
  ASSERT_EQ(Load(Event("start_conds {\n"
                       " button_pressed 0x7;\n"
                       " button_pressed 7;\n"
                       " objects_created 2 \"#tank\" 3;\n"
                       " units_in_square \"#any\" 1 2 10 20 40 30;\n"
                       " unit_action \"scout\" 0x1;\n"
                       " turn \"greater or equal\" 5;\n"
                       " turn \"Less or equal\" 4;\n"
                       " camera_pitch_down;\n"
                       " object_deselected \"x\";\n"
                       "}\n"
                       "goal_reached 1.9;\n"
                       "load_units 2.7 \"reinforcements\";\n"
                       "destroy_object 0x3 \"hq\";\n"
                       "activate_button 0x0E;\n"
                       "move_w_units 4;\n"
                       "create_object \"buggy\" 1 100 200;\n"
                       "camera_controls 5;\n"
                       "change_player \"p\" 9;\n")),
            0);
  ScenarioEvent* e = Ev(0);
  ASSERT_EQ(e->GetStartConditionCount(), 9);
  ASSERT_EQ(e->GetActionCount(), 8);
  struct Case {
    EventCommand* c;
    int kind;
    const char* string0;
    float floats[6];
    // Hex arguments land here as integers. A plain 7 after button_pressed is stored as the bit
    // pattern of 7.0f, whereas goal_reached 1.9 and load_units 2.7 are cut to 1 and 2.
    int32_t int0;
  };
  // Each row expects the leftovers of the rows before it, so a command inserted or moved in the
  // text changes the rows after it as well. The last row shows this best: the 9 of change_player
  // reaches none of the checked slots, which still hold the values of create_object and
  // camera_controls.
  const Case cases[] = {
      {e->GetStartCondition(0), EC_BUTTON_PRESSED, nullptr, {}, 7},
      {e->GetStartCondition(1), EC_BUTTON_PRESSED, nullptr, {}, std::bit_cast<int32_t>(7.0f)},
      {e->GetStartCondition(2), EC_OBJECTS_CREATED, "#tank", {2, 3}, std::bit_cast<int32_t>(7.0f)},
      {e->GetStartCondition(3), EC_UNITS_IN_SQUARE, "#any", {1, 2, 10, 20, 40, 30}, std::bit_cast<int32_t>(7.0f)},
      {e->GetStartCondition(4), EC_UNIT_ACTION, "scout", {1, 2, 10, 20, 40, 30}, 1},
      {e->GetStartCondition(5), EC_TURN, "greater or equal", {kTurnGreaterOrEqual, 5, 10, 20, 40, 30}, 1},
      {e->GetStartCondition(6), EC_TURN, "Less or equal", {kTurnLessOrEqual, 4, 10, 20, 40, 30}, 1},
      {e->GetStartCondition(7), EC_CAMERA_PITCH_DOWN, nullptr, {kTurnLessOrEqual, 4, 10, 20, 40, 30}, 1},
      {e->GetStartCondition(8), EC_OBJECT_DESELECTED, "x", {kTurnLessOrEqual, 4, 10, 20, 40, 30}, 1},
      {e->GetAction(0), EA_GOAL_REACHED, nullptr, {kTurnLessOrEqual, 4, 10, 20, 40, 30}, 1},
      {e->GetAction(1), EA_LOAD_UNITS, "reinforcements", {kTurnLessOrEqual, 4, 10, 20, 40, 30}, 2},
      {e->GetAction(2), EA_DESTROY_OBJECT, "hq", {kTurnLessOrEqual, 4, 10, 20, 40, 30}, 3},
      {e->GetAction(3), EA_ACTIVATE_BUTTON, nullptr, {kTurnLessOrEqual, 4, 10, 20, 40, 30}, 14},
      {e->GetAction(4), EA_MOVE_W_UNITS, nullptr, {4, 4, 10, 20, 40, 30}, 14},
      {e->GetAction(5), EA_CREATE_OBJECT, "buggy", {1, 100, 200, 20, 40, 30}, 14},
      {e->GetAction(6), EA_CAMERA_CONTROLS, nullptr, {1, 100, 200, 20, 40, 30}, 5},
      {e->GetAction(7), EA_CHANGE_PLAYER, "p", {1, 100, 200, 20, 40, 30}, 5},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.kind);
    ASSERT_NE(k.c, nullptr);
    EXPECT_EQ(k.c->kind, k.kind);
    EXPECT_EQ(k.c->met, 0u);
    if (k.string0)
      EXPECT_STREQ(k.c->GetString(0), k.string0);
    else
      EXPECT_EQ(k.c->GetStringCount(), 0);
    // All six floats are compared, not just those the keyword sets, to pin down the leftovers too.
    for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(k.c->GetFloat(i), k.floats[i]) << i;
    EXPECT_EQ(k.c->GetInt(0), k.int0);
  }
}

TEST_F(EventFile, KeywordsWithoutKindAreDropped) {
  // These keywords are accepted by the parser, so the file still loads, but they leave no command
  // behind. An event whose conditions are all dropped this way has nothing left to wait for.
  ASSERT_EQ(Load(Event("activation_conds {\n defined \"a\";\n not_defined \"b\";\n at_least_one \"c\" \"d\";\n"
                       " resource_accumulated \"iron\" 5;\n time \"x\" 3;\n}\n"
                       "set_strings \"a\" \"b\";\nwater_level 1 2 3 4 5 6;\n")),
            0);
  ASSERT_EQ(theEventList().GetCount(), 1);
  EXPECT_EQ(Ev(0)->GetActivationConditionCount(), 0);
  EXPECT_EQ(Ev(0)->GetActionCount(), 0);
}

TEST_F(EventFile, BrokenOrForeignFilesGiveNoEvents) {
  const char* const texts[] = {
      "start_conds { enter_pressed; }\n",        // the only block is not an event: skipped quietly
      "event { name \"a\"; \n",                  // unclosed
      "event { turn 3; }\n",                     // wrong parameters
      "event { start_conds { display_text_box \"x\"; } }\n",  // an action among the conditions
  };
  for (const char* t : texts) {
    SCOPED_TRACE(t);
    // An event is put in first, so the empty list afterwards proves that even a failed load clears
    // the old events.
    theEventList().Add();
    EXPECT_EQ(Load(t), 0);
    EXPECT_EQ(theEventList().GetCount(), 0);
  }
  // Three messages for four texts, as the first one is skipped without a message.
  EXPECT_EQ(log.Count("Parser exited with "), 3) << log.Text();
  theEventList().Add();
  // A missing file is told apart by -1, while a broken text gives 0; the list is emptied in both
  // cases.
  EXPECT_EQ(LoadEvents("nowhere"), -1);
  EXPECT_EQ(theEventList().GetCount(), 0);
}

// A file may not name players outside the 13 records, an unknown turn comparison, or paths
// where plain names belong.
TEST_F(EventFile, UnsafeArgumentsAreRefused) {
  // Eleven refusals are expected: both conditions, and nine of the thirteen actions. The four that
  // stay are player 12.5, which is cut to 12, player 0x0C, which is 12 as well, and the plain
  // names "quake" and "bell.wav".
  ASSERT_EQ(Load(Event("start_conds {\n"
                       " units_in_square \"#any\" 13 1 0 10 10 0;\n"
                       " turn \"sometimes\" 2;\n"
                       "}\n"
                       "create_object \"buggy\" -1 10 10;\n"
                       "create_object \"buggy\" 12.5 10 10;\n"
                       "load_units 13 \"units\";\n"
                       "destroy_object 0xFFFFFFFF \"hq\";\n"
                       "destroy_object 0x0C \"hq\";\n"
                       "terrain_change \"..\\\\x\";\n"
                       "terrain_change \"..\";\n"
                       "terrain_change \"quake\";\n"
                       "load_goals \"a/b\";\n"
                       "load_goals \"c:goals\";\n"
                       "load_units 0 \"\\\\units\";\n"
                       "play_sound \"..\";\n"
                       "play_sound \"bell.wav\";\n")),
            0);
  ScenarioEvent* e = Ev(0);
  // The conditions stay, so the event keeps waiting for them; neither can ever count.
  ASSERT_EQ(e->GetStartConditionCount(), 2);
  // The refused player number stays in the slot as written, so whoever evaluates the condition has
  // to check it with IsEventPlayerValid before indexing the player records.
  EXPECT_FLOAT_EQ(e->GetStartCondition(0)->GetFloat(0), 13);
  EXPECT_FALSE(IsEventPlayerValid(13));
  // The unknown comparison leaves neither code in slot 0, so the condition cannot be mistaken for
  // one of the two real comparisons.
  EXPECT_NE(e->GetStartCondition(1)->GetFloat(0), kTurnLessOrEqual);
  EXPECT_NE(e->GetStartCondition(1)->GetFloat(0), kTurnGreaterOrEqual);
  ASSERT_EQ(e->GetActionCount(), 4);
  EXPECT_EQ(e->GetAction(0)->kind, EA_CREATE_OBJECT);
  EXPECT_EQ(e->GetAction(1)->kind, EA_DESTROY_OBJECT);
  EXPECT_STREQ(e->GetAction(2)->GetString(0), "quake");
  EXPECT_STREQ(e->GetAction(3)->GetString(0), "bell.wav");
  EXPECT_EQ(log.Count("refused"), 11) << log.Text();
  EXPECT_EQ(log.Count("turn comparison \"sometimes\" refused"), 1);
}

TEST(ScenarioEventRecord, EditingOperations) {
  ScenarioEvent e;
  // An empty name counts as no name and reads back as null.
  e.SetName("");
  EXPECT_EQ(e.GetName(), nullptr);
  const float floats[8] = {1, 2};
  const int32_t ints[8] = {7};
  // The last argument becomes the flags of the event, not of the condition, and the result is the
  // index of the new command.
  EXPECT_EQ(e.AddActivationCondition(EC_TURN, nullptr, floats, ints, 5), 0);
  EXPECT_EQ(e.GetFlags(), 5u);
  StringList s;
  s.Add("a");
  s.Add("b");
  EXPECT_EQ(e.AddAction(EA_PLAY_SOUND, &s, nullptr, nullptr), 0);
  EXPECT_EQ(e.AddAction(EA_MISSION_LOST, nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(e.AddAction(EA_DESTROY_OBJECT, nullptr, nullptr, nullptr), 2);

  EventCommand* c = e.GetActivationCondition(0);
  // A command added without a string list still has one string, the placeholder "<>"; past the end
  // GetString gives null.
  EXPECT_STREQ(c->GetString(0), "<>");
  EXPECT_EQ(c->GetString(1), nullptr);
  EXPECT_EQ(e.GetAction(0)->GetStringCount(), 2);
  EXPECT_EQ(e.GetAction(3), nullptr);
  EXPECT_EQ(e.GetAction(-1), nullptr);

  // The same kind changes nothing; another resets strings, floats and met, not the ints.
  c->SetMet(1);
  e.SetActivationConditionKind(EC_TURN, 0);
  EXPECT_TRUE(c->IsMet());
  e.SetActivationConditionKind(EC_OBJECT_VISIBLE, 0);
  EXPECT_EQ(c->kind, EC_OBJECT_VISIBLE);
  EXPECT_FALSE(c->IsMet());
  // This float was 2 before the change of kind, while the int below keeps its 7.
  EXPECT_FLOAT_EQ(c->GetFloat(1), 0);
  EXPECT_EQ(c->GetInt(0), 7);
  c->SetString(1, "second");
  EXPECT_STREQ(c->GetString(1), "second");
  // The event has no start conditions, so index 0 is already past the end.
  e.SetStartConditionKind(EC_TURN, 0);  // out of range: nothing

  // Removing moves the last command into the hole.
  e.RemoveAction(0);
  ASSERT_EQ(e.GetActionCount(), 2);
  EXPECT_EQ(e.GetAction(0)->kind, EA_DESTROY_OBJECT);
  EXPECT_EQ(e.GetAction(1)->kind, EA_MISSION_LOST);
  e.RemoveAction(5);
  EXPECT_EQ(e.GetActionCount(), 2);

  EventList list;
  ScenarioEvent* a = list.Add();
  list.Add();
  ScenarioEvent* last = list.Add();
  // The event list fills holes in the same way: the third event moves to index 0.
  EXPECT_EQ(list.Remove(a), 1);
  EXPECT_EQ(list.Get(0), last);
  // e was never in this list, so nothing is removed and the result is 0.
  EXPECT_EQ(list.Remove(&e), 0);
  EXPECT_EQ(list.IndexOf(last), 0);
}

// ---- goals ----

TEST_F(EventFile, GoalsLoadSaveAndReset) {
  // The second argument of add_goal is the reached flag. mission_name may stand in the same block
  // and adds no goal.
  dir.WriteFile("m/goals.def", std::string("resource {\n\tadd_goal \"g_a\" 0;\n\tadd_goal \"g_b\" 1;\n"
                                           "\tmission_name \"ignored\";\n}\n"));
  LoadGoals("m");
  GoalList& goals = theGoalList();
  ASSERT_EQ(goals.GetCount(), 2);
  EXPECT_STREQ(goals.Get(0)->text, "g_a");
  EXPECT_FALSE(goals.Get(0)->reached);
  EXPECT_TRUE(goals.Get(1)->reached);

  // A save keeps the flags; the file ends with "}" and no line end, which the reader takes.
  goals.Add(nullptr);  // a goal without a key is not written
  pfs::MakeDir("save");
  pfs::MakeDir("save\\work");
  // False writes the reached flags as they are; true, used further down, writes them all as 0 so
  // the goals start afresh.
  ASSERT_EQ(theMapEditor().SaveGoals(false), 0);
  EXPECT_EQ(dir.ReadFile("save/work/goals.def"),
            "resource {\n\tadd_goal \"g_a\" 0;\n\tadd_goal \"g_b\" 1;\n}");
  // Without a name the saved game's file wins over the mission's.
  dir.WriteFile("m/goals.def", std::string("resource {\n\tadd_goal \"other\" 1;\n}\n"));
  // The mission's file now holds a single goal, so the two goals found below can only come from
  // the save.
  LoadGoals("m");
  ASSERT_EQ(goals.GetCount(), 2);
  EXPECT_TRUE(goals.Get(1)->reached);

  ASSERT_EQ(theMapEditor().SaveGoals(true), 0);
  EXPECT_EQ(dir.ReadFile("save/work/goals.def"),
            "resource {\n\tadd_goal \"g_a\" 0;\n\tadd_goal \"g_b\" 0;\n}");

  // A named file of the directory; a missing one empties the list quietly, a broken one says so.
  LoadGoals("m", "goals.def");
  // Naming the file bypasses the saved game, even though save/work/goals.def still exists.
  ASSERT_EQ(goals.GetCount(), 1);
  EXPECT_STREQ(goals.Get(0)->text, "other");
  LoadGoals("m", "missing.def");
  EXPECT_EQ(goals.GetCount(), 0);
  EXPECT_EQ(log.Count("LoadGoals"), 0) << log.Text();
  // The closing brace of the block is missing, which makes the file broken rather than absent.
  dir.WriteFile("m/broken.def", std::string("resource {\n\tadd_goal \"a\" 1;\n"));
  LoadGoals("m", "broken.def");
  EXPECT_EQ(goals.GetCount(), 0);
  EXPECT_EQ(log.Count("LoadGoals: m\\broken.def is no goals file"), 1) << log.Text();
}

TEST_F(EventFile, GoalsFilesWithoutOneBlockGiveNoGoals) {
  // In order: two blocks where exactly one is allowed, a goal without its reached flag, and no
  // block at all.
  const char* const texts[] = {
      "resource {\n\tadd_goal \"a\" 1;\n}\nresource {\n}\n",
      "resource {\n\tadd_goal \"a\";\n}\n",
      "",
  };
  for (const char* t : texts) {
    // An old goal is added first, so the count of 0 shows that a rejected text still empties the
    // list.
    theGoalList().Add("old");
    LoadGoalsText(t, std::strlen(t));
    EXPECT_EQ(theGoalList().GetCount(), 0) << t;
  }
  EXPECT_EQ(log.Count("is no goals file"), 3) << log.Text();
}

TEST_F(EventFile, SaveGoalsKeepsTheOldFileWhenItCannotWrite) {
  dir.WriteFile("save/work/goals.def", std::string("old"));
  // Writing a file below goals.def.tmp makes that name a directory, so the save cannot create its
  // temporary file there. The save must then fail before it touches the old goals.def.
  dir.WriteFile("save/work/goals.def.tmp/x", std::string());
  theGoalList().Add("g");
  EXPECT_EQ(theMapEditor().SaveGoals(false), -1);
  EXPECT_EQ(dir.ReadFile("save/work/goals.def"), "old");
}

// ---- event state of saved games ----

TEST_F(EventFile, EventFlagsAndMetWordsSurviveASave) {
  // The conditions differ in number and kind from event to event, so a word restored to the wrong
  // event or position would show.
  const std::string events = Event("name \"a\";\nactivation_conds { enter_pressed; space_pressed; }\n"
                                   "start_conds { button_pressed 0x7; }\ndisplay_text_box \"x\";\n") +
                             Event("start_conds { camera_up; camera_down; camera_left; }\n") + Event("mission_lost;\n");
  ASSERT_EQ(Load(events), 0);
  Ev(0)->SetFlags(EVF_ACTIVATED);
  Ev(0)->GetActivationCondition(1)->SetMet(1);
  // The top bit is set to check that the whole 32-bit word is saved, not just whether the
  // condition is met.
  Ev(0)->GetStartCondition(0)->SetMet(0x80000001u);
  Ev(1)->GetStartCondition(2)->SetMet(1);
  Ev(2)->SetFlags(EVF_ACTIVATED | EVF_DONE | EVF_ENDED);
  pfs::MakeDir("s");
  ASSERT_EQ(SaveEventsFlags("s"), 0);
  // Kept to compare with a second save after loading: the two must match byte for byte, so nothing
  // is lost or changed on the way.
  const std::string first = dir.ReadFile("s/event_flags.def");

  ASSERT_EQ(Load(events), 0);  // fresh events, every word 0
  EXPECT_EQ(LoadEventsFlags("s"), 0);
  EXPECT_EQ(Ev(0)->GetFlags(), EVF_ACTIVATED);
  EXPECT_EQ(Ev(0)->GetActivationCondition(0)->met, 0u);
  EXPECT_EQ(Ev(0)->GetActivationCondition(1)->met, 1u);
  EXPECT_EQ(Ev(0)->GetStartCondition(0)->met, 0x80000001u);
  EXPECT_EQ(Ev(1)->GetStartCondition(2)->met, 1u);
  EXPECT_EQ(Ev(2)->GetFlags(), EVF_ACTIVATED | EVF_DONE | EVF_ENDED);
  ASSERT_EQ(SaveEventsFlags("s"), 0);
  EXPECT_EQ(dir.ReadFile("s/event_flags.def"), first);
  // A line holds the index of the event and then one word per start condition.
  EXPECT_NE(first.find("event_stcond_flags 0x00 0x80000001;"), std::string::npos) << first;
}

TEST_F(EventFile, EventFlagsForOtherEventsAreIgnored) {
  ASSERT_EQ(Load(Event("start_conds { camera_up; }\n")), 0);
  // Only event 0 exists, with one start condition. Indices 5 and 0xFFFFFFFF, which is -1 if read
  // as signed, must reach no event, and of the three condition words only the first has a place to
  // go.
  dir.WriteFile("s/event_flags.def", std::string("resource {\n\tevent_flags 0x05 0x3;\n\tevent_flags 0xFFFFFFFF 0x3;\n"
                                                 "\tevent_stcond_flags 0x00 0x1 0x1 0x1;\n}\n"));
  EXPECT_EQ(LoadEventsFlags("s"), 0);
  EXPECT_EQ(Ev(0)->GetFlags(), 0u);
  EXPECT_EQ(Ev(0)->GetStartCondition(0)->met, 1u);
}

// The demo mission's events and goals as `make build` packs them.
TEST(DemoMissionEvents, LoadCleanly) {
  // The program directory is global, so it is kept here and put back at the end for the tests that
  // follow.
  std::string oldDir = pfs::ProgramDir();
  pfs::SetProgramDir(testsupport::RunDir());
  FileLibrary& lib = theFileLibrary();
  // Removes archives that earlier tests may have left mounted, so the files below come from
  // system.fs.
  lib.UnmountAll();
  ASSERT_EQ(lib.Mount("data\\system.fs", 0), 1) << "run `make build` first";
  {
    LogCapture log;
    const char* m1 = "data\\scenarios\\demo\\m1";
    EXPECT_EQ(LoadEvents(m1), 0);
    LoadGoals(m1);
    // Refused commands are dropped and parse errors still return 0, so the log has to be checked
    // besides the return value.
    EXPECT_EQ(log.Count("refused"), 0) << log.Text();
    EXPECT_EQ(log.Count("Parser exited"), 0) << log.Text();
    ASSERT_EQ(theEventList().GetCount(), 10);
    EXPECT_STREQ(theEventList().Get(0)->GetName(), "intro");
    EXPECT_EQ(theEventList().Get(0)->GetActionCount(), 4);
    EXPECT_EQ(theEventList().Get(1)->GetStartCondition(0)->GetInt(0), 7);
    EXPECT_FLOAT_EQ(theEventList().Get(6)->GetActivationCondition(0)->GetFloat(0), kTurnGreaterOrEqual);
    EXPECT_EQ(theGoalList().GetCount(), 2);
    // Loading events and goals does not touch these two files, so their presence in the archive is
    // checked separately.
    EXPECT_TRUE(lib.FileExists("data\\scenarios\\demo\\m1\\quake\\xcl8180"));
    EXPECT_TRUE(lib.FileExists("data\\scenarios\\demo\\m1\\reinforcements"));
  }
  // This test has no fixture to clean up after it, so it empties the global lists itself.
  theEventList().Clear();
  theGoalList().Clear();
  lib.UnmountAll();
  pfs::SetProgramDir(oldDir);
}

}  // namespace
