// The economy headquarters: its income and capacities, the hand-out of its creators, the
// buildings' creator counts, the gate, the build menu and placement, and what its save keeps.
#include "buildings/BHQEconomyMode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ai/EAIController.h"
#include "core/RunFrame.h"
#include "objects/EntityWorldFixture.h"
#include "screens/PlacementState.h"
#include "services/GameConstants.h"
#include "services/LogCapture.h"
#include "support/CreatorPad.h"
#include "support/TechTree.h"
#include "support/TemplateFixture.h"
#include "services/TextDatabase.h"
#include "terrain/GridTypes.h"
#include "terrain/GridCluster.h"
#include "units/UnitCreator.h"
#include "units/UnitProjection.h"

namespace {

// Puts a headquarters at the origin of a land grid and drives it by hand. The usual path is a Site
// that needs creators, a Drone resting on the pad, AskForCreator to queue a request, one Update of
// the headquarters to match the two, and FlyUntilLanded to carry the creator over.
class EconomyHQ : public EntityWorld {
 protected:
  void SetUp() override {
    EntityWorld::SetUp();
    grid = LandGrid();
    hq = Make<BHQEconomyMode>(0, Template(62, 0));
    // At the origin, so a site's coordinates give its distance from the headquarters directly.
    hq->SetPosition(0, 0, 0, true, false);
    hq->initial_creators_made = 1;  // the tests bring their own creators
    droneTemplate = Template(10, 1);
    SetTime(100.0f);
  }
  void TearDown() override {
    theTemplateLists().Clear();
    // The placement state is global, and a building left in it would carry over into the next
    // test.
    thePlacementState() = PlacementState();
    grid.reset();
    EntityWorld::TearDown();
  }
  // Both clocks have to move together: the tests pass now to Update, while other code may read the
  // time from theFrameClock.
  void SetTime(float t) {
    now = t;
    theFrameClock().gameTime = t;
  }
  BuildingBase* Site(int x, int y, int type = 50) {
    BuildingBase* b = Make<BuildingBase>(0, Template(type, 0));
    b->SetPosition(x, y, 0, true, false);
    // A site waits for its creators, so it must not be left in the state Make gave it.
    b->state = AwaitingCreator;
    return b;
  }
  // A registered creator resting on the pad.
  UnitCreator* Drone() { return testsupport::RestOnPad(Make<UnitCreator>(0, droneTemplate), hq); }
  // A new creator asked for by the site, sent and landed there.
  UnitCreator* SendOne(BuildingBase* site) {
    // The creator is made before the Update, which can hand out only those already free. It should
    // be the only free one, or another may be sent and this one never flies.
    UnitCreator* d = Drone();
    hq->AskForCreator(Id(site), 1);
    hq->Update(now);
    FlyUntilLanded(d);
    return d;
  }
  void FlyUntilLanded(UnitCreator* d) {
    // Steps of 0.1 seconds with a limit of 120, so a creator that never lands ends the loop and
    // does not hang the test. The loop reports nothing itself, and the callers check the counts
    // afterwards.
    for (float end = now + 120.0f; d->IsFlying() && now < end;) {
      SetTime(now + 0.1f);
      d->Update(now);
    }
  }
  static int Id(const Entity* e) { return static_cast<int>(e->props.id); }
  static UnitCreator* Creator(int id) {
    // The cast gives null both for an id nobody has and for an entity that is not a creator.
    return dynamic_cast<UnitCreator*>(theGameServer().FindEntityById(static_cast<uint32_t>(id)));
  }

