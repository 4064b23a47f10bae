// The start-up data preparation on small generated program directories, and its release.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/EngineServices.h"
#include "core/PlayerTable.h"
#include "core/CallTrace.h"
#include "objects/WeaponEffectTable.h"
#include "scenario/GameOptions.h"
#include "scenario/MissionServices.h"
#include "scenario/ScenarioList.h"
#include "scenario/StartupData.h"
#include "scenario/UnitTemplate.h"
#include "screens/StartupCredits.h"
#include "services/LogCapture.h"
#include "support/TestSupport.h"

namespace {

// Writes small definition files into a temporary program directory, runs Prepare on them and
// checks what it leaves in the global tables: unit templates, scenario list, options and unit
// voice lists. Two of the tests also call the voice list table and the animation preload directly.
// The tables are shared by the whole test binary, so TearDown releases them after each test and
// puts back what other suites expect. A test has to write its files before it calls Prepare, which
// reads them from disk.
struct PrepareData : ::testing::Test {
  testsupport::TempProgramDir dir;
  LogCapture log;

  void TearDown() override {
    // RegistersLoadsAndReleasesEverything has already released the data in its own body, so a
    // second release in a row has to work. Create must follow the release, which leaves the player
    // records null.
    ReleaseGameData();
    thePlayerTable().Create();  // other suites of this binary expect the records
    CallTraceEnable(false);
    CallTraceClear();
    theGameOptions() = GameOptions();
  }
  // data/<path>/def holding an object block of the class; the head names the last directory.
  void Def(const std::string& path, const std::string& cls, const std::string& body = "") {
    // "buildings/economy/PowerPlant" gives "PowerPlant". Without a slash rfind returns npos, and
    // npos + 1 wraps to 0, so the whole path becomes the name.
    const std::string name = path.substr(path.rfind('/') + 1);
    dir.WriteFile("data/" + path + "/def", "object " + name + " of " + cls + " {\n" + body + "}\n");
  }
  // Collects every match from all the linked lists instead of stopping at the first, so that a
  // template registered twice shows as a size of 2. The names passed in are lower case because the
  // templates store them so, whatever the case of the directory.
  static std::vector<UnitTemplate*> Named(const char* name) {
    std::vector<UnitTemplate*> found;
    for (UnitTemplate* head : theTemplateLists().heads)
      for (UnitTemplate* t = head; t; t = t->next)
        if (t->name == name) found.push_back(t);
    return found;
  }
};

TEST_F(PrepareData, RegistersLoadsAndReleasesEverything) {
  Def("units/Orca", "UnitOrca");
  // The body makes the load of this one template fail. It stays registered as TEMPLATE_FAILED, and
  // Prepare still returns 0.
  Def("units/broken", "UnitOrca", "speed \"fast\";");
  Def("buildings/economy/PowerPlant", "BPowerPlant");
  Def("technologies/Radar", "Technology");
  Def("objects/rock", "UnattackableObject");
  Def("editor/helpers/Spawn", "GeneralHelper");
  dir.WriteFile("data/scenarios/Beta/def", "");
  dir.WriteFile("data/scenarios/Alpha/def", "");
  dir.WriteFile("data/scenarios/_isles_/x", "");
  // The empty file is enough to turn unit_bars to 2; sec_camera has no file here and stays false.
  dir.WriteFile("save/config/unit_bars", "");

  ASSERT_EQ(Prepare(), 0);
  EXPECT_EQ(log.Count("Prepare: start\n"), 1);
  // The count is of registered templates, so the two units include the broken one.
  EXPECT_EQ(log.Count("Prepare: 1 buildings, 2 units, 1 objects, 1 editor helpers, 1 technologies\n"), 1) << log.Text();
  EXPECT_EQ(log.Count("Prepare: done\n"), 1);

  const struct {
    const char* name;
    int kind, state;
  } cases[] = {
      {"orca", TEMPLATE_UNIT, TEMPLATE_KEYWORDS_READ},
      {"broken", TEMPLATE_UNIT, TEMPLATE_FAILED},
      {"powerplant", TEMPLATE_BUILDING, TEMPLATE_KEYWORDS_READ},
      {"radar", TEMPLATE_TECHNOLOGY, TEMPLATE_KEYWORDS_READ},
      {"rock", TEMPLATE_OBJECT, TEMPLATE_REGISTERED},  // read on first use only
      {"spawn", TEMPLATE_HELPER, TEMPLATE_REGISTERED},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<UnitTemplate*> t = Named(c.name);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0]->kind, c.kind);
    EXPECT_EQ(t[0]->load_state, c.state);
  }

  ASSERT_EQ(theScenarioList().size(), 2u);
  // Beta was written first, so this order comes from sorting and not from creation.
  EXPECT_EQ(theScenarioList()[0].name, "Alpha");
  EXPECT_EQ(theScenarioList()[1].name, "Beta");
  EXPECT_EQ(theGameOptions().unit_bars, 2);
  EXPECT_FALSE(theGameOptions().sec_camera);
  EXPECT_EQ(theUnitVoiceLists().count, 23);  // every list, the missing ones empty

  ReleaseGameData();
  // One line for each of the six definitions above, the failed one and the two never read
  // included.
  EXPECT_EQ(log.Count("Deleting UnitTemplate "), 6);
  EXPECT_EQ(log.Count("Deleting UnitTemplate orca\n"), 1);
  for (UnitTemplate* h : theTemplateLists().heads) EXPECT_EQ(h, nullptr);
  EXPECT_TRUE(theScenarioList().empty());
  EXPECT_EQ(theCurrentScenario(), nullptr);
  EXPECT_EQ(theUnitVoiceLists().count, 0);
  EXPECT_EQ(thePlayerTable().records, nullptr);
  EXPECT_EQ(theEngineServices().SoundRegistry(), nullptr);
}

