// The object2 block: the root's lines in order, reading them back, the creation queue in the block,
// names that would break it, and a player file loaded, saved, loaded and saved again, whole or
// damaged.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <deque>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "buildings/BuildingClasses.h"
#include "core/PlayerTable.h"
#include "core/RunFrame.h"
#include "net/GameServer.h"
#include "objects/Entity.h"
#include "scenario/ObjectLoader.h"
#include "scenario/UnitCreation.h"
#include "scenario/UnitTemplate.h"
#include "screens/GameView.h"
#include "services/DefFileParser.h"
#include "services/LogCapture.h"
#include "support/CorruptInput.h"
#include "support/EntityLists.h"
#include "support/TemplateFixture.h"
#include "support/TestSupport.h"
#include "units/UnitBase.h"
#include "units/UnitClasses.h"

namespace {

// A file that cannot be opened gives an empty string, which the tests have to check for. Binary
// mode keeps the line ends as they are on disk.
std::string ReadFixture() {
  std::ifstream in(testsupport::FixturePath("objects/demo_isle.p00"), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The blocks of a player file, each as its lines.
std::vector<std::vector<std::string>> Blocks(const std::string& text) {
  std::vector<std::vector<std::string>> blocks;
  std::istringstream in(text);
  std::string line;
  bool open = false;
  while (std::getline(in, line)) {
    // rfind with position 0 is a starts-with test, so an object2 further along in a line opens no
    // block.
    if (line.rfind("object2 ", 0) == 0) {
      blocks.emplace_back();
      open = true;
    }
    // The line is stored before the closing brace ends the block, so the brace belongs to the
    // block while blank lines between blocks are dropped.
    if (open) blocks.back().push_back(line);
    if (line == "}") open = false;
  }
  return blocks;
}

// Runs the text format on a handful of templates made in code, with one player's entities as the
// data. Tests either write entities to text and compare it, or feed text through the loader and
// inspect the entities. Template lists, players and clock are global, so SetUp and TearDown reset
// them around each test.
class ObjectBlocks : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::ResetPlayers();
    RegisterUnitClasses();
    RegisterBuildingClasses();
    theGameView() = GameView();
    theGameServer().NetworkGameActive = false;
    // The saved times are measured against this clock: a fresh entity writes prev_time 100, and
    // the dying unit's start time of 98.5 lies 1.5 seconds before it.
    theFrameClock().gameTime = 100.0f;
    Make("xodom", TEMPLATE_UNIT, 42, UNIT_HEAVY_GROUND, 450).cargo[0] = 120;
    Make("buggy", TEMPLATE_UNIT, 5, UNIT_LIGHT_GROUND, 100).cargo[1] = 25;
    Make("demo_tank", TEMPLATE_UNIT, 26, UNIT_HEAVY_GROUND, 300);
    Make("demo_factory", TEMPLATE_BUILDING, 51, 0, 1500);
    Make("tube_centre", TEMPLATE_BUILDING, 72, 0, 100);
  }
  void TearDown() override {
    testsupport::DeleteAllEntities();
    // The global lists are emptied after the entities are gone and while the deque still exists,
    // since fixture members are destroyed after TearDown.
    theTemplateLists().Clear();
    theGameView() = GameView();
    theFrameClock().gameTime = 0.0f;
  }
  UnitTemplate& Make(const char* name, int kind, int type, int unitType, int health) {
    UnitTemplate& t = testsupport::AddListedTemplate(templates, name, kind, type, unitType);
    // Becomes the health of a fresh entity: an untouched buggy saves and loads with 100.
    t.state_points = health;
    return t;
  }
  // Player 0's entities in id order, the order of the blocks in the fixture.
  static std::vector<Entity*> Loaded() {
    // Sorting gives WriteAll a fixed order, so two saves of the same entities can be compared as
    // whole strings, however the player's list happens to be linked.
    std::vector<Entity*> list;
    for (Entity* e = thePlayerTable().records[0].first_entity; e; e = e->next) list.push_back(e);
    std::sort(list.begin(), list.end(), [](const Entity* a, const Entity* b) { return a->props.id < b->props.id; });
    return list;
  }
  static std::string WriteAll() {
    std::string text;
    for (Entity* e : Loaded()) e->WriteObjectBlock(&text);
    return text;
  }
  static Entity* Find(uint32_t id) { return theGameServer().FindEntityById(id); }
  // Lines of one object block applied to the entity through LoadCommand.
  static void Apply(Entity* e, const std::string& lines) {
    // The lines are wrapped in a throwaway block because the parser reads whole blocks; its name
    // and kind are not applied to the entity. The ASSERT below leaves Apply but not the calling
    // test.
    const std::string text = "object \"x\" {\n" + lines + "}\n";
    DefFileParser parser;
    parser.UseSavedObjectGrammar();
    ASSERT_EQ(parser.LoadText(text.c_str(), text.size()), 0) << parser.GetErrorText();
    const DefBlock* block = parser.GetBlock(0);
    for (int i = 0; i < block->GetItemCount(); ++i) e->LoadCommand(block->GetItem(i)->AsCommand());
  }
  // Checks syntax and structure without creating entities, so it can judge a text while the
  // entities that wrote it are still alive.
  static bool Parses(const std::string& text) {
    DefFileParser parser;
    parser.UseSavedObjectGrammar();
    return parser.LoadText(text.c_str(), text.size()) == 0 && parser.CheckStructure() == 0;
  }
  Entity* Create(const char* name) { return CreateUnit(name, 0, kNoEntityId); }

  testsupport::TempProgramDir dir;
  LogCapture log;
  // A deque does not move its elements when it grows at an end, so references returned by Make
  // stay valid through later calls.
  std::deque<UnitTemplate> templates;
};

TEST_F(ObjectBlocks, RootLinesInTheirOrder) {
  Entity* e = Create("demo_factory");
  ASSERT_NE(e, nullptr);
  EntityProps& p = e->props;
  // The arguments are x, y, height, but the block writes the height in the middle: position -12 5
  // 34.
  e->SetPosition(-12, 34, 5, false, false);
  p.anim_position = {-12.5f, 5.25f, 34.0f};
  p.direction = 3;
  p.transp_id = 0x00000007;
  p.SetName("Gate");
  p.SetEventName("gate_event");
  p.health = 77;
  p.upgrade = 2;
  p.destruction_time_begin = 1.5f;
  p.destruction_time = 3.0f;
  p.is_dead = 1.0f;
  p.con_priority = 0.25f;
  p.SetAiScript("guard");
  p.last_tab = 3;
  p.AddCreation(GetUnitTemplate("demo_tank", true), 1);
  p.creation_target = 0x20000004;
  const float booked[7] = {1, 2, 3, 4, 5, 6, 7.5f};  // water .. time
  // The file orders these differently from the array. Slot 5 (6) is written first, slot 6 (7.5)
  // next to last and slot 0 (1) last, giving 6 2 4 5 3 7.5 1.
  std::copy(booked, booked + 7, p.creation_resources);
  const int scrap[4] = {10, 20, 30, 40};  // water, energy, steel, high steel
  // Water and energy change places in the text, so 10 20 30 40 is written as 20 10 30 40.
  e->SetScrapResources(scrap);
  std::string text;
  e->WriteObjectBlock(&text);
  char head[64];
  // The id is given out at creation, so the head line is built from the entity instead of being
  // spelled out.
  std::snprintf(head, sizeof head, "object2 \"demo_factory\" 0x%08x {\n", p.id);
  // The comparison is exact to the byte, covering order, number formats and key spelling. The key
  // healh is what the reader takes too, so changing it on one side would break loading.
  EXPECT_EQ(text, std::string(head) +
                      "\tprev_time 100.000000;\n"
                      "\ttransp_id 0x00000007;\n"
                      "\tservice_energy 40000.000000;\n"
                      "\tposition -12 5 34;\n"
                      "\tanim_position -12.500000 5.250000 34.000000;\n"
                      "\tdirection 3;\n"
                      "\tname \"Gate\";\n"
                      "\tevent_name \"gate_event\";\n"
                      "\thealh 77;\n"
                      "\tupgrade 2;\n"
                      "\tdestruction_time_begin 1.500000;\n"
                      "\tdestruction_time 3.000000;\n"
                      "\tis_dead 1;\n"
                      "\tcon_priority 0.250000;\n"
                      "\tai_script \"guard\";\n"
                      "\tlast_tab 0x03;\n"
                      "\tcreating_entity \"demo_tank\" 0x01;\n"
                      "\tcreation_target 0x20000004;\n"
                      "\tcreation_resources 6.00 2.00 4.00 5.00 3.00 7.50 1.00;\n"
                      "\tscrap_resources 20 10 30 40;\n"
                      "\twork_state 1;\n"
                      "\tbuilding_data2 1;\n"
                      "\tbuilding_data 0x00000000 0x00000000 0x00000000 0x00000000 0x00000000 0x00000001 0x00000000 "
                      "0x00000000 0x00000000 0.000000 0.000000 0.000000 0.000000 0x00000000 0x00000000 0x00000000 "
                      "0x00000000 0x00000000 0x00000000 0x00000004 0x00000000 0x00000000 0x00000fff 0x00001002 "
                      "0x00000000 0x00000000 0.000000 0xffffffff 0xffffffff 0.000000 0.000000 -1.000000;\n"
                      "}\n\n");

  // A fresh entity leaves the optional lines out.
  std::string plain;
  Create("demo_tank")->Save(&plain);
  // The tab before and the space after the key keep name from matching inside event_name.
  for (const char* absent : {"transp_id", "name", "ai_script", "last_tab", "creating_entity", "creation_target",
                             "creation_resources"})
    EXPECT_EQ(plain.find(std::string("\t") + absent + " "), std::string::npos) << absent;
  // A null target must be accepted; the test asks no more than that the call returns.
  e->Save(nullptr);
}

TEST_F(ObjectBlocks, ReadingTheRootLinesBack) {
  Entity* e = Create("demo_factory");
  Apply(e,
        "healh 12.9; upgrade -1.5; level 3; transp_id 0x30000002; destruction_time 2.5; is_dead 0.5;"
        "last_tab 0x1ff; creation_target 0x10000009; service_energy 7.5; prev_time 42.0;"
        "creation_resources 1 2 3 4 5 6 7; scrap_resources 1 2 3 4;");
  const EntityProps& p = e->props;
  // Fractions are cut toward zero: 12.9 gives 12 and -1.5 gives -1.
  EXPECT_EQ(p.health, 12);
  EXPECT_EQ(p.upgrade, -1);
  EXPECT_EQ(p.level, 3);
  EXPECT_EQ(p.transp_id, 0x30000002);
  EXPECT_EQ(p.destruction_time, 2.5f);
  // The flag is normalised on reading, so 0.5 is kept as 1 and, further down, 0 as 0.
  EXPECT_EQ(p.is_dead, 1.0f);
  // 0x1ff does not fit the two hexadecimal digits the field is written with and comes out as 0xff.
  EXPECT_EQ(p.last_tab, 0xff);
  EXPECT_EQ(p.creation_target, 0x10000009);
  EXPECT_EQ(p.service_energy, 7.5f);
  EXPECT_EQ(e->prev_time, 42.0f);
  // Aldinium, energy, high steel, iron, steel, time, water into water .. time.
  const float booked[7] = {7, 2, 5, 3, 4, 1, 6};
  // Seven different inputs expose a swapped slot: the first value, 1, must land in slot 5 and the
  // last, 7, in slot 0.
  for (int i = 0; i < 7; ++i) EXPECT_EQ(p.creation_resources[i], booked[i]) << i;
  // Energy, water, steel, high steel into water, energy, steel, high steel.
  EXPECT_EQ(e->scrap_resources[0], 2);
  EXPECT_EQ(e->scrap_resources[1], 1);
  // Read as float bits, 0x7fffffff is a NaN. It is refused and the earlier 2.5 stays, while
  // is_dead in the same block is still applied.
  Apply(e, "is_dead 0; destruction_time 0x7fffffff;");  // no NaN from a hexadecimal float
  EXPECT_EQ(p.is_dead, 0.0f);
  EXPECT_EQ(p.destruction_time, 2.5f);

  // Matching ignores case, and the longer name wins over the word inside it: KAMIKAZE DEFENSE
  // gives 3, not the 2 of defense. The same entity takes all four in turn, so the final 0 proves
  // that no order replaces an earlier order.
  struct Case {
    const char* line;
    int order;
  } orders[] = {{"ai_order \"defense\";", 2}, {"ai_order \"KAMIKAZE DEFENSE\";", 3}, {"ai_order \"attack\";", 3},
                {"ai_order \"no order\";", 0}};
  for (const Case& c : orders) {
    Apply(e, c.line);
    EXPECT_EQ(p.ai_order, c.order) << c.line;
  }
}

TEST_F(ObjectBlocks, CreationQueueEntriesOfNine) {
  Entity* e = Create("demo_factory");
  // An entry holds at most nine, so twelve are written as one entry of 9 and one of 3.
  e->props.AddCreation(GetUnitTemplate("demo_tank", true), 12);
  std::string text;
  e->Save(&text);
  EXPECT_NE(text.find("\tcreating_entity \"demo_tank\" 0x09;\n\tcreating_entity \"demo_tank\" 0x03;\n"),
            std::string::npos);

  Entity* loaded = Create("demo_factory");
  // 0x0c is 12 and is split into 9 and 3 on reading as well. The unknown template and the counts
  // 0x100 and 0 add no entry, and the entries around them are unaffected.
  Apply(loaded,
        "creating_entity \"demo_tank\" 0x0c; creating_entity \"no_such\" 0x02; creating_entity \"buggy\" 0x100;"
        "creating_entity \"buggy\" 0x00;");
  ASSERT_EQ(loaded->props.creations.size(), 2u);
  EXPECT_EQ(loaded->props.creations[0].count, 9);
  EXPECT_EQ(loaded->props.creations[1].count, 3);
  EXPECT_EQ(loaded->props.creations[1].tmpl->name, "demo_tank");
  EXPECT_EQ(log.Count("creating_entity no_such has no template"), 1);
  // One message each for the count that is too large and the count of zero.
  EXPECT_EQ(log.Count("creating_entity buggy with count"), 2);
}

TEST_F(ObjectBlocks, TubeCentresWriteNothing) {
  std::string text;
  // Not even the head line is appended, so a tube centre adds no block to a player file.
  Create("tube_centre")->WriteObjectBlock(&text);
  EXPECT_EQ(text, "");
}

TEST_F(ObjectBlocks, NamesCannotBreakTheBlock) {
  Entity* e = Create("buggy");
  // The player's field and a peer's message go through the same door.
  e->OnNameEdited("Kay \"the\nend\";\n\thealh 9999;\n}\nobject2 \"xodom\" 0x00000009 {");
  // Quotes, line breaks and tabs are removed. Semicolons and braces may stay, since inside a
  // quoted string they end nothing.
  EXPECT_EQ(e->props.name, "Kay theend;healh 9999;}object2 xodom 0x00000009 {");
  // Names from the network are cut to the same limit; 600 characters exceed it.
  e->ApplyNetName(0, std::string(600, 'n').c_str());
  EXPECT_EQ(e->props.name.size(), EntityProps::kMaxNameLength);
  // Set again because the long name has just replaced it, and this is the name that has to survive
  // the file.
  e->OnNameEdited("Kay \"the\nend\";\n\thealh 9999;\n}\nobject2 \"xodom\" 0x00000009 {");
  e->props.SetEventName("ev\"ent\r");
  e->props.anim_position.x = std::numeric_limits<float>::quiet_NaN();
  // Copied out because the entity is deleted before the comparison.
  const std::string name = e->props.name;
  std::string text;
  e->WriteObjectBlock(&text);
  testsupport::DeleteAllEntities();
  ASSERT_EQ(LoadObjectsFromText(text.c_str(), text.size(), 0), 0);
  const std::vector<Entity*> loaded = Loaded();
  // A single entity shows that the object2 inside the name opened no second block, and the health
  // of 100 below that its healh 9999 was not read as a line.
  ASSERT_EQ(loaded.size(), 1u);
  EXPECT_EQ(loaded[0]->props.name, name);
  EXPECT_EQ(loaded[0]->props.event_name, "event");
  EXPECT_EQ(loaded[0]->props.health, 100);
  // The NaN put in before saving comes back as zero, and the rest of the block is still readable.
  EXPECT_EQ(loaded[0]->props.anim_position.x, 0.0f);

  // The longest name the field keeps is cut to the reader's longest string in the file.
  loaded[0]->props.SetName(std::string(600, 'k').c_str());
  // WriteObjectBlock appends, so the earlier block has to be cleared first.
  text.clear();
  loaded[0]->WriteObjectBlock(&text);
  testsupport::DeleteAllEntities();
  ASSERT_EQ(LoadObjectsFromText(text.c_str(), text.size(), 0), 0);
  ASSERT_EQ(Loaded().size(), 1u);
  EXPECT_EQ(Loaded()[0]->props.name, std::string(259, 'k'));
}

TEST_F(ObjectBlocks, FixtureLoadsAndSavesToTheSameBlocks) {
  const std::string fixture = ReadFixture();
  ASSERT_FALSE(fixture.empty());
  dir.WriteFile("save/work/demo_isle.p00", fixture);
  // A missing file returns -1, unlike damaged text, which LoadObjectsFromText answers with 0.
  EXPECT_EQ(LoadObjects("save\\work\\missing.p00", 0), -1);
  ASSERT_EQ(LoadObjects("save\\work\\demo_isle.p00", 0), 0);
  ASSERT_EQ(Loaded().size(), 4u);

  Entity* carrier = Find(0x00000001);
  Entity* scout = Find(0x00000002);
  Entity* dying = Find(0x00000003);
  Entity* factory = Find(0x00000004);
  ASSERT_TRUE(carrier && scout && dying && factory);
  EXPECT_EQ(carrier->props.ai_order, 2);
  EXPECT_EQ(scout->props.name, "Kay's scout");
  EXPECT_EQ(scout->props.x, 1008);
  EXPECT_EQ(scout->props.height, 36);
  // A ground unit is drawn on the ground under it, whatever height its file gives.
  EXPECT_EQ(scout->props.anim_position.y, 0.0f);
  EXPECT_EQ(dying->props.destruction_time, 2.5f);
  EXPECT_EQ(dying->props.destruction_time_begin, 98.5f);
  EXPECT_EQ(factory->props.creations.size(), 3u);
  // The unit saved inside the carrier goes back in, where it already stands.
  ASSERT_EQ(scout->props.transp_id, 1);
  // GoInside gets the carrier's id as the file gave it; IsInside then checks the link from the
  // carrier's side.
  ASSERT_TRUE(scout->GoInside(scout->props.transp_id, false));
  EXPECT_TRUE(carrier->props.IsInside(static_cast<int>(scout->props.id)));

  const std::string first = WriteAll();
  const auto want = Blocks(fixture), got = Blocks(first);
  // Blocks are compared by index, which works because both sides are in id order. The count must
  // match before the loop indexes got.
  ASSERT_EQ(got.size(), want.size());
  for (size_t b = 0; b < want.size(); ++b) {
    EXPECT_EQ(got[b].front(), want[b].front());
    // Each remaining fixture line must occur somewhere in the written block. Lines in another
    // order or added by the writer pass here.
    for (const std::string& line : want[b]) {
      // These values may change on loading; the scout's anim_position, for one, takes its height
      // from the ground.
      if (line.find("prev_time") != std::string::npos || line.find("ai_order") != std::string::npos ||
          line.find("anim_position") != std::string::npos)
        continue;
      EXPECT_NE(std::find(got[b].begin(), got[b].end(), line), got[b].end()) << want[b].front() << " " << line;
    }
  }

  // What was written reads back to the same text.
  testsupport::DeleteAllEntities();
  ASSERT_EQ(LoadObjectsFromText(first.c_str(), first.size(), 0), 0);
  // Stricter than the comparison with the fixture: after one load and save the text is settled, so
  // a second round must give it back byte for byte.
  EXPECT_EQ(WriteAll(), first);
  // Later in the game the dying clock moves with the game time.
  testsupport::DeleteAllEntities();
  // The text was saved at 100 with a start time of 98.5. Loading it at 160 moves the start by 60
  // to 158.5, so the unit is still 1.5 seconds into its destruction.
  theFrameClock().gameTime = 160.0f;
  ASSERT_EQ(LoadObjectsFromText(first.c_str(), first.size(), 0), 0);
  EXPECT_EQ(Find(0x00000003)->props.destruction_time_begin, 158.5f);
}

// A number no reader takes back ("inf", "nan") in one block would lose every entity of the file at
// the next load: a unit's experience and ranging point from a file or a peer never become one.
TEST_F(ObjectBlocks, NonFiniteUnitNumbersKeepThePlayerFileReadable) {
  // 1e39 is beyond the largest float, about 3.4e38, and 0x7fc00000 is the bit pattern of a NaN.
  // The tank's block holds good values to show that its neighbour's bad ones do not affect it.
  const std::string file =
      "object2 \"buggy\" 0x00000001 {\n\tposition 30 0 30;\n\texperience 1e39;\n"
      "\ttarget_pos 0x7fc00000 2.5 3.5 0x00000002;\n}\n\n"
      "object2 \"demo_tank\" 0x00000002 {\n\tposition 60 0 60;\n\texperience 2500.5;\n"
      "\ttarget_pos 1.5 2.5 3.5 0x00000004;\n}\n\n";
  ASSERT_EQ(LoadObjectsFromText(file.c_str(), file.size(), 0), 0);
  ASSERT_EQ(Loaded().size(), 2u);
  auto* buggy = dynamic_cast<UnitBase*>(Find(0x00000001));
  auto* tank = dynamic_cast<UnitBase*>(Find(0x00000002));
  ASSERT_TRUE(buggy && tank);
  // The refused values leave what the unit had; a whole target_pos line goes with its one bad value.
  EXPECT_EQ(buggy->props.experience, 0.0f);
  EXPECT_EQ(buggy->target_pos.x, 0.0f);
  // The shots value 2 in the refused line was valid by itself, but stays at 0 because the line is
  // taken whole or not at all.
  EXPECT_EQ(buggy->target_pos.shots, 0);
  EXPECT_EQ(tank->props.experience, 2500.5f);
  EXPECT_EQ(tank->target_pos.shots, 4);

  // A peer's experience bits (value kind 27) that are no finite number change nothing; a finite one
  // is taken.
  constexpr int kNetValueExperience = 27;
  for (const float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
    // ApplyNetValue takes an int, so the float travels as its raw bits; a plain conversion would
    // change the number.
    tank->ApplyNetValue(kNetValueExperience, std::bit_cast<int>(bad));
    EXPECT_EQ(tank->props.experience, 2500.5f);
  }
  tank->ApplyNetValue(kNetValueExperience, std::bit_cast<int>(3000.25f));
  EXPECT_EQ(tank->props.experience, 3000.25f);

  // Whatever a unit holds, the saved file reads back whole.
  buggy->props.experience = std::numeric_limits<float>::infinity();
  buggy->target_pos.height = -std::numeric_limits<float>::quiet_NaN();
  const std::string saved = WriteAll();
  // A plain search of the whole text, which works as long as no key, template or entity name in it
  // contains these letters.
  EXPECT_EQ(saved.find("inf"), std::string::npos) << saved;
  EXPECT_EQ(saved.find("nan"), std::string::npos) << saved;
  testsupport::DeleteAllEntities();
  ASSERT_EQ(LoadObjectsFromText(saved.c_str(), saved.size(), 0), 0);
  ASSERT_EQ(Loaded().size(), 2u);
  EXPECT_EQ(Find(0x00000002)->props.experience, 3000.25f);
  // What the writer put in place of the bad numbers must itself load and save unchanged.
  EXPECT_EQ(WriteAll(), saved);
}

TEST_F(ObjectBlocks, DamagedFixtureLoadsWhatItCan) {
  const std::string fixture = ReadFixture();
  const std::vector<uint8_t> good(fixture.begin(), fixture.end());
  testsupport::CorruptPlan plan;
  // Collects the offset of each object2 in the fixture, so the sweep also knows where blocks
  // begin.
  for (size_t at = fixture.find("object2"); at != std::string::npos; at = fixture.find("object2", at + 1))
    plan.boundaries.push_back(at);
  // loaded counts entities over all runs, while refused counts runs the parser gave up on.
  int loaded = 0, refused = 0;
  testsupport::ForEachCorruption(good, plan, [&](const std::vector<uint8_t>& bytes, const std::string& what) {
    SCOPED_TRACE(what);
    // Each variant starts with no entities, fresh players and an empty log; leftovers would upset
    // the entity count and the log searches below.
    testsupport::DeleteAllEntities();
    testsupport::ResetPlayers();
    log.Reset();
    const std::string text(bytes.begin(), bytes.end());
    // Damaged text still returns 0, so a refusal has to be recognised from the log. A failed
    // ASSERT here leaves the lambda, not the test.
    ASSERT_EQ(LoadObjectsFromText(text.c_str(), text.size(), 0), 0);
    EXPECT_NE(log.Text().find("LoadObjects: Done"), std::string::npos);
    const std::vector<Entity*> entities = Loaded();
    // The whole fixture holds four entities, and damage must not produce more.
    EXPECT_LE(entities.size(), 4u);
    if (log.Text().find("Parser exited") != std::string::npos) {
      // A parse error refuses the text as a whole: no entities from before the damaged place may
      // remain.
      EXPECT_TRUE(entities.empty());
      ++refused;
    }
    // Whatever was read can be saved again into a file that reads.
    std::string again;
    for (Entity* e : entities) e->WriteObjectBlock(&again);
    EXPECT_TRUE(Parses(again));
    for (const Entity* e : entities) {
      // A damaged digit can raise the health in the text, but the loaded value has to stay within
      // the entity's maximum.
      EXPECT_LE(e->props.health, e->props.health_max);
      ++loaded;
    }
  });
  // The sweep reached both sides.
  EXPECT_GT(loaded, 0);
  EXPECT_GT(refused, 0);
}

}  // namespace
