// What event actions do: the input locks, the text box, goals and the mission end, the searches
// for named entities, and the terrain change.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ai/AIT.h"
#include "core/GameState.h"
#include "core/CallTrace.h"
#include "objects/EntityWorldFixture.h"
#include "platform/fs/Fs.h"
#include "scenario/CommandFilter.h"
#include "scenario/EventActions.h"
#include "screens/GameView.h"
#include "scenario/GameOptions.h"
#include "scenario/EventManager.h"
#include "scenario/MissionServices.h"
#include "scenario/ScenarioEvent.h"
#include "services/GoalList.h"
#include "services/LogCapture.h"
#include "services/TextDatabase.h"
#include "units/AircraftUnit.h"

namespace {

// Runs small event scripts through the real loader and event manager and checks what each action
// changes. Run wraps the actions in one event without conditions, loads it and fires the mission's
// first frame, so the effects are there when it returns. They land in global state (input locks,
// text box, goals, game state, entities), which carries over from one Run to the next within a
// test; SetUp and TearDown reset the locks, the goals and the game state. The terrain test calls
// ChangeTerrain directly.
class EventActionsTest : public EntityWorld {
 protected:
  void SetUp() override {
    EntityWorld::SetUp();
    theInputLocks().Clear();
    theGoalList().Clear();
    theGameState = GS_InGame;
  }
  void TearDown() override {
    theEventManager().Clear();
    theInputLocks().Clear();
    theGoalList().Clear();
    theGameState = GS_MainMenu;
    EntityWorld::TearDown();
  }
  // Runs the actions of a one-event file at once, as its first frame would.
  static void Run(const std::string& actions) {
    const std::string text = "event { " + actions + " }";
    // A 0 does not prove that the actions parsed: a text the parser rejects also gives 0 and
    // leaves no events. A misspelt action therefore shows up only as a missing effect.
    ASSERT_EQ(LoadEventsText(text.c_str(), text.size()), 0);
    // Events are enabled for this one call, so entities a test creates or deletes outside Run
    // trigger nothing.
    EventManager::enabled = true;
    EventManager::ResetForMission();
    EventManager::enabled = false;
  }
};

TEST_F(EventActionsTest, ButtonLockLetsOnlyTheAllowedIdsThrough) {
  const InputLocks& locks = theInputLocks();
  Run("deactivate_buttons; activate_button 0x5;");
  EXPECT_TRUE(locks.ButtonAllowed(5));
  EXPECT_FALSE(locks.ButtonAllowed(6));
  EXPECT_FALSE(theCommandFilter().Allows(0x2000040));
  // Id 0 lifts the whole lock instead of adding one more id: button 6 passes again, and so does
  // the command.
  Run("activate_button 0x0;");
  EXPECT_TRUE(locks.ButtonAllowed(6));
  EXPECT_TRUE(theCommandFilter().Allows(0x2000040));
}

TEST_F(EventActionsTest, MouseLockAndItsPartialRelease) {
  const InputLocks& locks = theInputLocks();
  Run("deactivate_mouse; activate_mbutton 8;");
  EXPECT_TRUE(locks.MouseInputAllowed(kMouseBitWheel));
  for (int bit : {kMouseBitLeft, kMouseBitRight, kMouseBitMiddle}) EXPECT_FALSE(locks.MouseInputAllowed(bit)) << bit;
  theGameState = GS_MissionWon;  // only the game view is locked
  EXPECT_TRUE(locks.MouseInputAllowed(kMouseBitLeft));
  theGameState = GS_InGame;
  // The tutorial's escape key frees everything and closes the text box.
  Run("deactivate_buttons; display_text_box \"stuck\";");
  // The mouse lock still comes from the first Run, since loading new events leaves the locks
  // alone, so this one call has to free both the mouse and the buttons.
  ClearTutorialLocks();
  EXPECT_TRUE(locks.MouseInputAllowed(kMouseBitLeft));
  EXPECT_TRUE(locks.ButtonAllowed(99));
  EXPECT_EQ(theEventManager().GetMissionText(), nullptr);
}

TEST_F(EventActionsTest, TextBoxShowsTranslationKeyOrCloses) {
  theTextDatabase().SetText("ev_test_hello", "Hello, commander");
  struct Case {
    const char* action;
    const char* shown;  // null: closed
  };
  const Case cases[] = {{"display_text_box \"ev_test_hello\";", "Hello, commander"},
                        {"display_text_box \"no_such_key\";", "no_such_key"},
                        {"display_text_box \"-\";", nullptr}};
  for (const Case& c : cases) {
    // A text is set beforehand, so the null expected for "-" has to come from closing an open box.
    theEventManager().SetMissionText("before");
    Run(c.action);
    EXPECT_STREQ(theEventManager().GetMissionText(), c.shown) << c.action;
  }
}

TEST_F(EventActionsTest, TheLastGoalWinsTheMissionInTheSameAction) {
  theGoalList().Add("g0");
  theGoalList().Add("g1");
  Run("goal_reached 0;");
  EXPECT_EQ(theGameState, GS_InGame);
  // Drops what the first goal traced, so that the one sound counted below belongs to the winning
  // goal.
  CallTraceClear();
  Run("goal_reached 1;");
  EXPECT_EQ(theGameState, GS_MissionWon);
  EXPECT_EQ(Trace("SoundManager::PlayEffect mission_curenttarget.wav").size(), 1u);
  // A mission without goals (its goals file missing or broken) is never won by goal_reached.
  theGoalList().Clear();
  theGameState = GS_InGame;
  // An empty list has no unreached goal left, yet that must not count as a win, whichever index is
  // named.
  Run("goal_reached 0; goal_reached 7;");
  EXPECT_EQ(theGameState, GS_InGame);
}

TEST_F(EventActionsTest, DestroyObjectSearchesTheActionsPlayerTheOthersTheLocalOne) {
  UnitTemplate* tank = Template(26, TEMPLATE_UNIT);
  Entity* theirs = Make(1, tank);
  theirs->props.SetEventName("target");
  theirs->props.health = 50;
  theCameraGlide().on = false;
  // These three actions carry no player index and look among the local player's entities, while
  // the target belongs to player 1.
  Run("remove_thq \"target\"; select_object \"target\"; center_object \"target\";");
  EXPECT_EQ(theirs->props.health, 50);
  EXPECT_FALSE(theCameraGlide().on);  // not the local player's: no centring
  Run("destroy_object 0x1 \"target\";");
  EXPECT_LE(theirs->props.health, 0);
  // Player indices outside the table find nothing.
  Entity* again = Make(1, tank);
  again->props.SetEventName("target");
  again->props.health = 50;
  // 0xd is 13, one past the last player index, 12.
  Run("destroy_object 0xd \"target\";");
  EXPECT_EQ(again->props.health, 50);
}

TEST_F(EventActionsTest, RemovingTheHeadquartersDoesNotLoseTheMissionDestroyingItDoes) {
  UnitTemplate* hq = Template(68, TEMPLATE_BUILDING);
  for (const bool remove : {true, false}) {
    theGameState = GS_InGame;
    // Built by hand rather than with Make, because the test itself unlinks the entity and reports
    // its deletion.
    auto* e = new Entity();
    e->tmpl = hq;
    AddToPlayerList(e, 0);
    e->props.SetEventName("hq");
    e->props.health = 10;
    Run(remove ? "remove_thq \"hq\";" : "destroy_object 0x0 \"hq\";");
    // Both actions bring the health to 0 or below, so the difference can only show in the game
    // state once the deletion is reported.
    EXPECT_LE(e->props.health, 0);
    RemoveFromPlayerList(e);
    OnEntityDeleted(e);
    EXPECT_EQ(theGameState, remove ? GS_InGame : GS_MissionLost) << remove;
  }
}

TEST_F(EventActionsTest, MarkerCameraAndSelection) {
  UnitTemplate* marker = Template(77, TEMPLATE_HELPER);
  marker->name = "mwunits";
  Entity* m = Make(11, marker);
  m->props.x = 300;
  m->props.height = 20;
  m->props.y = -40;
  // The marker is found by its template name, as it has no event name. Its props.y is the
  // horizontal map coordinate that ends up as the third component of the target; props.height is
  // the vertical one.
  Run("move_w_units 0; camera_controls 6;");
  EXPECT_EQ(theGameStateStruct().moveUnitsMarkerSet, 1);
  EXPECT_EQ(theGameStateStruct().moveUnitsTarget[2], -40.0f);
  EXPECT_EQ(theGameOptions().cammode, 1);
  EXPECT_EQ(theGameOptions().stratcam, 1);
  // Switched on first, so that the next action is seen to turn it off.
  theCameraController().UnitCameraOn = true;
  Run("camera_controls 16;");
  EXPECT_EQ(theGameOptions().stratcam, 0);
  EXPECT_FALSE(theCameraController().UnitCameraOn);
  // Deselecting unlinks the entity from the chain only.
  UnitTemplate* tank = Template(26, TEMPLATE_UNIT);
  Entity* a = Make(0, tank);
  Entity* b = Make(0, tank);
  a->props.SetEventName("a");
  theViewInput().SelectedEntity = a;
  a->next_selected = b;
  Run("deselect_object \"a\";");
  EXPECT_EQ(theViewInput().SelectedEntity, b);
  EXPECT_EQ(a->next_selected, nullptr);
}

TEST_F(EventActionsTest, TerrainChangeReseatsWhatStandsOnTheCluster) {
  std::unique_ptr<Grid> grid = LandGrid();
  grid->set_mission_dir("data\\maps\\m");
  GridCluster* c = grid->get_cluster_at(128, 128);
  // The replacement: the same cluster 40 units higher, and a file that only looks like one.
  std::fill(c->heights, c->heights + 4096, uint8_t{60});
  ASSERT_TRUE(pfs::MakeDir("data") && pfs::MakeDir("data\\maps") && pfs::MakeDir("data\\maps\\m") && pfs::MakeDir("data\\maps\\m\\raised"));
  // save_cluster writes into the current mission directory, so the grid points at "raised" during
  // the save and back at the mission afterwards.
  grid->set_mission_dir("data\\maps\\m\\raised");
  ASSERT_EQ(grid->save_cluster(128, 128), 0);
  grid->set_mission_dir("data\\maps\\m");
  dir.WriteFile("data/maps/m/raised/xclZZ01", "not a cluster");
  // The cluster in memory goes back to the low ground, so the later rise can come only from the
  // saved file.
  std::fill(c->heights, c->heights + 4096, uint8_t{20});
  c->invalidate_cells();

  UnitTemplate* tank = Template(26, TEMPLATE_UNIT);
  UnitTemplate* plane = Template(2, TEMPLATE_UNIT);
  plane->unit_type = UNIT_AIR;
  Entity* ground = Make(0, tank);
  Entity* air = Make<AircraftUnit>(0, plane);
  air->props.SetGridMode(GRID_MODE_STATIC);  // parked
  for (Entity* e : {ground, air}) e->SetPosition(96, 96, 0, true, true);
  ASSERT_EQ(grid->get_cluster_at(128, 128)->cell(1, 1)->objects.size(), 2u);
  const float before = grid->height_at(96, 96);
  // Two computer players whose AIs both survey the cluster: each hears of the change and follows
  // the reloaded cluster.
  PlayerTable& players = thePlayerTable();
  for (int p : {0, 1}) {
    players.records[p].control = PLAYER_COMPUTER;
    TAIIsleCluster& r = players.records[p].tactical_ai->clusters[0][0][0];
    r.cluster = c;
    r.clusterX = r.clusterY = 128;
  }
  LogCapture log;
  EXPECT_EQ(ChangeTerrain("raised"), 1);
  for (int p : {0, 1}) {
    // Asks the grid again instead of comparing with c, because the reload may have replaced the
    // cluster c points to.
    EXPECT_EQ(players.records[p].tactical_ai->clusters[0][0][0].cluster, grid->get_cluster_at(128, 128)) << p;
    players.records[p].tactical_ai->clusters[0][0][0].cluster = nullptr;
    players.records[p].control = PLAYER_PASSIVE;
  }
  size_t lines = 0;
  for (size_t at = 0; (at = log.Text().find("\n Terrain info : SQUARES COUNT", at)) != std::string::npos; ++at) ++lines;
  EXPECT_EQ(lines, 128u);  // 64 squares for each of the two AIs
  const float after = grid->height_at(96, 96);
  EXPECT_GT(after, before);
  // props.height is a whole number and loses the fraction; anim_position.y keeps the exact ground
  // height.
  EXPECT_EQ(ground->props.height, static_cast<int>(after));
  EXPECT_EQ(ground->props.anim_position.y, after);
  // The parked aircraft rests 60 units above the ground. The ground height is cut to a whole
  // number before the 60 is added.
  EXPECT_EQ(air->props.height, static_cast<int>(after) + 60);
  EXPECT_EQ(air->props.anim_position.y, after + 60.0f);
  // The file with the bad name is only reported: the change as a whole still returned 1 above.
  EXPECT_NE(log.Text().find("\"data\\maps\\m\\raised\\xclZZ01\" is no cluster file name"), std::string::npos);
  // Both stand in the new cluster's cells.
  EXPECT_FALSE(grid->get_cluster_at(128, 128)->cell(1, 1)->objects.empty());
  // Names that climb out of the mission are refused.
  for (const char* bad : {"..\\x", "a\\b", "/abs"}) EXPECT_EQ(ChangeTerrain(bad), 0) << bad;
  // The local unique_ptr frees the grid at the end of the test, so the global must not go on
  // pointing at it.
  theGrid = nullptr;
}

}  // namespace
