// The demo data set's constants and texts read as the game reads them.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "buildings/ItemsNet.h"
#include "services/GameConstants.h"
#include "services/TextDatabase.h"
#include "support/TestSupport.h"

namespace {

// The source tree's data-src/, found beside tests/ (the fixtures folder need not exist).
std::string ReadSource(const std::string& rel) {
  std::string root = testsupport::FixturePath("");
  for (int up = 0; up < 2; ++up) root.erase(root.find_last_of('/', root.size() - 2) + 1);
  std::ifstream in(root + "data-src/" + rel, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::vector<uint32_t> Snapshot() {
  std::vector<uint32_t> out;
  const GameConstantEntry* t = GetGameConstantsTable();
  for (int i = 0; i < kGameConstantCount; ++i) {
    const uint32_t* p = static_cast<const uint32_t*>(t[i].address);
    out.insert(out.end(), p, p + t[i].count);
  }
  return out;
}

TEST(DemoData, GameConstantsFileSetsEveryKeyToItsDefault) {
  testsupport::TempProgramDir dir;
  LogCapture log;
  const std::string text = ReadSource("data/game/GameConstants.def");
  ASSERT_FALSE(text.empty());
  // Every key of the table appears on a line of its own.
  for (int i = 0; i < kGameConstantCount; ++i)
    EXPECT_NE(text.find("\n" + std::string(GetGameConstantsTable()[i].key) + " "), std::string::npos)
        << GetGameConstantsTable()[i].key;
  ResetGameConstants();
  const std::vector<uint32_t> defaults = Snapshot();
  // Scribble over everything, then the file must bring back exactly the defaults.
  for (int i = 0; i < kGameConstantCount; ++i) {
    const GameConstantEntry& e = GetGameConstantsTable()[i];
    for (int k = 0; k < e.count; ++k) static_cast<uint32_t*>(e.address)[k] = 0xDEADBEEF;
  }
  ParseGameConstants(text.data(), text.size());
  // The one departure: the demo turns the economic AI on.
  EXPECT_EQ(EAI_IsActive, 1);
  EAI_IsActive = 0;
  EXPECT_EQ(Snapshot(), defaults);
  EXPECT_EQ(log.Text(), "");
  ResetGameConstants();
}

TEST(DemoData, TextFilesLoadInStartUpOrder) {
  testsupport::TempProgramDir dir;
  LogCapture log;
  TextDatabase db;
  const std::string eng = ReadSource("data/texts/game.eng");
  const std::string xxx = ReadSource("data/texts/patch.xxx");
  ASSERT_FALSE(eng.empty());
  ASSERT_FALSE(xxx.empty());
  db.LoadTextBuffer("data\\texts\\game.eng", eng.data(), eng.size());
  const int killed = db.GetIndex("war_unitkilled");
  ASSERT_GE(killed, 0);
  EXPECT_STREQ(db.GetText("war_unitkilled"), "Unit lost.");
  db.LoadTextBuffer("data\\texts\\patch.xxx", xxx.data(), xxx.size());
  EXPECT_STREQ(db.GetText("war_unitkilled"), "{FF4040}Unit destroyed!{}");
  EXPECT_EQ(db.GetIndex("war_unitkilled"), killed);
  EXPECT_STREQ(db.GetText("i_ld_world"), "Loading world...");
  EXPECT_STREQ(db.GetText("st_won"), "{b}Mission accomplished{n}\nYou have won the battle for Velmira.");
  int d, m, y, h, mi;
  ASSERT_TRUE(db.GetDate("msg_startturn", &d, &m, &y, &h, &mi));
  EXPECT_EQ(y, 2001);
  // With the names and descriptions of the demo templates, the headquarters warnings, the
  // airfield commands with their help texts, the scrap names, the scenery's names and help texts
  // the words of the hover and info texts, the carriers' messages, the damage warnings and the
  // interception of a move, the shots of the path preview, the buildings' names and help texts,
  // the editor helpers' names, the technologies' names and help texts, and the unit commands
  // with their help texts, the user paths' reports, the option choices of the widget gallery,
  // the scrap pile's name with the words of its amounts, and the service units' three refill
  // refusals, the loading captions of a mission and the demo mission's title, its eight event
  // texts and its two goals, the placement refusals and the one of another player's isle, the
  // headquarters' creator entries and build tabs, the creator page, the resource warnings with the
  // names of iron, aldinium and high steel, the rest of the HUD's command, icon, bar and resource
  // texts with their help texts, and a
  // building's work state, the goals window's heading and info lines, and the weather window's
  // kinds, wind directions, units and tide line, and the production tooltips' upgrade word,
  // the transport buildings' cargo tab, the demo mission's two briefing texts, the academy's two
  // messages, the unit panel's attack and armour lines, the automatic-move dialog's title, the
  // chat and voice-chat bars' targets and messages and the lost-game texts of the end of a game,
  // the names of the map editor's two sound markers, the six session notices, and the 91 texts of
  // the main menu, the isle and player notices, the key help and the building icons' tooltips,
  // the network skirmish's title, the four of the game keys (network-save wait, computer players'
  // speed on and off, camera saved), the three markers of the computer players, the 29 texts
  // of the save, load and multiplayer pages, the tube line's warning, the network save's cancel box,
  // the four captions of the waiting and mission-end screens and the 16 of the statistics screen,
  // and the four messages of the rooms and menus (a resumed game joined by "Join a game", a mission
  // without its files, a player lost at the start, a network game behind the in-game menu), and
  // the 28 buildings' hover descriptions without their titles, the 27 help lines of help mode
  // over the buildings' cards, and the six kind words of the production tooltips' needed items.
  EXPECT_EQ(db.GetCount(), 15 + 2 * 44 + 6 + 2 + 8 + 1 + 2 + 11 + 7 + 4 + 3 + 1 + 1 + 2 * 26 + 4 + 2 * 2 + 2 * 12 + 4 + 5 + 5 + 3 + 9 + 1 +
                               8 + 2 + 8 + 1 + 3 + 2 * 3 + 2 * 6 + 2 + 3 + 138 + 2 + 3 + 15 + 1 + 2 + 2 + 2 + 2 + 1 +
                               9 + 2 + 2 + 6 + 91 + 1 + 4 + 3 + 29 + 1 + 1 + 4 + 16 + 24 + 4 + 28 + 27 + 6);
  EXPECT_EQ(log.Text(), "");
  // Each needed item of a production tooltip ends in the word of its kind.
  for (int kind = ItemsNet::kBuilding; kind <= ItemsNet::kUpgrade3; ++kind)
    EXPECT_TRUE(db.HasKey(ItemsNet::KindTextKey(kind))) << ItemsNet::KindTextKey(kind);
}

}  // namespace
