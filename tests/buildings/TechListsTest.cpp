// Technology lists, the tree file of a saved game and the requirement lines of tooltips.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <deque>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ai/EAIController.h"
#include "buildings/ItemsNet.h"
#include "core/PlayerTable.h"
#include "net/GameServer.h"
#include "objects/Entity.h"
#include "scenario/MissionRes.h"
#include "scenario/UnitTemplate.h"
#include "services/ChunkFileWriter.h"
#include "services/LogCapture.h"
#include "services/TextDatabase.h"
#include "support/CorruptInput.h"
#include "support/TechTree.h"
#include "support/TestSupport.h"
#include "terrain/Grid.h"

namespace {

using testsupport::Seconds;
constexpr auto Cond = testsupport::Condition;

// Done nodes as (kind, template name).
using DoneSet = std::set<std::pair<int, std::string>>;

class TechLists : public ::testing::Test {
 protected:
  void SetUp() override {
    PlayerTable& players = thePlayerTable();
    players.Create();
    for (int i = 0; i < PlayerTable::kPlayers; ++i) players.get(i)->Reset();
    dir.WriteFile("save/work/.keep", "");
    grid = std::make_unique<Grid>("m", "m", "default");
    theGrid = grid.get();
    // hq -> lab -> radar (research) -> radar upgrade 1; tank needs the radar and comes from the
    // factory; jammer is what a list removes.
    hq = Building("hq");
    lab = Building("lab");
    lab->create_cond = {Cond(ConditionItem::kName, {"hq_created"})};
    factory = Building("factory");
    radar = Make("radar", TEMPLATE_TECHNOLOGY);
    radar->research_unit = Seconds(5);
    radar->research_upg1 = Seconds(5);
    radar->research_unit_set = {"Radar"};
    radar->research_weap1_set = {"Radar_upg1"};
    radar->research_unitcond = {Cond(ConditionItem::kName, {"lab_created"})};
    jammer = Make("jammer", TEMPLATE_TECHNOLOGY);
    jammer->research_unit = Seconds(5);
    jammer->research_unit_set = {"Jammer"};
    tank = Make("tank", TEMPLATE_UNIT);
    tank->create_unit = Seconds(5);
    tank->create_cond = {Cond(ConditionItem::kName, {"Radar_researched"}),
                         Cond(ConditionItem::kNot, {"Jammer_researched"})};
    factory->children = {tank};
  }
  void TearDown() override {
    theGrid = nullptr;
    thePlayerTable().get(0)->first_entity = nullptr;
    theGameServer().NetworkGameActive = false;
    theGameServer().techLevel = 0;
    theMissionRes().techLimit.clear();
    theMissionRes().techLimitComputer.clear();
  }
  UnitTemplate* Make(const char* name, int kind) {
    UnitTemplate& t = store.emplace_back();
    t.name = name;
    t.kind = kind;
    t.info_id = std::string("tt_") + name;
    return &t;
  }
  UnitTemplate* Building(const char* name) {
    UnitTemplate* t = Make(name, TEMPLATE_BUILDING);
    t->create_unit = Seconds(5);
    t->create_unit_set = {std::string(name) + "_created"};
    return t;
  }
  ItemsNet& Tree(int player = 0) {
    ItemsNet& net = *thePlayerTable().get(player)->economy->GetItemsNet();
    testsupport::BuildTreeOver(net, {hq, lab, factory, tank, radar, jammer}, player);
    return net;
  }
  static DoneSet Done(const ItemsNet& net) {
    DoneSet done;
    for (int i = 0; i < net.NodeCount(); ++i)
      if (net.GetNode(i).done) done.insert({net.GetNode(i).kind, net.GetNode(i).tmpl->name});
    return done;
  }

