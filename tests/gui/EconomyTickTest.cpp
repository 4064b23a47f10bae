// The economy tick of the HUD step: which buildings work, the start-up skip frames, the economic
// AI, the storage clamp, the statistics once a second and the low and empty warnings. The game
// time is handed in by the test.
#include "gui/EconomyTick.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/MessageLines.h"
#include "ai/EAIController.h"
#include "buildings/BTubeCenter.h"
#include "buildings/BuildingBase.h"
#include "core/GameState.h"
#include "objects/EntityFlags.h"
#include "objects/EntityWorldFixture.h"
#include "services/TextDatabase.h"

namespace {

// A building that records its work steps.
struct Worker : BuildingBase {
  std::vector<float> steps;
  // Storing now as the last work time makes the next step's dt start here; the row test reads it
  // back after its tick.
  void DoWork(float now) override {
    steps.push_back(now);
    last_work_time = now;
  }
};

class EconomyTick : public EntityWorld {
 protected:
  void SetUp() override {
    EntityWorld::SetUp();
    theGameState = GS_InGame;
    ResetEconomyTick();
    // ResetEconomyTick brings the skipped start-up frames back, so the counter is zeroed after it
    // and a test's first tick already runs the economy.
    theEconomyTick().skipCounter = 0;
    for (auto& record : theGameServer().playerStatistics) record = {};
    for (int p = 0; p < thePlayerTable().count; ++p) {
      PlayerRecord& r = thePlayerTable().records[p];
      // A stock of 10000 is above the low limits and far below the capacity of 1e6, so a test gets
      // a warning or a clamp just for the resources it changes itself.
      for (int i = 0; i < RES_COUNT; ++i) {
        r.resources[i] = 10000.0f;
        r.capacities[i] = 1e6f;
        r.low_warning_latch[i] = r.empty_warning_latch[i] = 0;
      }
    }
    // The tests count on three roles: player 0 is the local human, player 1 the computer, player 2
    // a passive player that is not simulated.
    thePlayerTable().records[1].control = PLAYER_COMPUTER;
    TextDatabase& texts = theTextDatabase();
    texts.SetText("war_resempty", "Out:");
    texts.SetText("war_reslow", "Low:");
    // k + 3 skips the "bm_" prefix, so "bm_iron" gets the text "iron", which the expected warning
    // lines then contain.
    for (const char* k : {"bm_iron", "bm_aldinium", "bm_steel", "bm_highsteel", "bm_energy", "bm_water"})
      texts.SetText(k, k + 3);
    theHud().notifyBar = &bar;
  }
  void TearDown() override {
    // The HUD holds a plain pointer to the fixture's bar, so it is taken back before the fixture
    // is destroyed.
    theHud().notifyBar = nullptr;
    theStatusMessageLines().Clear();  // the bar echoed its events there
    theGameStateStruct().paused = 0;
    theGameState = GS_MainMenu;
    ResetEconomyTick();
    EntityWorld::TearDown();
  }
  // With state Working and no delay, the building does its work step on the very next tick; tests
  // change these fields afterwards to prevent that.
  Worker* Building(int player, int type = 50) {
    Worker* b = Make<Worker>(player, Template(type, TEMPLATE_BUILDING));
    b->state = Working;
    b->work_delay = 0;
    return b;
  }
  PlayerRecord& P(int p) { return thePlayerTable().records[p]; }
  std::vector<std::string> Voices() { return Trace("SoundManager::PlayEffect"); }

