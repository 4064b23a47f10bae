// The key help and the small shared routines, the layout scenes' frame rule and geometry, the
// camera controller's smoothing, and the isle notice of the in-game frame.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/PlayerTable.h"
#include "gui/GuiTextPopup.h"
#include "gui/MessageLines.h"
#include "gui/WidgetFixture.h"
#include "net/GameServer.h"
#include "screens/GameFrame.h"
#include "screens/GameView.h"
#include "screens/MenuBackground.h"
#include "screens/ScreenServices.h"
#include "screens/SmallRoutines.h"
#include "services/TextDatabase.h"

namespace {

// Calls small screen helpers directly and compares their results with values worked out by hand.
// Name, geometry, colour and angle checks pass plain inputs and look only at what comes back. The
// key help and isle notice checks work through shared globals instead: the window manager, the
// player table, the message lines and the network flag. Those helpers remember earlier calls, so
// the order of the rows in their tables is part of what is tested.
TEST(SmallRoutines, CapitalizeName) {
  struct Row {
    const char *in, *out;
  } rows[] = {{"NORTH cape", "North cape"}, {"", ""}, {"x", "X"}, {"dEEP SOUTH ISLE", "Deep south isle"}};
  // Each row goes through both overloads, the string one and the in-place char buffer one, so the
  // two must agree, also on empty text.
  for (const Row& r : rows) {
    std::string s = r.in;
    CapitalizeName(&s);
    EXPECT_EQ(s, r.out);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s", r.in);
    CapitalizeName(buf);
    EXPECT_STREQ(buf, r.out);
  }
}

TEST(SmallRoutines, FreeChainKeepsTheFirstAndSurvivesLongChains) {
  auto* first = new PathNode;
  first->next = new PathNode;
  first->next->next = new PathNode;
  // With false the head survives and is returned with its next pointer cleared, which lets the
  // same node start the long chain below.
  EXPECT_EQ(PathNode::FreeChain(first, false), first);
  EXPECT_EQ(first->next, nullptr);
  // A chain far longer than any stack frame count frees without recursion.
  PathNode* p = first;
  for (int i = 0; i < 1000000; ++i) p = p->next = new PathNode;
  EXPECT_EQ(PathNode::FreeChain(first, true), nullptr);
  EXPECT_EQ(PathNode::FreeChain(nullptr, true), nullptr);
}

TEST(SmallRoutines, NetGameRecordFreesItsTexts) {
  NetGameRecord r;
  r.mapName = "map";
  r.isleNames[3] = "isle";
  r.slotValuesA[2] = 5;
  r.slotValuesB[7] = 1;
  r.FreeStrings();
  EXPECT_TRUE(r.mapName.empty());
  EXPECT_TRUE(r.isleNames[3].empty());
  // The sum is -2 for every slot, as when both arrays are reset to -1; slots 2 and 7 were set
  // beforehand so that untouched values could not pass.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(r.slotValuesA[i] + r.slotValuesB[i], -2);
}

struct KeyHelp : guitest::WidgetFixture {};

TEST_F(KeyHelp, PagesOneTwoThreeThenOneAgain) {
  TextDatabase& db = theTextDatabase();
  (void)db;
  for (int expect : {1, 2, 3, 1}) {
    const int windows = theGuiManager().WindowCount();
    // Read before ShowKeyHelp, which changes the popup: the first pass adds a window, later ones
    // keep the count.
    const bool open = KeyHelpPopup() != nullptr;
    ShowKeyHelp();
    GuiTextPopup* now = KeyHelpPopup();
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(theGuiManager().WindowCount(), windows + (open ? 0 : 1));  // replaced, not stacked
    EXPECT_TRUE(theGuiManager().HasWindow(now));
    // The next page counts from zero: after the third page it is 3 % 3 = 0, the first again.
    EXPECT_EQ(KeyHelpNextPage(), expect % 3);
    EXPECT_EQ(now->TextColour(), 0xFFAAFFAAu);
    EXPECT_EQ(now->BackColour(), 0xAA002800u);
  }
}

TEST(LayoutScenes, FrameRuleIntroThenLoop) {
  // The rows fit 25 frames a second. At 4.0 s frame 100 of 100 is past the end and returns to the
  // intro's end, 50; at 6.0 s frame 150 of 150 returns to 120.
  struct Row {
    float t;
    int frames, intro, expect;
  } rows[] = {{2.0f, 100, 50, 50},  {2.04f, 100, 50, 51}, {4.0f, 100, 50, 50}, {3.96f, 100, 50, 99},
              {0.0f, 100, 50, 0},   {4.8f, 150, 120, 120}, {6.0f, 150, 120, 120}, {5.0f, 150, 120, 125}};
  for (const Row& r : rows) EXPECT_EQ(SceneFrame(r.t, r.frames, r.intro), r.expect) << r.t;
}

TEST(LayoutScenes, LightBarsLogoAndPageBoxes) {
  // The fourth bar runs left: a negative position is placed at p + 1.5 W.
  EXPECT_FLOAT_EQ(LightBarLeft(1.0f, 3, 800), -40.0f + 1200.0f);
  // A positive position is placed at p - W/2, here 30 - 400 = -370.
  EXPECT_FLOAT_EQ(LightBarLeft(1.0f, 0, 800), 30.0f - 400.0f);
  EXPECT_LT(LightBarLeft(2.0f, 3, 800), LightBarLeft(1.0f, 3, 800));
  const MenuRect logo = MenuLogoRect(800, 600);
  EXPECT_EQ(logo.left, 400);
  EXPECT_EQ(logo.top, 180);
  EXPECT_EQ(logo.right - logo.left, 280);
  EXPECT_EQ(logo.bottom - logo.top, 70);
  const MenuRect legal = MenuLegalRect(800, 600, 256, 16);
  EXPECT_EQ(legal.top, 552);
  EXPECT_EQ(legal.bottom - legal.top, 48);
  EXPECT_EQ(legal.right, 768);
  // Page boxes are laid out for 1024x768, so they come back unchanged at that size and doubled at
  // 2048x1536: 608 becomes 1216.
  const MenuRect box = ScalePageBox(MenuRect{28, 85, 587, 427}, 1024, 768);
  EXPECT_EQ(box.left, 28);
  EXPECT_EQ(box.bottom, 427);
  EXPECT_EQ(ScalePageBox(MenuRect{403, 668, 608, 698}, 2048, 1536).right, 1216);
}

TEST(LayoutScenes, VertexLightIsAmbientPlusLitDiffuse) {
  // Light from behind adds nothing and leaves the ambient colour.
  EXPECT_EQ(SceneVertexColour(0xFF102030u, 0xFF808080u, -1.0f), 0xFF102030u);
  // Half of 0x80 is 0x40, added per channel: 0x10 + 0x40 = 0x50.
  EXPECT_EQ(SceneVertexColour(0xFF102030u, 0xFF808080u, 0.5f), 0xFF506070u);
  // 0xF0 + 0x80 overflows a byte, so each channel must stop at 0xFF and not carry into its
  // neighbour.
  EXPECT_EQ(SceneVertexColour(0xFFF0F0F0u, 0xFF808080u, 1.0f), 0xFFFFFFFFu);
}

TEST(CameraSteps, AnglesTakeTheShortWay) {
  // From 6.2 to 0.1 the camera turns forward through 2 pi.
  float a = 6.2f;
  for (int i = 0; i < 200; ++i) a = ApproachAngle(a, 0.1f, 0.1f);
  // Wrapped into one turn first, so the check holds whether the angle settles at 0.1 or at 0.1 + 2
  // pi.
  EXPECT_NEAR(std::fmod(a + 6.2831853f, 6.2831853f), 0.1f, 1e-3f);
  const float first = ApproachAngle(6.2f, 0.1f, 0.1f);
  EXPECT_GT(first, 6.2f);  // up towards 2 pi, not down through pi
  EXPECT_FLOAT_EQ(ApproachAngle(1.0f, 2.0f, 0.064f), 1.064f);
}

// Clears the remembered owner and the message lines on both sides of a test, and puts the network
// flag back, so that no state leaks between tests.
struct IsleNotice : ::testing::Test {
  void SetUp() override {
    thePlayerTable().Create();
    ResetIsleAnnouncement();
    theStatusMessageLines().Clear();
    net = theGameServer().NetworkGameActive;
  }
  void TearDown() override {
    theGameServer().NetworkGameActive = net;
    theStatusMessageLines().Clear();
    ResetIsleAnnouncement();
  }
  static int Lines() { return static_cast<int>(theStatusMessageLines().Lines().size()); }
  uint8_t net = 0;
};

TEST_F(IsleNotice, AnnouncedOncePerOwnerChange) {
  PlayerTable& p = thePlayerTable();
  p.records[3].isle_directory = "data\\isles\\NORTH cape";
  p.records[4].isle_directory = "data\\isles\\south";
  p.records[0].isle_directory = "home";
  p.records[5].isle_directory.clear();
  theGameServer().NetworkGameActive = 0;
  // The line count accumulates. Repeating owner 3 adds nothing, owner 0 adds two lines, an empty
  // directory or owner 11 adds none, and owner 4 is announced again because owner 0 came between.
  struct Row {
    int owner, lines;
  } rows[] = {{3, 1}, {3, 1}, {4, 2}, {0, 4}, {5, 4}, {11, 4}, {4, 5}};
  for (const Row& r : rows) {
    AnnounceIsleOwner(r.owner);
    EXPECT_EQ(Lines(), r.lines) << r.owner;
  }
  // In a network game the owner's name follows, and nothing when the record has none.
  theStatusMessageLines().Clear();
  ResetIsleAnnouncement();
  theGameServer().NetworkGameActive = 1;
  p.records[3].name = "Ana";
  AnnounceIsleOwner(3);
  // One line for the isle and one for the owner's name; record 4, without a name, then adds only
  // one.
  EXPECT_EQ(Lines(), 2);
  p.records[4].name.clear();
  AnnounceIsleOwner(4);
  EXPECT_EQ(Lines(), 3);
}

TEST(IsleNames, AnnouncementAndNetworkList) {
  EXPECT_EQ(IsleNameForAnnouncement("data\\isles\\NORTH cape"), "North cape");
  EXPECT_EQ(IsleNameForAnnouncement("home"), "Home");  // the whole text, no letter lost
  EXPECT_EQ(IsleNameForList("data\\isles\\north"), "North");
  // Unlike the announcement, the list needs a backslash in the path and shows question marks
  // without one.
  EXPECT_EQ(IsleNameForList("home"), "???");
  const PlayerListLayout box = NetworkPlayerListBox(800, 600, 10, 8);
  EXPECT_EQ(box.bottom - box.top, 190);  // 19 line heights
  EXPECT_EQ(box.right - box.left, 170);
  // Opposite edges adding up to the screen size mean the box is centred: 315 to 485 across, 205 to
  // 395 down.
  EXPECT_EQ(box.left + box.right, 800);
  EXPECT_EQ(box.top + box.bottom, 600);
}

}  // namespace
