// A demo template file and a demo footprint map fed damaged copies: each is refused with a log
// line or loaded, never a crash or a read past the data (the sanitizer build shows overflows).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/EngineServices.h"
#include "objects/WeaponEffectTable.h"
#include "scenario/UnitTemplate.h"
#include "scenario/WeaponDefinitions.h"
#include "services/FileLibrary.h"
#include "services/LogCapture.h"
#include "support/CorruptInput.h"
#include "support/TestSupport.h"
#include "units/UnitProjection.h"

namespace {

using Bytes = std::vector<uint8_t>;
using testsupport::CorruptPlan;
using testsupport::ForEachCorruption;

// A text file: cut at every line end, 200 random copies.
CorruptPlan TextPlan(const Bytes& good) {
  CorruptPlan plan;
  for (size_t i = 0; i < good.size(); ++i)
    if (good[i] == '\n') plan.boundaries.push_back(i + 1);
  plan.randomCopies = 200;
  return plan;
}

struct CorruptTemplates : ::testing::Test {
  testsupport::TempProgramDir dir;
  LogCapture log;
  void TearDown() override {
    for (int k = 0; k < TemplateLists::kLists; ++k) theTemplateLists().Delete(k, false);
    theWeaponEffectTable().Clear();
    theEngineServices().FreeSoundRegistry();
    theFileLibrary().UnmountAll();
  }
};

TEST_F(CorruptTemplates, DefFile) {
  const Bytes good = testsupport::DemoFile("data\\units\\nashorn\\def");
  ASSERT_FALSE(good.empty()) << "the demo archive is missing";
  const CorruptPlan plan = TextPlan(good);
  ForEachCorruption(good, plan, [&](const Bytes& bytes, const std::string& what) {
    SCOPED_TRACE(what);
    dir.WriteFile("data/units/nashorn/def", bytes);
    LoadObjectDefinition("data\\units", TEMPLATE_UNIT, true);
    log.Reset();
    const UnitTemplate* t = GetUnitTemplate("nashorn", true);
    if (!t) {
      EXPECT_NE(log.Text(), "");
      return;
    }
    EXPECT_EQ(t->load_state, TEMPLATE_COMPLETE);
    EXPECT_LE(t->sound_selection.count, kTemplateSoundSlots);
    EXPECT_LE(t->tree.tint_count, kTemplateTints);
  });
}

TEST_F(CorruptTemplates, FootprintMap) {
  const Bytes good = testsupport::DemoFile("data\\units\\nashorn\\proj.tga");
  ASSERT_GT(good.size(), 18u) << "the demo archive is missing";
  const size_t n = good[12] | good[13] << 8;
  CorruptPlan plan;
  plan.fields = {{0, 20}};
  plan.boundaries = {18, 18 + n * n, 18 + 2 * n * n};
  plan.randomBelow = 18;
  ForEachCorruption(good, plan, [&](const Bytes& bytes, const std::string& what) {
    SCOPED_TRACE(what);
    dir.WriteFile("data/units/nashorn/proj.tga", bytes);
    log.Reset();
    UnitProjection p;
    if (p.load("data\\units\\nashorn", false) != 0) {
      EXPECT_EQ(p.map, nullptr);
      EXPECT_EQ(p.map2, nullptr);
      EXPECT_NE(log.Text(), "");
      return;
    }
    const int size = p.get_size();
    ASSERT_GT(size, 0);
    EXPECT_EQ(p.map2 ? static_cast<int>(p.map2->size) : size, size);
    // Touch every square of both maps in every facing.
    unsigned sum = 0;
    for (int d = 0; d < 8; ++d)
      for (int y = -1; y <= size; ++y)
        for (int x = -1; x <= size; ++x) sum += p.get_value(d, x, y);
    (void)sum;
  });
}

TEST_F(CorruptTemplates, WeaponFile) {
  const Bytes good = testsupport::DemoFile("data\\weapons\\tank_cannon\\def");
  ASSERT_FALSE(good.empty()) << "the demo archive is missing";
  const CorruptPlan plan = TextPlan(good);
  ForEachCorruption(good, plan, [&](const Bytes& bytes, const std::string& what) {
    SCOPED_TRACE(what);
    dir.WriteFile("data/weapons/tank_cannon/def", bytes);
    log.Reset();
    LoadWeaponDefinitions();
    // A file that does not read contributes nothing; one that reads (perhaps cut to nothing) may.
    const WeaponEffectTable& table = theWeaponEffectTable();
    if (log.Count("Weapon: tank_cannon -> ") == 1) {
      EXPECT_EQ(table.Count(), 0);
    } else {
      EXPECT_EQ(log.Text(), "");
      EXPECT_LE(table.Count(), 1);
    }
  });
}

}  // namespace