TEST_F(PrepareData, VoiceListsOfEachKindComeFromTheFirstListNamingTheUnit) {
  for (const char* n : {"orca", "buggy", "ranger"}) Def(std::string("units/") + n, "UnitOrca");
  const std::string lists = "data/sounds/units/lists/";
  dir.WriteFile(lists + "healed01.txt", "a.wav\r\n\n\nb.wav\n");  // kind 3, entry 3
  // Matching ignores case, as ORCA finds the unit orca. A name without a template, like nashorn,
  // does no harm.
  dir.WriteFile(lists + "healed01_units.txt", "ORCA\r\nnashorn\n");
  dir.WriteFile(lists + "healed02.txt", "c.wav");  // kind 3, entry 4: the second list of the kind
  dir.WriteFile(lists + "healed02_units.txt", "orca\nbuggy");
  dir.WriteFile(lists + "selection01_units.txt", "ranger\n");  // kind 10, entry 19, no sound file
  dir.WriteFile(lists + "upgraded01.txt", std::string(255, 'x') + "\n" + std::string(256, 'y') + "\nd.wav\n");
  ASSERT_EQ(Prepare(), 0);

  const UnitVoiceLists& v = theUnitVoiceLists();
  ASSERT_EQ(v.count, 23);
  EXPECT_EQ(v.entries[3].kind, 3);
  ASSERT_EQ(v.entries[3].files.GetCount(), 2);
  EXPECT_STREQ(v.entries[3].files.Get(1), "b.wav");
  EXPECT_EQ(v.entries[0].files.GetCount() + v.entries[0].units.GetCount(), 0);  // a missing list is empty
  EXPECT_EQ(v.entries[19].files.GetCount(), 0);
  // A line longer than 255 characters is refused; one of 255 is kept.
  const UnitVoiceList& upgraded = v.entries[21];
  EXPECT_EQ(upgraded.kind, 13);
  ASSERT_EQ(upgraded.files.GetCount(), 2);
  EXPECT_EQ(std::string(upgraded.files.Get(0)), std::string(255, 'x'));
  EXPECT_STREQ(upgraded.files.Get(1), "d.wav");
  EXPECT_EQ(log.Count("line 2 is longer than 255 characters, skipped\n"), 1) << log.Text();

  const struct {
    const char* unit;
    int kind, list;
  } cases[] = {
      {"orca", 3, 3}, {"buggy", 3, 4}, {"ranger", 3, -1}, {"ranger", 10, 19}, {"orca", 10, -1}, {"orca", 1, -1},
  };
  // voice_lists holds for each kind an index into the entries, or -1 when no list of that kind
  // names the unit. Orca is in both healed lists and gets entry 3, the first; buggy is only in the
  // second and gets 4.
  for (const auto& c : cases)
    EXPECT_EQ(GetUnitTemplate(c.unit, false)->voice_lists[c.kind], c.list) << c.unit << " kind " << c.kind;
}

