// The demo mission m1's technology tree over the demo templates: the limit files of m1 change
// what the human player is offered, and player 0's tree is written as text for a person to read.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>

#include "DemoDefinitions.h"
#include "ai/EAIController.h"
#include "buildings/BAcademy.h"
#include "buildings/ItemsNet.h"
#include "core/PlayerTable.h"
#include "net/GameServer.h"
#include "scenario/MissionRes.h"
#include "scenario/UnitTemplate.h"
#include "terrain/Grid.h"
#include "support/TestSupport.h"

namespace {

using NodeSet = std::set<std::pair<std::string, int>>;

// The kind is part of the key because one template can have several nodes, such as a building's
// research and the building itself, and their availability differs.
NodeSet Available(const ItemsNet& net) {
  NodeSet s;
  for (int i = 0; i < net.NodeCount(); ++i)
    if (net.GetNode(i).available) s.insert({net.GetNode(i).tmpl->name, net.GetNode(i).kind});
  return s;
}

// Loads templates and mission, gives two players the same start, and compares what their trees
// offer before and after ApplyTechnologyLists. The order matters: the definitions are linked
// before the trees are loaded, and the unlimited set must be taken before the limits change it.
TEST(DemoTechTree, M1LimitFilesChangeWhatIsOffered) {
  DemoDefinitions demo;
  ASSERT_TRUE(demo.mounted) << "run `make build` first";
  PlayerTable& players = thePlayerTable();
  players.Create();
  for (int i = 0; i < PlayerTable::kPlayers; ++i) players.get(i)->Reset();
  LoadObjectDefinition("data\\technologies", TEMPLATE_TECHNOLOGY, true);
  // The lists of all three kinds are loaded before LinkTemplates runs once over them.
  for (int kind : {TEMPLATE_UNIT, TEMPLATE_BUILDING, TEMPLATE_TECHNOLOGY}) LoadTemplateList(kind);
  LinkTemplates();
  const char* m1 = "data\\scenarios\\demo\\m1";
  auto grid = std::make_unique<Grid>(m1, m1, "default");
  // The global only borrows the grid. It is set back to null at the end, before the unique pointer
  // destroys it.
  theGrid = grid.get();
  ASSERT_EQ(LoadMissionDefFile(m1), 0);
  ASSERT_EQ(theMissionRes().techLimit, "data\\game\\demo");

  // Both players own their headquarters; the human's tree with and without the limit files.
  const UnitTemplate* hq = GetUnitTemplate("economyhq", false);
  const UnitTemplate* windPower = GetUnitTemplate("windpower", false);
  ASSERT_NE(hq, nullptr);
  ASSERT_NE(windPower, nullptr);
  for (int p : {0, 1}) {
    players.get(p)->economy->OnLoad(players.get(p));
    // With the headquarters done for both, the two trees start equal, which lets one set serve as
    // the yardstick for human and computer alike.
    players.get(p)->economy->GetItemsNet()->SetDone(hq, ItemsNet::kBuilding, true);
  }
  const ItemsNet& human = *players.get(0)->economy->GetItemsNet();
  const ItemsNet& computer = *players.get(1)->economy->GetItemsNet();
  const NodeSet free = Available(human);
  EXPECT_TRUE(free.count({"windpower", ItemsNet::kResearch}));
  theGameServer().ApplyTechnologyLists();
  const NodeSet limited = Available(human);
  // Guards against limit files that were silently not found: without it, an unchanged tree would
  // show up only in the node checked next.
  EXPECT_NE(limited, free);
  EXPECT_FALSE(limited.count({"windpower", ItemsNet::kResearch}));
  EXPECT_FALSE(human.IsAvailable(windPower, ItemsNet::kResearch));
  EXPECT_EQ(Available(computer), free);  // the computer's file restores, it removes nothing

  // The human's academy has research on offer.
  BAcademy academy;
  int offered = 0;
  for (int page = 0; page < BAcademy::kPages; ++page) {
    // Fills the page's ids and count, which the inner loop then reads. PageTemplate may return
    // null for an id, and such entries are passed over.
    academy.ListResearchable(page);
    for (int i = 0; i < academy.pages[page].count; ++i)
      if (const UnitTemplate* t = BAcademy::PageTemplate(page, academy.pages[page].ids[i]))
        offered += human.GetMaxAvailableUpgradeKind(t) != ItemsNet::kNone ? 1 : 0;
  }
  EXPECT_GT(offered, 0);

  const std::string dump = human.Dump();
  const std::filesystem::path out = std::filesystem::path(testsupport::TestOutputRoot()) / "tech";
  std::filesystem::create_directories(out);
  // The stream is a temporary, so the file is written and closed at the end of this statement.
  std::ofstream(out / "player0.txt") << dump;
  EXPECT_NE(dump.find(" building   economyhq                done available"), std::string::npos) << dump;
  EXPECT_NE(dump.find(" research   windpower                removed"), std::string::npos) << dump;

  for (int p : {0, 1}) players.get(p)->economy->Release();
  // The limit paths are global and would otherwise reach the next test that applies technology
  // lists.
  theMissionRes().techLimit.clear();
  theMissionRes().techLimitComputer.clear();
  theGrid = nullptr;
}

}  // namespace