  testsupport::TempProgramDir dir;
  LogCapture log;
  std::unique_ptr<Grid> grid;
  std::deque<UnitTemplate> store;
  UnitTemplate *hq, *lab, *factory, *radar, *jammer, *tank;
};

TEST_F(TechLists, ListLineSyntax) {
  dir.WriteFile("data/game/list.txt",
                "  \t!Radar   // the rest is ignored\n"
                "   // a comment\n"
                "\t# another\n"
                "\n"
                "   \r\n"
                "Jammer\r\n"
                "tank trailing words\n"
                "!\n");
  ItemsNet net;
  net.LoadUpgradeList("data\\game\\list.txt");
  net.LoadUpgradeList("data\\game\\missing.txt");
  std::vector<std::pair<bool, std::string>> got;
  for (const ItemsNet::ListEntry& e : net.TechnologyList()) got.emplace_back(e.flag, e.name);
  // Newest first: the list runs against the file.
  EXPECT_EQ(got, (std::vector<std::pair<bool, std::string>>{{false, "tank"}, {false, "Jammer"}, {true, "Radar"}}));
}

// A network game's level grants every unflagged entry with all it needs to every player taking
// part; a flagged entry is left alone.
TEST_F(TechLists, NetworkLevelGrantsWithPrerequisites) {
  dir.WriteFile("data/game/UpgLevel2.txt", "# level 2\nRadar_upg1\n!Jammer\n");
  PlayerTable& players = thePlayerTable();
  players.get(0)->control = PLAYER_HUMAN;
  players.get(1)->control = PLAYER_COMPUTER;
  Tree(0);
  Tree(1);
  Tree(2);  // passive: not taking part
  theGameServer().NetworkGameActive = true;
  theGameServer().techLevel = 2;
  theGameServer().ApplyTechnologyLists();
  for (int p : {0, 1}) {
    SCOPED_TRACE(p);
    const ItemsNet& net = *players.get(p)->economy->GetItemsNet();
    EXPECT_EQ(Done(net), (DoneSet{{2, "hq"}, {2, "lab"}, {4, "radar"}, {5, "radar"}}));
    EXPECT_FALSE(net.IsDone(jammer, 4));
    EXPECT_TRUE(net.IsAvailable(jammer, 4));
  }
  EXPECT_TRUE(Done(*players.get(2)->economy->GetItemsNet()).empty());
}

// The mission's limit files: a flagged entry removes its node and leaves every requirement naming
// it unmet; an unflagged one restores what an earlier list removed.
TEST_F(TechLists, MissionLimitRemovesAndRestores) {
  dir.WriteFile("data/game/lim", "!Radar\n");
  dir.WriteFile("data/game/c_lim", "Radar\n");
  PlayerTable& players = thePlayerTable();
  players.get(0)->control = PLAYER_HUMAN;
  players.get(1)->control = PLAYER_COMPUTER;
  for (int p : {0, 1}) {
    ItemsNet& net = Tree(p);
    for (const UnitTemplate* t : {hq, lab, factory}) net.SetDone(t, 2, true);
  }
  theMissionRes().techLimit = "data\\game\\lim";
  theMissionRes().techLimitComputer = "data\\game\\c_lim";
  theGameServer().ApplyTechnologyLists();
  ItemsNet& human = *players.get(0)->economy->GetItemsNet();
  ItemsNet& computer = *players.get(1)->economy->GetItemsNet();
  EXPECT_FALSE(human.IsAvailable(radar, 4));
  EXPECT_TRUE(computer.IsAvailable(radar, 4));
  // Even researched, the radar does not count for the human: its name is unmet everywhere.
  human.SetDone(radar, 4, true);
  computer.SetDone(radar, 4, true);
  EXPECT_FALSE(human.IsDone(radar, 4));
  EXPECT_FALSE(human.IsAvailable(tank, 3));
  EXPECT_TRUE(computer.IsAvailable(tank, 3));
  // Restoring brings the node back.
  human.RestoreTechnology("Radar");
  human.RestoreTechnology("Radar_researched");
  EXPECT_TRUE(human.IsAvailable(radar, 4));
}

TEST_F(TechLists, TreeFileRoundTrip) {
  ItemsNet& net = Tree(0);
  // No done node, no file.
  net.Save(0);
  EXPECT_FALSE(std::filesystem::exists(dir.path() + "/save/work/eaiitm0"));

  // The player owns a complete hq and a lab that is only a site: both count as built after the
  // load, so the site's research unlocks early.
  Entity hqEntity, labEntity;
  hqEntity.tmpl = hq;
  labEntity.tmpl = lab;
  hqEntity.next = &labEntity;
  thePlayerTable().get(0)->first_entity = &hqEntity;
  net.SetDone(hq, 2, true);
  net.Save(0);
  const std::string first = dir.ReadFile("save/work/eaiitm0");
  EXPECT_FALSE(first.empty());

  ItemsNet& loaded = Tree(0);
  loaded.MarkOwnedObjects(0);
  loaded.Load(0);
  EXPECT_EQ(Done(loaded), (DoneSet{{2, "hq"}, {2, "lab"}}));
  EXPECT_TRUE(loaded.IsAvailable(radar, 4));
  loaded.Save(0);
  const std::string second = dir.ReadFile("save/work/eaiitm0");
  EXPECT_NE(second, first);

  ItemsNet& again = Tree(0);
  again.MarkOwnedObjects(0);
  again.Load(0);
  again.Save(0);
  EXPECT_EQ(dir.ReadFile("save/work/eaiitm0"), second);
}

// Broken tree files: each is refused (nothing marked) or has its unknown entries skipped, with a
// log line, and nothing crashes.
TEST_F(TechLists, BrokenTreeFiles) {
  struct Chunk {
    uint32_t id;
    std::string bytes;
  };
  auto u32 = [](uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
  struct Case {
    const char* name;
    std::vector<Chunk> chunks;
    uint32_t type;
    DoneSet done;
    const char* logged;
  } cases[] = {
      {"good", {{0xFA01, u32(1)}, {0xFA02, u32(2)}, {0xFA03, u32(2)}, {0xFA04, "hq"}}, 0xFA00, {{2, "hq"}}, nullptr},
      {"other type", {{0xFA01, u32(1)}, {0xFA02, u32(2)}, {0xFA03, u32(2)}, {0xFA04, "hq"}}, 0xF800, {}, nullptr},
      {"short count", {{0xFA01, "\x01"}}, 0xFA00, {}, "no count"},
      {"count too high", {{0xFA01, u32(2)}, {0xFA02, u32(2)}, {0xFA03, u32(2)}, {0xFA04, "hq"}}, 0xFA00, {}, "count"},
      {"short kind", {{0xFA01, u32(1)}, {0xFA02, "\x02"}, {0xFA03, u32(2)}, {0xFA04, "hq"}}, 0xFA00, {}, "bad kind"},
      {"length against name", {{0xFA01, u32(1)}, {0xFA02, u32(2)}, {0xFA03, u32(9)}, {0xFA04, "hq"}}, 0xFA00, {}, "length"},
      {"name of 300", {{0xFA01, u32(1)}, {0xFA02, u32(2)}, {0xFA03, u32(300)}, {0xFA04, std::string(300, 'a')}}, 0xFA00, {},
       "bad name length"},
      {"unknown name",
       {{0xFA01, u32(2)}, {0xFA02, u32(2)}, {0xFA03, u32(5)}, {0xFA04, "ghost"}, {0xFA02, u32(2)}, {0xFA03, u32(3)},
        {0xFA04, "lab"}},
       0xFA00, {{2, "lab"}}, "no node ghost"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log.Reset();
    {
      ChunkFileWriter w("save\\work", "eaiitm3");
      w.SetType(c.type);
      w.SetVersion(0x10000);
      for (const Chunk& k : c.chunks) ASSERT_EQ(w.WriteChunk(k.id, static_cast<uint32_t>(k.bytes.size()), k.bytes.data()), 0);
      ASSERT_EQ(w.Finish(), 0);
    }
    ItemsNet& net = Tree(3);
    net.Load(3);
    EXPECT_EQ(Done(net), c.done);
    if (c.logged) {
      EXPECT_NE(log.Text().find(c.logged), std::string::npos) << log.Text();
    } else {
      EXPECT_EQ(log.Text().find("eaiitm3"), std::string::npos) << log.Text();
    }
  }
}

// Damaged copies of a good file: each marks nodes of the saved templates only, or nothing.
TEST_F(TechLists, DamagedTreeFilesMarkOnlySavedNodes) {
  ItemsNet& net = Tree(0);
  for (const UnitTemplate* t : {hq, lab}) net.SetDone(t, 2, true);
  net.SetDone(radar, 4, true);
  net.Save(0);
  std::set<std::string> names;
  for (const auto& node : Done(net)) names.insert(node.second);
  const std::string file = dir.ReadFile("save/work/eaiitm0");
  const std::vector<uint8_t> good(file.begin(), file.end());
  testsupport::CorruptPlan plan = testsupport::ChunkFilePlan(good);
  plan.randomCopies = 100;
  testsupport::ForEachCorruption(good, plan, [&](const std::vector<uint8_t>& bytes, const std::string& what) {
    dir.WriteFile("save/work/eaiitm0", bytes);
    ItemsNet& loaded = Tree(0);
    loaded.Load(0);
    // A damaged kind may still name another node of the same template.
    for (const auto& node : Done(loaded)) ASSERT_TRUE(names.count(node.second)) << what << ": " << node.second;
  });
}

TEST_F(TechLists, RequirementLines) {
  TextDatabase& db = theTextDatabase();
  db.Clear();
  for (const auto& [key, text] : std::vector<std::pair<const char*, const char*>>{
           {"tt_radar", "Radar"}, {"tt_lab", "Lab"}, {"tt_jammer", "Jammer"}, {"sm_research", "research"},
           {"sm_building", "building"}}) db.SetText(key, text);
  ItemsNet& net = Tree(0);
  std::string text = "stale";
  net.GetRequirementsText(hq, 2, &text);
  EXPECT_EQ(text, "");  // nothing before it, nothing needed
  net.GetRequirementsText(radar, 5, &text);
  EXPECT_EQ(text, "   {808080}{b}Radar research{p}\n");
  net.SetDone(hq, 2, true);
  net.GetRequirementsText(tank, 3, &text);
  // Groups newest first: the jammer (not researched, offered) before the radar (one step away).
  EXPECT_EQ(text, "  {d01010}{b}Jammer research{p}\n  {808080}{b}Radar research{p}\n");
  db.Clear();
}

}  // namespace