TEST_F(PrepareData, AtMost32VoiceListsAreKept) {
  theUnitVoiceLists().Clear();
  // The return value is the index of the new entry. The modulo keeps the kind in range, so that no
  // call is refused for its kind.
  for (int i = 0; i < kMaxUnitVoiceLists; ++i) EXPECT_EQ(AddUnitVoiceList("none", i % kVoiceKinds), i);
  EXPECT_EQ(AddUnitVoiceList("extra", 0), -1);
  EXPECT_EQ(theUnitVoiceLists().count, kMaxUnitVoiceLists);
  EXPECT_EQ(log.Count("no room for extra, 32 lists are kept\n"), 1);
  // Emptied again so that the -1 below can come only from the kind and not from a full table.
  theUnitVoiceLists().Clear();
  EXPECT_EQ(AddUnitVoiceList("odd", kVoiceKinds), -1);
  EXPECT_EQ(AddUnitVoiceList("odd", -1), -1);
  EXPECT_EQ(theUnitVoiceLists().count, 0);
}

// Only animations in sub-directories count: the precaching screen moves once per file found.
TEST_F(PrepareData, AnimationPreloadWalksSubDirectoriesOnly) {
  dir.WriteFile("data/units/direct.ani", "not loaded");
  dir.WriteFile("data/buildings/a/x.ani", "broken");
  dir.WriteFile("data/buildings/a/deep/y.ANI", "broken");
  dir.WriteFile("data/buildings/b/z.ani", "broken");
  dir.WriteFile("data/buildings/b/readme.txt", "");
  // Static, because the observer lambda captures nothing and can still reach it. It outlives the
  // test, hence the clear before use.
  static std::vector<std::string> progress;
  progress.clear();
  SetPrecachingObserver([](float p) {
    char text[16];
    std::snprintf(text, sizeof text, "%.4f", double(p));
    progress.push_back(text);
  });
  const int prepared = Prepare();
  // The observer is removed before the assertion, since a failing ASSERT returns at once and would
  // leave it installed for later tests.
  SetPrecachingObserver(nullptr);
  ASSERT_EQ(prepared, 0);
  // The last five values come from the preload. The units take the range from 0.3 to 0.65 in one
  // step, as they have no file that counts; the three building files share 0.35, so the first one
  // ends at 0.65 + 0.35 / 3 = 0.7667.
  EXPECT_EQ(progress, (std::vector<std::string>{"0.1000", "0.1500", "0.2000", "0.3000", "0.6500", "0.7667", "0.8833",
                                                "1.0000"}));
  EXPECT_EQ(PreloadAnimations("data\\units", 0.3f, 0.35f), 0);
  // Files at any depth count, as does the extension in capitals, and a broken animation counts
  // like a good one. A missing directory gives 0, not an error.
  EXPECT_EQ(PreloadAnimations("data\\buildings", 0.65f, 0.35f), 3);
  EXPECT_EQ(PreloadAnimations("data\\nowhere", 0.0f, 1.0f), 0);
}

}  // namespace