  GuiNotifyBar bar;
};

TEST_F(EconomyTick, WhichBuildingsWorkAndWhatTheWorkPassKeeps) {
  // delayAfter tells whether the tick consumed the start delay: a delay of 2 drops to 1 without a
  // work step, while the local player's building on another isle works at once and keeps its 2.
  struct Row {
    const char* name;
    int player, type, state, delay;
    bool otherIsle, paused;
    bool works;
    int delayAfter;
  } rows[] = {
      {"built, no delay", 0, 50, Working, 0, false, false, true, 0},
      {"computer player's", 1, 50, Working, 0, false, false, true, 0},
      {"passive player's", 2, 50, Working, 0, false, false, false, 0},
      {"start delay counts down", 0, 50, Working, 2, false, false, false, 1},
      {"local building abroad ignores the delay", 0, 50, Working, 2, true, false, true, 2},
      {"computer building abroad keeps it", 1, 50, Working, 2, true, false, false, 1},
      {"under construction", 0, 50, UnderConstruction, 0, false, false, false, 0},
      {"tube centre", 0, kTypeTubeCenterId, Working, 0, false, false, false, 0},
      {"paused", 0, 50, Working, 0, false, true, false, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Worker* b = Building(r.player, r.type);
    b->state = r.state;
    b->work_delay = r.delay;
    if (r.otherIsle) b->props.flags2 |= kEntityFlag2OtherIsle;
    // The clock stands at 5.0 and the tick comes at 7.5, so a building that works must see a time
    // step of 2.5.
    b->last_work_time = 5.0f;
    // These leftovers of an earlier step are planted so that the checks below can tell which of
    // them the pass clears.
    b->lack[kLackSteel] = 2;
    b->props.frame_counters[3] = 9;
    b->props.flags |= kEntityFlagBuildingWork;
    b->props.produced[RES_WATER] = 4.0f;  // the last step's output
    theGameStateStruct().paused = r.paused ? 1 : 0;
    UpdatePlayerEconomy(7.5f);
    EXPECT_EQ(b->steps, r.works ? std::vector<float>{7.5f} : std::vector<float>{});
    EXPECT_EQ(b->work_delay, r.delayAfter);
    // The per-frame counters are cleared for every entity of a simulated player.
    EXPECT_EQ(b->props.frame_counters[3], r.player == 2 ? 9 : 0);
    if (r.works) {
      EXPECT_FLOAT_EQ(b->last_work_time, 7.5f);
      EXPECT_FLOAT_EQ(b->props.work_time_step, 2.5f);
      EXPECT_FALSE(b->props.flags & kEntityFlagBuildingWork);
      EXPECT_EQ(b->lack[kLackSteel], 0);
      EXPECT_EQ(b->props.produced[RES_WATER], 0.0f);  // a step that makes nothing publishes nothing
    } else if (r.delay != r.delayAfter) {
      EXPECT_FLOAT_EQ(b->last_work_time, -1.0f);  // the first step after the delay starts the clock
    } else {
      EXPECT_FLOAT_EQ(b->last_work_time, 5.0f);  // a paused building's next dt covers the pause
    }
    // A paused building takes no step, yet its lack counters are still cleared.
    if (r.paused) {
      EXPECT_EQ(b->lack[kLackSteel], 0);
    }
    // Emptying the player's entity list keeps this row's building out of the ticks of later rows.
    P(r.player).first_entity = nullptr;
  }
}

TEST_F(EconomyTick, FourSkippedFramesThenTheEconomyRunsAndPausedOnlyClamps) {
  // SetUp switched the skipped frames off; this second reset turns them on again for this test.
  ResetEconomyTick();
  Worker* b = Building(0);
  EAIController& eai = *P(0).economy;
  const int ticks0 = eai.ticks, ticks1 = P(1).economy->ticks, ticks2 = P(2).economy->ticks;
  // Iron at 300 should warn and water at twice the capacity should be clamped, but both must wait
  // until the skipped frames are over.
  P(0).resources[RES_IRON] = 300.0f;
  P(0).resources[RES_WATER] = 2e6f;
  for (int frame = 1; frame <= 4; ++frame) {
    // Zeroed before each tick, so the 1 read below was set by that very frame and is not left from
    // the one before.
    eai.restartClock = 0;
    UpdatePlayerEconomy(float(frame));
    EXPECT_EQ(eai.restartClock, 1) << frame;
    EXPECT_EQ(P(1).economy->restartClock, 1) << frame;
  }
  EXPECT_EQ(b->steps.size(), 4u);  // the work pass runs in the skipped frames
  EXPECT_EQ(eai.ticks, ticks0);
  EXPECT_FLOAT_EQ(P(0).resources[RES_WATER], 2e6f);
  EXPECT_TRUE(bar.GetCount() == 0);
  // The four frames have used the counter up, so the tick at 5.0 is the first to run the AI, the
  // clamp, the statistics and the warnings.
  EXPECT_EQ(theEconomyTick().skipCounter, 0);

  UpdatePlayerEconomy(5.0f);
  EXPECT_EQ(eai.ticks, ticks0 + 1);
  EXPECT_EQ(P(1).economy->ticks, ticks1 + 1);
  EXPECT_EQ(P(2).economy->ticks, ticks2);  // passive
  EXPECT_FLOAT_EQ(P(0).resources[RES_WATER], 1e6f);
  EXPECT_FLOAT_EQ(theEconomyTick().lastStatisticsTime, 5.0f);
  ASSERT_EQ(bar.GetCount(), 1);  // iron 300 is low at once
  EXPECT_EQ(bar.GetEntry(0).text, "Low:\n- iron");

  // Paused: no AI step, the stocks are still kept within storage.
  theGameStateStruct().paused = 1;
  P(1).resources[RES_STEEL] = 3e6f;
  UpdatePlayerEconomy(5.5f);
  EXPECT_EQ(eai.ticks, ticks0 + 1);
  EXPECT_FLOAT_EQ(P(1).resources[RES_STEEL], 1e6f);
}

TEST_F(EconomyTick, NetworkSaveStateRunsNoEconomyAndSetsTheSkipFlags) {
  // Two ticks counting down by one would leave 1 of these 3, so the 0 expected below means that
  // this state clears the counter.
  theEconomyTick().skipCounter = 3;
  theGameState = GS_NetworkSave;
  P(0).resources[RES_IRON] = 2e6f;
  const int ticks = P(0).economy->ticks;
  // The two times lie more than a second apart, so statistics would fall due if this state ran
  // them; lastStatisticsTime has to stay at its reset value of -1.
  for (float t : {1.0f, 3.0f}) {
    P(0).economy->restartClock = 0;
    UpdatePlayerEconomy(t);
    EXPECT_EQ(P(0).economy->restartClock, 1);
  }
  EXPECT_EQ(theEconomyTick().skipCounter, 0);
  EXPECT_EQ(P(0).economy->ticks, ticks);
  EXPECT_FLOAT_EQ(P(0).resources[RES_IRON], 2e6f);
  EXPECT_FLOAT_EQ(theEconomyTick().lastStatisticsTime, -1.0f);
}

TEST_F(EconomyTick, StatisticsAreStoredOncePerSecond) {
  // More than a second must have passed since the last store: 11.0 is exactly one second after
  // 10.0 and stores nothing, 11.01 does, and 11.5 is then measured from 11.01.
  struct Step {
    float t;
    bool stored;
  } steps[] = {{10.0f, true}, {10.5f, false}, {11.0f, false}, {11.01f, true}, {11.5f, false}, {13.0f, true}};
  int n = 0;
  for (const Step& s : steps) {
    // n + 0.9 tells truncation from rounding: the first step's 1.9 must arrive as 1, not 2.
    P(0).statistics[RES_ALDINIUM] = float(++n) + 0.9f;
    P(1).statistics[RES_IRON] = float(n);
    UpdatePlayerEconomy(s.t);
    SCOPED_TRACE(s.t);
    // The server's table is in its own order: aldinium is its fourth counter; values truncate.
    EXPECT_EQ(theGameServer().playerStatistics[0].resources[3] == n, s.stored);
    // Since n grows with each step, a step that stores nothing leaves an older number in the table
    // and the comparison is false.
    EXPECT_EQ(theGameServer().playerStatistics[1].resources[0] == n, s.stored);
  }
}

TEST_F(EconomyTick, WarningFlagsFireOnceAndReArm) {
  // The rows share one player and depend on their order, because the latches carry over. Iron
  // warns at 300 and stays latched at 420, is released at 441 and so warns again at 399. A stock
  // that falls straight to 0, as in the last row, fires just the empty warning but sets both
  // latches.
  struct Step {
    int resource;
    float stock;
    bool low, empty;  // fired now
    uint8_t lowFlag, emptyFlag;
  } steps[] = {
      {RES_IRON, 300.0f, true, false, 1, 0},   {RES_IRON, 300.0f, false, false, 1, 0},
      {RES_IRON, 0.0f, false, true, 1, 1},     {RES_IRON, 0.5f, false, false, 1, 1},
      {RES_IRON, 420.0f, false, false, 1, 0},  {RES_IRON, 441.0f, false, false, 0, 0},
      {RES_IRON, 399.0f, true, false, 1, 0},   {RES_WATER, 150.0f, true, false, 1, 0},
      {RES_WATER, 250.0f, false, false, 1, 0}, {RES_WATER, 190.0f, false, false, 1, 0},
      {RES_WATER, 301.0f, false, false, 0, 0}, {RES_WATER, 199.0f, true, false, 1, 0},
      {RES_ENERGY, 3999.0f, true, false, 1, 0}, {RES_SPECIAL_STEEL, 0.0f, false, true, 1, 1},
  };
  PlayerRecord& p = P(0);
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << s.resource << " at " << s.stock);
    p.resources[s.resource] = s.stock;
    // Fresh lists for each call, so they hold just what this step fired.
    std::vector<int> low, empty;
    CheckResourceWarning(&p, s.resource, &low, &empty);
    EXPECT_EQ(low, s.low ? std::vector<int>{s.resource} : std::vector<int>{});
    EXPECT_EQ(empty, s.empty ? std::vector<int>{s.resource} : std::vector<int>{});
    EXPECT_EQ(p.low_warning_latch[s.resource], s.lowFlag);
    EXPECT_EQ(p.empty_warning_latch[s.resource], s.emptyFlag);
  }
}