  std::unique_ptr<Grid> grid;
  BHQEconomyMode* hq = nullptr;
  UnitTemplate* droneTemplate = nullptr;
  float now = 0.0f;
};

// ---- Income and capacities ----

TEST_F(EconomyHQ, IncomeFollowsTheGameClockForTheLocalAndComputerPlayersOnly) {
  struct Case {
    const char* what;
    int owner;
    int control;
    bool network;
    int speed;
    float factor;  // 0: no income
  } cases[] = {{"local player", 0, PLAYER_HUMAN, false, 0, 1.0f},
               {"computer player", 1, PLAYER_COMPUTER, false, 0, 1.0f},
               {"someone else's", 1, PLAYER_HUMAN, false, 0, 0.0f},
               {"network game at speed 1", 0, PLAYER_HUMAN, true, 1, 1.4f},
               {"network game at speed 2", 0, PLAYER_HUMAN, true, 2, 2.4f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PlayerRecord& rec = thePlayerTable().records[c.owner];
    rec.control = c.control;
    theGameServer().NetworkGameActive = c.network;
    theGameOptions().mpGameSpeed = c.speed;
    hq->props.owner = c.owner;
    // A negative time marks a clock not yet started. The first DoWork therefore stores 100 and
    // pays nothing, and the second pays for the 10 seconds up to 110.
    hq->last_work_time = -1.0f;
    for (float& r : rec.resources) r = 0.0f;
    for (float& r : rec.production_totals) r = 0.0f;
    hq->DoWork(100.0f);  // the first step only starts the clock
    EXPECT_FLOAT_EQ(rec.resources[RES_IRON], 0.0f);
    hq->DoWork(110.0f);
    const float t = 10.0f * c.factor;
    EXPECT_NEAR(rec.resources[RES_IRON], EconomyHQ_IronPerSecond * t, 1e-3f);
    EXPECT_NEAR(rec.resources[RES_WATER], EconomyHQ_WaterPerSecond * t, 1e-3f);
    EXPECT_NEAR(rec.resources[RES_ENERGY], EconomyHQ_EnergyPerSecond * t, 1e-3f);
    EXPECT_NEAR(rec.resources[RES_STEEL], EconomyHQ_SteelPerSecond * t, 1e-3f);
    EXPECT_NEAR(rec.resources[RES_SPECIAL_STEEL], EconomyHQ_HighSteelPerSecond * t, 1e-3f);
    EXPECT_FLOAT_EQ(rec.resources[RES_ALDINIUM], 0.0f);
    EXPECT_NEAR(rec.production_totals[RES_ENERGY], EconomyHQ_EnergyPerSecond * t, 1e-3f);
    // The stored time is the plain game time, unscaled by the speed, and it advances even when
    // nothing was paid. No arrears build up for an owner who gets no income.
    EXPECT_FLOAT_EQ(hq->last_work_time, 110.0f);
  }
  // The flag belongs to the global server, and the last case left it on.
  theGameServer().NetworkGameActive = false;
}

TEST_F(EconomyHQ, TheUpgradeLevelSetsTheOwnersCapacities) {
  // Iron, aldinium, steel, high steel, energy, water.
  const float table[4][RES_COUNT] = {{1000, 1000, 3000, 400, 10000, 400},
                                     {1000, 1000, 5000, 400, 10000, 400},
                                     {1000, 1000, 5000, 400, 15000, 400},
                                     {1000, 1000, 5000, 800, 15000, 800}};
  const PlayerRecord& rec = thePlayerTable().records[0];
  // Runs downwards on purpose: each level must lower what the one above it set, so code that only
  // ever raised a capacity would fail.
  for (int level = 3; level >= 0; --level) {
    hq->props.upgrade = level;
    hq->RecalcAttributes();
    for (int r = 0; r < RES_COUNT; ++r) EXPECT_EQ(rec.capacities[r], table[level][r]) << level << " " << r;
  }
}

// ---- Distribution ----

TEST_F(EconomyHQ, AFreeCreatorGoesToTheNearerBuildingAndOnATieToTheLaterRequest) {
  struct Case {
    const char* what;
    int first[2], second[2];
    bool toSecond;
  } cases[] = {{"first nearer", {100, 0}, {0, 300}, false},
               {"second nearer", {300, 0}, {0, -100}, true},
               {"equal: the later request", {120, 0}, {0, -120}, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BuildingBase* a = Site(c.first[0], c.first[1]);
    BuildingBase* b = Site(c.second[0], c.second[1]);
    // The creators of earlier rounds are still registered, so the lists are emptied to leave the
    // new one as the only candidate.
    hq->free_creators.clear();
    hq->working_creators.clear();
    UnitCreator* d = Drone();
    hq->AskForCreator(Id(a), 1);
    hq->AskForCreator(Id(b), 1);
    hq->Update(now);
    EXPECT_EQ(d->GetFlightTarget(), Id(c.toSecond ? b : a));
    ASSERT_EQ(hq->requests.size(), 1u);
    EXPECT_EQ(hq->requests[0].building, Id(c.toSecond ? a : b));
    hq->requests.clear();
  }
}

// All three are handed out in the same Update, and the spacing is kept in the first duration of
// each flight path: one leaves at once, the others wait 6 and 12 seconds longer.
TEST_F(EconomyHQ, ThreeCreatorsReleasedTogetherLeaveSixSecondsApart) {
  BuildingBase* site = Site(200, 0);
  UnitCreator* drones[3] = {Drone(), Drone(), Drone()};
  hq->AskForCreator(Id(site), 3);
  hq->Update(now);
  std::vector<float> starts;
  for (UnitCreator* d : drones) starts.push_back(d->path.durations[0]);
  // Sorted because the test does not depend on which creator is given which turn.
  std::sort(starts.begin(), starts.end());
  EXPECT_NEAR(starts[1] - starts[0], 6.0f, 1e-4f);
  EXPECT_NEAR(starts[2] - starts[0], 12.0f, 1e-4f);
  // Three turns of 6 seconds are taken, so the next creator may leave 18 seconds from now, even if
  // it is asked for by another site.
  EXPECT_FLOAT_EQ(hq->next_release, now + 18.0f);
  EXPECT_TRUE(hq->requests.empty());
  // The site counts creators as moving from the moment they are sent, before they have left the
  // pad.
  EXPECT_EQ(site->moving_creators, 3);
}

// The value 255 stands for all creators, not for a number. It stays in count while sent goes up,
// so the request keeps drawing in whoever comes free until a hand-out finds the building no longer
// needs any.
TEST_F(EconomyHQ, ARequestForAllIsNeverUsedUpAndEndsWhenItsBuildingIsBuilt) {
  BuildingBase* site = Site(200, 0);
  UnitCreator* a = Drone();
  UnitCreator* b = Drone();
  hq->AskForCreator(Id(site), BHQEconomyMode::kAllCreators);
  hq->Update(now);
  ASSERT_EQ(hq->requests.size(), 1u);
  EXPECT_EQ(hq->requests[0].count, 255);
  EXPECT_EQ(hq->requests[0].sent, 2);
  EXPECT_EQ(hq->working_creators.size(), 2u);
  // Another creator comes free: it goes too.
  UnitCreator* c = Drone();
  hq->Update(now);
  EXPECT_EQ(c->GetFlightTarget(), Id(site));
  EXPECT_EQ(hq->requests[0].sent, 3);
  // Built: the next free creator ends the request and stays home.
  site->state = Working;
  hq->ReturnCreator(a);
  hq->Update(now);
  EXPECT_TRUE(hq->requests.empty());
  // The creator is listed as free while it still flies home, so free does not mean that it has
  // landed.
  EXPECT_EQ(hq->free_creators, std::vector<int>{Id(a)});
  EXPECT_EQ(a->GetFlightTarget(), Id(hq));
  (void)b;
}

// Any to_go_out above the registered total means all. The stored number has to grow with each new
// creator, otherwise 3 of 2 would turn into exactly 3 of 3.
TEST_F(EconomyHQ, ToGoOutAboveTheTotalMeansAllAndKeepsMeaningItAsCreatorsRegister) {
  Drone();
  Drone();
  hq->to_go_out = 3;  // all of two
  EXPECT_EQ(hq->CreatorsToSend(), 255);
  Drone();
  // The third creator raised the total to 3, so the value moved from 3 to 4 and still lies above
  // it.
  EXPECT_EQ(hq->to_go_out, 4u);
  EXPECT_EQ(hq->CreatorsToSend(), 255);
  hq->BuildActionPanel();
  GuiSidebar* panel = theHud().objectPanel;
  ASSERT_NE(panel, nullptr);
  SidebarPage* page = panel->GetPage(0);
  ASSERT_NE(page, nullptr);
  ASSERT_EQ(page->GetListSize(0), 3);
  // All is shown as -1 with the flag '*', not as the stored 4.
  EXPECT_EQ(page->GetListValue(0, 0), -1);
  EXPECT_EQ(page->GetListFlag(0, 0), '*');
  EXPECT_EQ(page->GetListValue(0, 1), -1);  // free minus to go out is negative
  EXPECT_EQ(page->GetListFlag(0, 1), '-');
  EXPECT_EQ(page->GetListValue(0, 2), 3);
  hq->to_go_out = 2;
  // Refreshes the page already open, without building the panel again. With 2 of 3 to go out, 1
  // stays at home.
  hq->OnPageSelected(0);
  EXPECT_EQ(page->GetListValue(0, 0), 2);
  EXPECT_EQ(page->GetListFlag(0, 0), '\0');
  EXPECT_EQ(page->GetListValue(0, 1), 1);
  // Unlike the building panel's fixture, this one does not close the panel, so the test does it.
  theGuiManager().RemoveWindow(panel, 1);
}

// ---- The building's counts ----

TEST_F(EconomyHQ, ThreeArrivedCreatorsWorkFiveUnitsApartFromTheNewest) {
  BuildingBase* site = Site(200, 0);
  UnitCreator* drones[3] = {Drone(), Drone(), Drone()};
  hq->AskForCreator(Id(site), 3);
  hq->Update(now);
  for (UnitCreator* d : drones) FlyUntilLanded(d);
  EXPECT_EQ(site->working_creators, 3);
  EXPECT_EQ(site->moving_creators, 0);
  int id = site->last_creator, oldest = -1;
  for (float offset : {0.0f, 5.0f, 10.0f}) {
    UnitCreator* d = Creator(id);
    ASSERT_NE(d, nullptr);
    EXPECT_FLOAT_EQ(d->working_offset, offset);
    oldest = id;
    id = d->previous_creator;
  }
  EXPECT_EQ(id, -1);
  // The far end of the chain is kept as well, and it must name the same creator that the walk
  // reached last.
  EXPECT_EQ(site->first_creator, oldest);
}

// ReleaseCreators gives up what is cheapest first. The first call removes a waiting request and
// leaves the worker alone; the second finds no request and sends the worker home.
TEST_F(EconomyHQ, AReleaseTakesBackAPendingRequestBeforeAnyCreator) {
  BuildingBase* site = Site(200, 0);
  UnitCreator* d = SendOne(site);
  ASSERT_EQ(site->working_creators, 1);
  hq->AskForCreator(Id(site), 1);  // no creator free: it waits
  hq->Update(now);
  ASSERT_EQ(hq->CountRequestedCreators(Id(site)), 1);
  site->ReleaseCreators(1);
  EXPECT_EQ(hq->CountRequestedCreators(Id(site)), 0);
  EXPECT_EQ(site->working_creators, 1);
  EXPECT_EQ(d->working, 1);

  // Releasing the only creator freezes the construction.
  site->state = UnderConstruction;
  site->is_local = 1;
  site->build_time = 100;
  site->progress = 10.0f;
  site->last_step_time = now;
  site->ReleaseCreators(1);
  EXPECT_EQ(site->working_creators, 0);
  EXPECT_EQ(site->last_creator, -1);
  // Five seconds pass with last_creator at -1. Progress remains at 10, so a site without creators
  // does not advance even though it is still under construction.
  site->Update(now + 5.0f);
  EXPECT_FLOAT_EQ(site->progress, 10.0f);
}

TEST_F(EconomyHQ, CreatorRequestsAndCancellations) {
  BuildingBase* site = Site(200, 0);
  BuildingBase* other = Site(-200, 0);
  // A request for all of them blocks single requests.
  hq->AskForCreator(Id(site), 255);
  // Refused without adding anything, because a request for all already covers every creator this
  // one could bring.
  site->RequestCreator(1);
  EXPECT_EQ(hq->requests.size(), 1u);
  other->RequestCreator(1);
  other->RequestCreator(1);
  EXPECT_EQ(hq->CountRequestedCreators(Id(other)), 2);
  // The id -1 sums over every building: 255 for the first site and 2 for the other. The special
  // value is added as a plain number here.
  EXPECT_EQ(hq->CountRequestedCreators(-1), 257);
  // A cancel of "all" leaves as many as are registered.
  Drone();
  Drone();
  hq->CancelCreatorRequests(Id(site), 1);
  // The cancel of one turns 255 into the 2 registered creators, so it is neither 254 nor reduced
  // to 1. From here on the request is an ordinary one with a number.
  EXPECT_EQ(hq->requests[0].count, 2);
  // n runs over several requests of the building, oldest first.
  hq->CancelCreatorRequests(Id(other), 2);
  // The two requests had a count of 1 each, so n = 2 uses up both. The first site's request lies
  // before them and is untouched.
  EXPECT_EQ(hq->CountRequestedCreators(Id(other)), 0);
  EXPECT_EQ(hq->requests.size(), 1u);
  // Without a headquarters nothing is asked.
  BuildingBase* foreign = Site(0, 300);
  // Player 1 has no headquarters, so the request has nowhere to go, and it must not end up with
  // player 0's.
  foreign->props.owner = 1;
  foreign->RequestCreator(1);
  EXPECT_EQ(hq->requests.size(), 1u);
}

// Kept as it is: a working creator that leaves while another is still flying takes the moving
// count down, and the arriving one then finds no moving count to move over.
TEST_F(EconomyHQ, ACreatorLeavingWhileAnotherFliesTakesTheMovingCountFirst) {
  BuildingBase* site = Site(200, 0);
  SendOne(site);
  UnitCreator* late = Drone();
  hq->AskForCreator(Id(site), 1);
  hq->Update(now);
  ASSERT_EQ(site->working_creators, 1);
  ASSERT_EQ(site->moving_creators, 1);
  site->RemoveWorkingCreator();  // the working one leaves
  // One worker and one in flight before the call: the moving count drops from 1 to 0 and the
  // working count stays at 1. When the late creator lands it finds no moving count to convert, so
  // the site ends with one creator and a count of 1.
  EXPECT_EQ(site->working_creators, 1);
  EXPECT_EQ(site->moving_creators, 0);
  FlyUntilLanded(late);
  EXPECT_EQ(site->working_creators, 1);
  EXPECT_EQ(site->moving_creators, 0);
}

// The page has three counts in order: working, on the way and still requested. The first two are
// set by hand, since the page reads the site's fields and not the creators.
TEST_F(EconomyHQ, TheCreatorPageShowsTheCountsAndItsButtonsAskAndRelease) {
  BuildingBase* site = Site(200, 0);
  site->working_creators = 2;
  site->moving_creators = 1;
  hq->AskForCreator(Id(site), 255);
  SidebarPage page;
  site->FillCreatorPage(&page);
  // Both buttons carry the same command id, so the click handler has to tell ask from release by
  // the cell, 0 or 4.
  EXPECT_EQ(page.GetCommand(0, 0), 0x200001F);
  EXPECT_EQ(page.GetCommand(0, 4), 0x200001F);
  ASSERT_EQ(page.GetListSize(0), 3);
  EXPECT_EQ(page.GetListValue(0, 0), 2);
  EXPECT_EQ(page.GetListValue(0, 1), 1);
  EXPECT_EQ(page.GetListValue(0, 2), -1);  // all of them
  EXPECT_EQ(page.GetListFlag(0, 2), '*');
  hq->requests.clear();
  site->OnCreatorPageClick(0, 0);
  EXPECT_EQ(hq->CountRequestedCreators(Id(site)), 1);
  site->FillCreatorPage(&page);
  EXPECT_EQ(page.GetListValue(0, 2), 1);
  EXPECT_EQ(page.GetListFlag(0, 2), '\0');
  theHud().refreshRequest = false;
  // Takes back the request made just before, not one of the two working creators, as pending
  // requests go first.
  site->OnCreatorPageClick(0, 4);
  EXPECT_EQ(hq->CountRequestedCreators(Id(site)), 0);
  EXPECT_TRUE(theHud().refreshRequest);
}

// ---- The headquarters' own life ----

TEST_F(EconomyHQ, TheFirstFrameMakesFourCreatorsOnce) {
  // Undoes what SetUp did, so that the first Update makes the creators itself.
  hq->initial_creators_made = 0;
  hq->Update(now);
  EXPECT_EQ(Trace("GameServer::CreateEntity Creator 0").size(), 4u);
  EXPECT_EQ(hq->initial_creators_made, 1);
  // The trace is not cleared in between, so a total that is still 4 shows the second frame made
  // none.
  hq->Update(now + 1.0f);
  EXPECT_EQ(Trace("GameServer::CreateEntity Creator 0").size(), 4u);
}

TEST_F(EconomyHQ, TheGateOpensStaysOpenSixSecondsAndCloses) {
  // Gives the headquarters a previous time, so the first step below measures 0.1 seconds and not
  // the time since zero.
  hq->Update(now);
  hq->OpenGate();
  struct Step {
    float dt;
    int state;
    float position;
  } steps[] = {{0.1f, BHQEconomyMode::kGateOpening, 0.3f}, {0.3f, BHQEconomyMode::kGateOpen, 1.0f},
               {6.0f, BHQEconomyMode::kGateOpen, 1.0f},    {0.1f, BHQEconomyMode::kGateClosing, 1.0f},
               {0.1f, BHQEconomyMode::kGateClosing, 0.5f}, {0.2f, BHQEconomyMode::kGateClosed, 0.0f}};
  for (const Step& s : steps) {
    SetTime(now + s.dt);
    hq->Update(now);
    EXPECT_EQ(hq->gate_state, s.state) << now;
    EXPECT_NEAR(hq->gate_position, s.position, 1e-4f) << now;
  }
}

// A loaded timer keeps its distance from prev_time. A release 2 ahead of 50 becomes 102, and the
// gate time 1 behind becomes 99. A release 10 ahead is made due at once, so a damaged or distant
// value cannot block the creators for long.
TEST_F(EconomyHQ, TimersMoveWithTheLoadAndAFarReleaseIsPulledIn) {
  hq->prev_time = 50.0f;
  hq->next_release = 52.0f;
  hq->gate_open_time = 49.0f;
  hq->RebaseTimers(100.0f);
  EXPECT_FLOAT_EQ(hq->next_release, 100.0f + 2.0f);
  EXPECT_FLOAT_EQ(hq->gate_open_time, 99.0f);
  hq->prev_time = 50.0f;
  hq->next_release = 60.0f;
  hq->RebaseTimers(100.0f);
  EXPECT_FLOAT_EQ(hq->next_release, 100.0f);
}

// ---- Save and load ----

TEST_F(EconomyHQ, ASavedHeadquartersLoadsAndSavesTheSameLines) {
  BuildingBase* site = Site(200, 0);
  BuildingBase* other = Site(-200, 0);
  UnitCreator* a = Drone();
  UnitCreator* b = Drone();
  Drone();
  hq->AskForCreator(Id(site), 1);
  hq->Update(now);
  hq->AskForCreator(Id(other), 2);
  hq->AskForCreator(Id(site), 255);
  hq->to_go_out = 7;
  hq->OpenGate();
  // Stops the gate halfway through opening, so its state and position are saved with values other
  // than those of a new headquarters.
  SetTime(now + 0.1f);
  hq->Update(now);
  // A free id that names no creator any more is left out.
  hq->free_creators.push_back(0x0000ABCD);
  (void)a;
  (void)b;
  std::string saved;
  hq->Save(&saved);
  EXPECT_EQ(saved.find("0x0000abcd"), std::string::npos);
  EXPECT_NE(saved.find("\tcrq_data "), std::string::npos);
  // The number to go out is saved as it stands, 7, and not as the 255 it means with three
  // creators.
  EXPECT_NE(saved.find("\tehq_data 0x00000007 "), std::string::npos);

  auto* back = Make<BHQEconomyMode>(0, const_cast<UnitTemplate*>(hq->tmpl));
  LoadSavedLines(back, saved);
  // Run after loading, as in play, so that free ids which name no creator are dropped before the
  // second save.
  back->PruneFreeCreators();
  EXPECT_EQ(back->requests.size(), hq->requests.size());
  EXPECT_EQ(back->registered, 3);
  EXPECT_EQ(back->gate_state, hq->gate_state);
  std::string again;
  back->Save(&again);
  // The base's lines carry the entity's own id; compare from the headquarters' first line.
  EXPECT_EQ(again.substr(again.find("\tehq_data")), saved.substr(saved.find("\tehq_data")));
}

// Each kind of line is given 300 times, above both limits of 256 requests and 254 creators. The
// surplus must be dropped and logged, while the entries up to the limit are kept.
TEST_F(EconomyHQ, AHostileSaveIsBoundedAndLogged) {
  std::string lines = "\tehq_data 0x00000001 5.0 0x00000009 0.5 1.0;\n";
  for (int i = 0; i < 300; ++i) lines += "\tcrq_data 0x10000001 0x00000000 0x00000001 0x00000001 0x00000000;\n";
  for (int i = 0; i < 300; ++i) lines += "\tfree_creator_id 0x10000002;\n";
  LogCapture log;
  auto* back = Make<BHQEconomyMode>(0, const_cast<UnitTemplate*>(hq->tmpl));
  LoadSavedLines(back, lines);
  EXPECT_EQ(back->requests.size(), BHQEconomyMode::kMaxRequests);
  EXPECT_EQ(back->registered, BHQEconomyMode::kMaxCreators);
  EXPECT_EQ(back->free_creators.size(), size_t(BHQEconomyMode::kMaxCreators));
  EXPECT_EQ(back->gate_state, BHQEconomyMode::kGateClosed);  // state 9 refused
  EXPECT_EQ(back->to_go_out, 1u);
  EXPECT_GE(log.Count("more than 256 creator requests, crq_data ignored"), 1);
  EXPECT_GE(log.Count("more than 254 creators, free_creator_id ignored"), 1);
  // Exactly once, since there is a single ehq_data line. The other two messages only need to
  // appear, however often they are repeated.
  EXPECT_EQ(log.Count("gate state 0x00000009 unknown, ehq_data ignored"), 1);
}

// ---- The build menu ----

TEST_F(EconomyHQ, TheCreatorRowRaisesAndLowersToGoOut) {
  Drone();
  Drone();
  struct Case {
    uint32_t before;
    int entry;
    uint32_t after;
    bool refused;
  } cases[] = {{1, 0, 2, false}, {2, 0, 3, false}, {3, 0, 3, false},  // above the total stays
               {3, 1, 2, false}, {9, 1, 2, false},                    // from "all": the total
               {1, 1, 1, false}, {0, 1, 0, true},  {2, 2, 2, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.before << " entry " << c.entry);
    CallTraceClear();
    hq->to_go_out = c.before;
    hq->OnBuildingTabClick(0x200001F, 1, c.entry);
    EXPECT_EQ(hq->to_go_out, c.after);
    EXPECT_EQ(Trace("SoundManager::PlayEffect btn_not_success.wav").size(), c.refused ? 1u : 0u);
  }
}

// A click passes only the item id, so the handler has to find the template, take its size from the
// projection and derive the placement kind from its type. Types 50 and 63 share the plain kind 1,
// and 53, 60 and 65 share kind 5.
TEST_F(EconomyHQ, APickedBuildingStartsPlacementWithItsKind) {
  struct Case {
    int type, kind;
  } cases[] = {{48, 2}, {49, 3}, {61, 4}, {53, 5}, {60, 5}, {65, 5}, {50, 1}, {63, 1}};
  for (const Case& c : cases) {
    UnitTemplate* t = Template(c.type, 0);
    t->item_id = static_cast<uint32_t>(1000 + c.type);
    t->projection = std::make_unique<UnitProjection>();
    t->projection->width = 40;
    t->projection->depth = 24;
    theTemplateLists().Push(0, t);
    // Reset in each round, otherwise the mode set by the previous case would hide a click that did
    // nothing.
    hq->pending_command = 0;
    hq->OnBuildingTabClick(1000 + c.type, 0, 0);
    EXPECT_EQ(hq->pending_command, BHQEconomyMode::kModePlaceBuilding);
    const PlacementState& ps = thePlacementState();
    EXPECT_EQ(ps.tmpl, t);
    EXPECT_EQ(ps.kind, c.kind) << c.type;
    EXPECT_EQ(ps.width, 40);
    EXPECT_EQ(ps.depth, 24);
  }
  hq->pending_command = 0;
  hq->OnBuildingTabClick(4242, 0, 0);  // no such item
  // An unknown item must leave the player outside placement, as there would be no template to
  // place.
  EXPECT_EQ(hq->pending_command, 0);
}

TEST_F(EconomyHQ, ThePanelShowsTheThreeBuildPagesWithTheTypesThereAre) {
  std::vector<UnitTemplate*> types;
  // The order is used below: types[2] is 52, the one that gets the unmet condition.
  for (int type : {61, 57, 52, 63}) {
    UnitTemplate* t = Template(type, 0);
    t->item_id = static_cast<uint32_t>(2000 + type);
    t->create_unit = testsupport::Seconds(10);
    types.push_back(t);
  }
  // The airplane factory waits for something not there yet.
  types[2]->create_cond = {testsupport::Condition(ConditionItem::kName, {"not_yet"})};
  // The condition has to be set before this, because the tree works out what is available from the
  // templates as they are now.
  testsupport::BuildTreeOver(*thePlayerTable().records[0].economy->GetItemsNet(),
                             {types[0], types[1], types[2], types[3]});
  for (UnitTemplate* t : types) theTemplateLists().Push(0, t);
  hq->props.last_tab = 2;
  hq->BuildActionPanel();
  GuiSidebar* panel = theHud().objectPanel;
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->CurrentPage(), 2);
  EXPECT_EQ(panel->GetExtraButton(1), 0x2000075);
  EXPECT_EQ(panel->GetExtraButton(0), SidebarPage::kEmptyCommand);
  // The selected tab shows the even icon of its pair, the others the odd one.
  const int tabs[3] = {0x2000065, 0x2000067, 0x2000068};
  for (int p = 0; p < 3; ++p) EXPECT_EQ(panel->GetTabId(p), tabs[p]);
  // (page, row * 4 + column, item)
  const int cells[][3] = {{0, 0, 2061}, {0, 8, 2057}, {2, 4, 2063}, {1, 5, SidebarPage::kEmptyCommand},
                          {0, 1, SidebarPage::kEmptyCommand}};
  for (const auto& c : cells) {
    const int id = panel->GetPage(c[0])->GetCommand(0, c[1]);
    // Both -1 and kEmptyCommand stand for a cell without a button, so they are made equal before
    // comparing.
    EXPECT_EQ(id == -1 ? SidebarPage::kEmptyCommand : id, c[2]) << c[0] << " " << c[1];
  }
  // A page chosen by the player is remembered with its click.
  CallTraceClear();
  panel->SelectPage(1);
  EXPECT_EQ(hq->props.last_tab, 1);
  EXPECT_EQ(Trace("SoundManager::PlayEffect m_click_table.wav").size(), 1u);
  theGuiManager().RemoveWindow(panel, 1);
}

// ---- Placing a building ----

class Placement : public EconomyHQ {
 protected:
  // Sets up a placement as if a building had just been picked in the menu, so that one ClickAt is
  // enough to try it. Created buildings are not looked up in the world but read from the
  // parameters recorded by the server.
  void SetUp() override {
    EconomyHQ::SetUp();
    // Flat land above its water, on player 0's isle.
    GridCluster* c = grid->get_cluster_at(128, 128);
    c->isle_id = 0;
    for (int i = 0; i < 4096; ++i) c->heights[i] = 60;
    // The heights were written directly, so the cluster has to recompute its bounds from them.
    c->update_bounds(true);
    theMessageLines().Clear();
    factory = Template(50, 0);
    factory->name = "factory";
    factory->projection = std::make_unique<UnitProjection>();
    theGameServer().recordCreations = &created;
    hq->pending_command = BHQEconomyMode::kModePlaceBuilding;
    PlacementState& ps = thePlacementState();
    ps.tmpl = factory;
    ps.kind = 1;
    ps.width = 40;
    ps.depth = 20;
    ps.on_terrain = 1;
  }
  void TearDown() override {
    // The server holds a pointer to this fixture's vector, which must be taken back before the
    // vector is destroyed.
    theGameServer().recordCreations = nullptr;
    // The grid keeps plain pointers to the scenery, so each object is taken out while both still
    // exist. The base's TearDown then frees the grid.
    for (auto& e : scenery) grid->remove_object(e.get());
    theMessageLines().Clear();
    EconomyHQ::TearDown();
  }
  void ClickAt(float x, float z, uint8_t rotation) {
    PlacementState& ps = thePlacementState();
    ps.cursor[0] = x;
    ps.cursor[2] = z;
    ps.rotation = rotation;
    // No target entity is passed, so the place comes from the cursor and rotation in the placement
    // state.
    hq->ExecuteTargetAction(nullptr);
  }
  UnitTemplate* factory = nullptr;
  std::vector<EntityCreateParams> created;
  std::vector<std::unique_ptr<Entity>> scenery;
};

TEST_F(Placement, ACleanClickCreatesTheBuildingAtTheCentreOfItsTiles) {
  Drone();
  // Above the single registered creator, so the new building is told to ask for all of them, which
  // is the 255 checked below.
  hq->to_go_out = 5;  // all of one
  ClickAt(203.0f, 117.0f, 2);
  ASSERT_EQ(created.size(), 1u) << testing::PrintToString(Trace("SoundManager"));
  const EntityCreateParams& r = created[0];
  unsigned gx = 0, gz = 0;
  grid->world_to_grid(203, 117, &gx, &gz);
  float x0 = 0, z0 = 0;
  // There are two grid points to a tile, and clearing the lowest bit moves to the tile's corner.
  // Wherever the click falls within a tile, the building lands on the same spot.
  grid->grid_to_world_float(gx & ~1u, gz & ~1u, &x0, &z0);
  // Turned: 20 across in 2 tiles, 40 along in 3 tiles.
  EXPECT_EQ(r.x, int(x0) + 10 + 6);
  // Along this axis 40 units need 3 tiles, which is 48. Half the building is 20 and half the spare
  // 8 is 4, so its centre is at 24, the middle of the tiles. Across, 20 in 32 gives 10 + 6 = 16.
  EXPECT_EQ(r.y, int(z0) + 20 + 4);
  EXPECT_EQ(r.class_name, "factory");
  EXPECT_EQ(r.direction, 2);
  EXPECT_EQ(r.creator_argument, 255);
  EXPECT_EQ(r.extra_value, 0);
  EXPECT_EQ(r.construction_state, 0);
  // A successful click ends placement: the mode and the kind are both cleared, so the next click
  // does not build again.
  EXPECT_EQ(hq->pending_command, 0);
  EXPECT_EQ(thePlacementState().kind, 0);
  EXPECT_EQ(Trace("SoundManager::PlayEffect build_01_drop.wav").size(), 1u);
}

TEST_F(Placement, ARefusedClickNamesEachReasonAndSpeaksOnlyTheFirst) {
  TextDatabase& texts = theTextDatabase();
  texts.SetText("war_nowatnear", "no water near");
  texts.SetText("war_buildnear", "too near a building");
  texts.SetText("msg_no_creator", "no creator");
  // A pumping station inland, with a power plant beside its footprint.
  thePlacementState().kind = 4;
  unsigned gx = 0, gz = 0;
  grid->world_to_grid(203, 117, &gx, &gz);
  auto plant = std::make_unique<Entity>();
  UnitTemplate* t = Template(57, 0);
  testsupport::GiveFootprint(t, 1, 1);
  plant->tmpl = t;
  // Halving the grid point gives the tile, and one less is the tile to its left. The plant stands
  // in the middle of that tile, next to the new footprint but not on it, so only nearness can be
  // the complaint.
  plant->props.x = int((gx & ~1u) / 2 - 1) * 16 + 8 - kGridWorldHalf;
  plant->props.y = int((gz & ~1u) / 2) * 16 + 8 - kGridWorldHalf;
  ASSERT_EQ(grid->add_object(plant.get()), 0);
  // Moving the unique pointer does not move the entity, so the address the grid received just
  // before remains valid until TearDown removes it.
  scenery.push_back(std::move(plant));
  ClickAt(203.0f, 117.0f, 0);
  EXPECT_TRUE(created.empty());
  EXPECT_EQ(theMessageLines().Lines(), (std::vector<std::string>{"no water near", "too near a building"}));
  // Two reasons are written but a single voice file is played, that of the first, so the spoken
  // messages do not overlap.
  EXPECT_EQ(Trace("SoundManager::PlayEffect c0"),
            (std::vector<std::string>{"SoundManager::PlayEffect c002.wav data\\sounds\\voice"}));
  EXPECT_EQ(hq->pending_command, BHQEconomyMode::kModePlaceBuilding);  // still placing

  // Nobody to send: only the message.
  theMessageLines().Clear();
  hq->to_go_out = 0;
  thePlacementState().kind = 1;
  // Another spot, away from the plant, and an ordinary kind. Neither of the earlier reasons
  // applies, so what is left is that nobody is to go out.
  ClickAt(-203.0f, -117.0f, 0);
  EXPECT_TRUE(created.empty());
  EXPECT_EQ(theMessageLines().Lines(), std::vector<std::string>{"no creator"});
}

}  // namespace
