// Spawn points: their files (read, refused, written back), the waves they send on their timers and
// the timer a saved game keeps.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <string>

#include "buildings/BuildingClasses.h"
#include "objects/EntityWorldFixture.h"
#include "objects/ObjectClasses.h"
#include "platform/fs/Fs.h"
#include "scenario/SpawnPoints.h"
#include "services/GameRandom.h"
#include "support/EntityLists.h"
#include "support/TemplateFixture.h"
#include "units/UnitClasses.h"

namespace {

// Checks spawn points first as text, through the parser and the writer, and then at work in a
// small world. There the tests call UpdateSpawnPoints with times of their own choosing and count
// the entities of player 2. The first update only records the time; later ones take the elapsed
// time off the remaining time, and a wave comes when that is used up. Spawn points, entities and
// template lists are global, so the fixture clears them around each test. The last tests follow
// the timer through a saved file.
bool Parse(const std::string& text, SpawnPoint* p) { return ParseSpawnPoint(text.data(), text.size(), p); }

TEST(SpawnFile, CommandsApplyOverTheDefaultsAndTheWriterReadsBackTheSame) {
  SpawnPoint p;
  // The arguments are owner, count_base, count_limit, ground, enabled, interval_base and
  // interval_range. "gROUND" shows that case does not matter; the writer puts it back as "Ground".
  ASSERT_TRUE(Parse("resource {\n set_spawn_properties 3 2 5 \"gROUND\" 1 30.5 10;\n"
                    " add_spawn_unit \"tank\"; add_spawn_unit \"buggy\";\n set_spawn_save 12.25;\n}\n",
                    &p));
  EXPECT_EQ(p.owner, 3);
  EXPECT_EQ(p.count_base, 2);
  EXPECT_EQ(p.count_limit, 5);
  EXPECT_EQ(p.ground, 1);
  EXPECT_EQ(p.enabled, 1);
  EXPECT_FLOAT_EQ(p.interval_base, 30.5f);
  EXPECT_FLOAT_EQ(p.interval_range, 10.0f);
  EXPECT_FLOAT_EQ(p.remaining, 12.25f);
  EXPECT_EQ(p.units, (std::vector<std::string>{"tank", "buggy"}));

  const std::string text = FormatSpawnPoint(p);
  EXPECT_EQ(text,
            "resource {\nset_spawn_save 12.250000;\n"
            "set_spawn_properties 3 2 5 \"Ground\" 1 30.500000 10.000000;\n\n"
            "add_spawn_unit \"tank\";\nadd_spawn_unit \"buggy\";\n}\n");
  SpawnPoint back;
  ASSERT_TRUE(Parse(text, &back));
  // Comparing the texts covers every written field at once.
  EXPECT_EQ(FormatSpawnPoint(back), text);

  // Anything but "Ground" is a water spawn point.
  ASSERT_TRUE(Parse("resource { set_spawn_properties 1 0 1 \"Sea\" -1 600 240; }", &back));
  EXPECT_EQ(back.ground, 0);
}

// Parsing succeeds, yet neither block is applied, not even the first.
TEST(SpawnFile, TwoBlocksKeepTheDefaults) {
  SpawnPoint p;
  ASSERT_TRUE(Parse("resource { set_spawn_properties 3 2 5 \"Ground\" 1 30 10; add_spawn_unit \"tank\"; }\n"
                    "resource { set_spawn_save 1; }\n",
                    &p));
  const SpawnPoint defaults;
  EXPECT_EQ(FormatSpawnPoint(p), FormatSpawnPoint(defaults));
}

TEST(SpawnFile, HostileValuesAreRefused) {
  std::string many = "resource {";
  // The <= adds one unit more than kSpawnMaxTemplates allows.
  for (size_t i = 0; i <= kSpawnMaxTemplates; ++i) many += " add_spawn_unit \"tank\";";
  many += " }";
  const std::string cases[] = {
      "resource { set_spawn_properties 13 0 1 \"Ground\" 1 60 0; }",          // no such player
      "resource { set_spawn_properties -1 0 1 \"Ground\" 1 60 0; }",
      "resource { set_spawn_properties 1 2000000000 1 \"Ground\" 1 60 0; }",  // a wave of billions
      "resource { set_spawn_properties 1 -5 1 \"Ground\" 1 60 0; }",
      "resource { set_spawn_properties 1 0 1 \"Ground\" 1 1e30 0; }",         // never or overflowing
      "resource { set_spawn_save -1e30; }",
      "resource { set_spawn_save 1; ",                                         // broken text
      "resource { set_spawn_save \"x\"; }",
      many,
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(text.substr(0, 80));
    SpawnPoint p;
    EXPECT_FALSE(Parse(text, &p));
  }
}

class SpawnWorld : public EntityWorld {
 protected:
  void SetUp() override {
    EntityWorld::SetUp();
    RegisterObjectClasses();
    RegisterUnitClasses();
    RegisterBuildingClasses();
    testsupport::AddListedTemplate(templates_, "tank", 1, 33, UNIT_LIGHT_GROUND);
    grid_ = LandGrid();
    ClearSpawnPoints();
    // A fixed seed makes the counts and intervals drawn the same on each run.
    korv::srand(7);
  }
  void TearDown() override {
    ClearSpawnPoints();
    // Entities point to their templates, so they go before the template lists and templates_ do.
    testsupport::DeleteAllEntities();
    theTemplateLists().Clear();
    grid_.reset();
    EntityWorld::TearDown();
  }
  // Adds a land point of player 2 that sends tanks. Each point has its own allocation, so the
  // pointer stays good while more are added, until ClearSpawnPoints.
  SpawnPoint* Add(int base, int limit, float interval, float range = 0.0f) {
    auto p = std::make_unique<SpawnPoint>();
    p->name = "sp" + std::to_string(theSpawnPoints().size());
    p->owner = 2;
    p->ground = 1;
    p->units = {"tank"};
    p->count_base = base;
    p->count_limit = limit;
    p->interval_base = interval;
    p->interval_range = range;
    theSpawnPoints().push_back(std::move(p));
    return theSpawnPoints().back().get();
  }
  // Walks the player's whole entity list, so transports and the units aboard them count too.
  static int Units(int player) {
    int n = 0;
    for (Entity* e = thePlayerTable().get(player)->first_entity; e; e = e->next) ++n;
    return n;
  }
  // A deque, because references to its elements stay valid when more are added at the end: the
  // transport test keeps one template while adding the next.
  std::deque<UnitTemplate> templates_;
  std::unique_ptr<Grid> grid_;
};

TEST_F(SpawnWorld, WaveComesOnTimeWithItsCount) {
  SpawnPoint* p = Add(2, 2, 10.0f);
  UpdateSpawnPoints(100.0f);  // the first update only takes the time
  EXPECT_FLOAT_EQ(p->remaining, 10.0f);
  // 9.5 of the 10 seconds are gone and 0.5 remain, so no wave yet.
  UpdateSpawnPoints(109.5f);
  EXPECT_EQ(Units(2), 0);
  UpdateSpawnPoints(110.0f);
  EXPECT_EQ(Units(2), 2);
  // The wave has started a full new interval.
  EXPECT_FLOAT_EQ(p->remaining, 10.0f);
  for (Entity* e = thePlayerTable().get(2)->first_entity; e; e = e->next) EXPECT_EQ(e->props.ai_order, 4);
  UpdateSpawnPoints(120.0f);
  EXPECT_EQ(Units(2), 4);
}

// The limit itself is not reached when it lies above the base: 1 and 4 give 1 to 3 units, 0 and 1
// give none. Equal values give exactly that number.
TEST_F(SpawnWorld, CountsPerWave) {
  struct Case {
    int base, limit, low, high;
  } cases[] = {{2, 2, 2, 2}, {1, 4, 1, 3}, {0, 1, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.base * 10 + c.limit);
    testsupport::DeleteAllEntities();
    ClearSpawnPoints();
    Add(c.base, c.limit, 1.0f);
    UpdateSpawnPoints(0.0f);
    // Both start outside the possible counts, so the first wave sets them.
    int seenLow = 1000, seenHigh = -1;
    for (int wave = 1; wave <= 30; ++wave) {
      const int before = Units(2);
      // The interval is 1 and the time moves by 1, so each call sends one wave.
      UpdateSpawnPoints(float(wave));
      const int n = Units(2) - before;
      seenLow = std::min(seenLow, n);
      seenHigh = std::max(seenHigh, n);
    }
    EXPECT_EQ(seenLow, c.low);
    EXPECT_EQ(seenHigh, c.high);
  }
}

TEST_F(SpawnWorld, DisabledTimerStandsStillAndRangeZeroAddsNothing) {
  SpawnPoint* off = Add(1, 1, 5.0f, 3.0f);
  off->enabled = 0;
  // Base 0 and limit 1 make waves without units, so the timer runs while the unit count stays 0
  // for both points.
  SpawnPoint* exact = Add(0, 1, 5.0f, 0.0f);
  for (float t = 0.0f; t <= 50.0f; t += 1.0f) UpdateSpawnPoints(t);
  EXPECT_EQ(Units(2), 0);
  // The interval was drawn once, 5 plus something below 3, and 50 seconds have taken nothing off
  // it.
  EXPECT_GE(off->remaining, 5.0f);
  EXPECT_LT(off->remaining, 8.0f);
  EXPECT_FLOAT_EQ(exact->remaining, 5.0f);  // waves at 5, 10, ... 50: a fresh draw each time
  EXPECT_FALSE(std::isnan(exact->remaining));
}

TEST_F(SpawnWorld, SixInfantryByWaterTakeTwoTransportsOfFour) {
  UnitTemplate& inf = testsupport::AddListedTemplate(templates_, "inf", 1, 7, UNIT_LIGHT_GROUND);
  inf.cargo[1] = 1;
  UnitTemplate& ship = testsupport::AddListedTemplate(templates_, "Spider_H2", 1, 36, UNIT_WATER);
  ship.cargo[0] = 4;
  // Each soldier takes one place and a ship has four: the first ship takes 4, the second the
  // remaining 2.
  SpawnPoint* p = Add(6, 6, 1.0f);
  p->ground = 0;
  p->units = {"inf"};
  LogCapture log;
  UpdateSpawnPoints(0.0f);
  UpdateSpawnPoints(1.0f);
  int ships = 0, aboard = 0, infantry = 0;
  for (Entity* e = thePlayerTable().get(2)->first_entity; e; e = e->next) {
    if (e->tmpl == &ship) {
      ++ships;
      EXPECT_EQ(e->props.ai_order, 4);
      // Units aboard stay in the player's list as well, so the six are found twice, once through
      // the ships and once by themselves.
      aboard += static_cast<int>(e->props.cargo.size());
    } else {
      ++infantry;
    }
  }
  EXPECT_EQ(ships, 2);
  EXPECT_EQ(infantry, 6);
  EXPECT_EQ(aboard, 6);
  const std::string text = log.Text();
  EXPECT_EQ(log.Count("Spawn point: water transporter needed"), 2) << text;
}

// A transport that cannot be made ends the wave after its first unit.
TEST_F(SpawnWorld, FailedTransportEndsTheWave) {
  testsupport::AddListedTemplate(templates_, "inf", 1, 7, UNIT_LIGHT_GROUND).cargo[1] = 1;
  // Three units are asked for, so that stopping after the first can be told from a complete wave.
  SpawnPoint* p = Add(3, 3, 1.0f);
  p->ground = 0;
  p->units = {"inf"};  // and no "Spider_H2" template
  LogCapture log;
  UpdateSpawnPoints(0.0f);
  UpdateSpawnPoints(1.0f);
  EXPECT_EQ(Units(2), 1);
  EXPECT_EQ(log.Count("Spawn point: unit 1 generation"), 0) << log.Text();
  UpdateSpawnPoints(2.0f);  // the next wave comes after a new interval
  EXPECT_EQ(Units(2), 2);
}

TEST_F(SpawnWorld, SaveAndLoadKeepTheTimer) {
  ASSERT_TRUE(pfs::MakeDir("save") && pfs::MakeDir("save\\work") && pfs::MakeDir("m"));
  // Base and limit of 1 make each wave a single tank, and range 0 makes the interval exactly 60.
  const std::string mission = "resource { set_spawn_properties 2 1 1 \"Ground\" 1 60 0; add_spawn_unit \"tank\"; }";
  ASSERT_TRUE(pfs::WriteFileAtomic("m\\wave1", mission.data(), mission.size()));
  ASSERT_TRUE(SpawnPoint_Load("m", "wave1", 100, 200));
  SpawnPoint* p = theSpawnPoints().back().get();
  EXPECT_EQ(p->x, 100);
  EXPECT_EQ(p->z, 200);
  UpdateSpawnPoints(0.0f);
  UpdateSpawnPoints(45.0f);
  // 60 less the 45 seconds passed; this is the value the save has to carry.
  EXPECT_FLOAT_EQ(p->remaining, 15.0f);
  ASSERT_EQ(SaveSpawnPoints(), 0);

  // The saved file wins over the mission's; the first update after the load only takes the time.
  ClearSpawnPoints();
  ASSERT_TRUE(SpawnPoint_Load("m", "wave1", 100, 200));
  p = theSpawnPoints().back().get();
  EXPECT_FLOAT_EQ(p->remaining, 15.0f);
  // A negative last_time means that no update has been seen yet. Without it the jump to 1000 below
  // would use up the 15 seconds at once.
  EXPECT_LT(p->last_time, 0.0f);
  UpdateSpawnPoints(1000.0f);
  EXPECT_FLOAT_EQ(p->remaining, 15.0f);
  // 14 of the 15 seconds are gone; the tank comes with the last one.
  UpdateSpawnPoints(1014.0f);
  EXPECT_EQ(Units(2), 0);
  UpdateSpawnPoints(1015.0f);
  EXPECT_EQ(Units(2), 1);

  // A mission started afresh (or as the campaign's next) leaves the last game's file alone.
  ClearSpawnPoints();
  ASSERT_TRUE(SpawnPoint_Load("m", "wave1", 100, 200, false));
  // A negative remaining time means that no interval has been drawn yet; the saved 15 was not
  // read.
  EXPECT_LT(theSpawnPoints().back()->remaining, 0.0f);
}

// The name becomes part of a path in the save directory, so separators, a drive colon and ".." are
// refused.
TEST_F(SpawnWorld, NamesThatLeaveTheSaveMakeNoSpawnPoint) {
  for (const char* name : {"..\\x", "../x", "..", "a\\b", "c:x", ""}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(SpawnPoint_Load("m", name, 0, 0));
  }
  // A refused name must not leave a half-made point in the list either.
  EXPECT_TRUE(theSpawnPoints().empty());
}

}  // namespace