TEST_F(EconomyTick, OneNotificationAndOneVoicePerWarningInResourceOrder) {
  // The stocks are set out of resource order on purpose; the texts must still list iron before
  // water and steel before energy, with the empty warning ahead of the low one.
  P(0).resources[RES_WATER] = 100.0f;
  P(0).resources[RES_IRON] = 350.0f;
  P(0).resources[RES_STEEL] = 0.0f;
  P(0).resources[RES_ENERGY] = 0.0f;
  P(1).resources[RES_IRON] = 0.0f;  // a computer player is never warned
  UpdatePlayerEconomy(1.0f);
  ASSERT_EQ(bar.GetCount(), 2);
  EXPECT_EQ(bar.GetEntry(0).text, "Out:\n- steel\n- energy");
  EXPECT_EQ(bar.GetEntry(0).kind, 1u);
  EXPECT_EQ(bar.GetEntry(1).text, "Low:\n- iron\n- water");
  EXPECT_EQ(bar.GetEntry(1).kind, 0u);
  EXPECT_EQ(Voices(), (std::vector<std::string>{"SoundManager::PlayEffect c013.wav data\\sounds\\voice",
                                                "SoundManager::PlayEffect c014.wav data\\sounds\\voice"}));
  // Within the second, and after it with nothing new: silence.
  P(0).resources[RES_ALDINIUM] = 10.0f;
  UpdatePlayerEconomy(1.5f);
  EXPECT_EQ(bar.GetCount(), 2);
  // This is 1.6 seconds after the check at 1.0, so the aldinium that ran low in between is
  // reported now. Iron and water are still low but latched, so they are not named again.
  UpdatePlayerEconomy(2.6f);
  ASSERT_EQ(bar.GetCount(), 3);
  EXPECT_EQ(bar.GetEntry(2).text, "Low:\n- aldinium");
  EXPECT_EQ(Voices().size(), 3u);
}

TEST_F(EconomyTick, ALongWarningIsCutTo1023Characters) {
  // The 1015 characters and "\n- iron" make 1022, and the line break before the next name is the
  // 1023rd, so the text ends there and "- water" is lost.
  const std::string head(1015, 'x');
  theTextDatabase().SetText("war_reslow", head.c_str());
  P(0).resources[RES_IRON] = 10.0f;
  P(0).resources[RES_WATER] = 10.0f;
  UpdatePlayerEconomy(1.0f);
  ASSERT_EQ(bar.GetCount(), 1);
  EXPECT_EQ(bar.GetEntry(0).text, head + "\n- iron\n");
}

}  // namespace
