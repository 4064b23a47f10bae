// The skin's layout and colour files, the bottom bar's geometry on a 1024 x 768 screen and the
// command bar that a mission builds from them.
#include <gtest/gtest.h>

#include <algorithm>

#include <memory>
#include <string>
#include <vector>

#include "core/PlayerTable.h"
#include "core/CallTrace.h"
#include "gui/GuiBottomBar.h"
#include "gui/GuiCursorIcon.h"
#include "gui/GuiHudButton.h"
#include "gui/GuiManager.h"
#include "gui/GuiResourceCounter.h"
#include "gui/GuiServices.h"
#include "gui/HudTextKeys.h"
#include "gui/MissionHud.h"
#include "gui/SpriteLayout.h"
#include "net/GameServer.h"
#include "platform/app/App.h"
#include "render/CrFakeFixture.h"
#include "scenario/GameStateStruct.h"
#include "services/TextDatabase.h"
#include "support/LogCapture.h"
#include "screens/ViewInput.h"

namespace {

// The recording device at 1024 x 768 with the skin in a temporary "skin" directory.
struct Skin : crtest::CrFake {
  void SetUp() override {
    // The device must be open before a vertex buffer can be created and selected, so later drawing
    // set-up fails here and not in the middle of a test.
    ASSERT_EQ(Open(1024, 768), 0);
    crSetVertexBufferSize(3000);
    ASSERT_EQ(crCreateVertexBuffer(0x1C2, 3000), 0);
    crSelectVertexBuffer(0);
    oldSkin = theGuiManager().GetSkinDir();
    theGuiManager().SetSkinDir("skin");
    theGuiManager().RemoveAllWindows();
  }
  void TearDown() override {
    // The hud keeps plain pointers to its windows. Once the manager has removed them, ForgetAll
    // drops the pointers so that the next test does not meet stale ones.
    theGuiManager().RemoveAllWindows();
    theHud().ForgetAll();
    theGuiManager().SetSkinDir(oldSkin.c_str());
    LoadSkinColors();  // the defaults again: the skin directory is gone
    crtest::CrFake::TearDown();
  }
  std::string oldSkin;
};

TEST_F(Skin, LayoutLinesByFieldCount) {
  // One layout file and what loading it must give. sprites is the result of Load; the shift and
  // area columns hold 0, 0 and 256, 420 where no line of the file sets them.
  struct Case {
    const char* what;
    std::string text;
    int sprites;
    int shiftX, shiftY, areaW, areaH;
  };
  const std::string longName(300, 'n');
  // A 511-character line is cut there: what follows is read as a line of its own.
  const std::string cut = std::string(506, 'c') + " 1 2 " + "p 0 0 4 4 9 9\n";
  // The number of fields decides what a line is. A shift needs exactly two numbers, so "shift 5 7
  // 9" is ignored, but "shift 5 7 x 1 2" counts because reading stops at x. A sprite needs a name
  // and six numbers; with five it is dropped, and words after the sixth do no harm.
  const Case cases[] = {
      {"shift in any case", "Shift 5 7\n", 0, 5, 7, 256, 420},
      {"shift with one number", "shift 5\n", 0, 0, 0, 256, 420},
      {"shift with three numbers", "shift 5 7 9\n", 0, 0, 0, 256, 420},
      {"scan ends at a word that is no number", "shift 5 7 x 1 2\n", 0, 5, 7, 256, 420},
      {"six-field sprite", "p 0 0 8 8 3\n", 0, 0, 0, 256, 420},
      {"sprite with words after it", "p 0 0 8 8 3 4 more\n", 1, 0, 0, 256, 420},
      {"area", "area 300 200\r\np 0 0 8 8 3 4\r\n", 1, 0, 0, 300, 200},
      {"over-long name", longName + " 0 0 4 4 0 0\n", 1, 0, 0, 256, 420},
      {"line cut at 511", cut, 1, 0, 0, 256, 420},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dir.WriteFile("skin/t.def", c.text);
    // A new layout for each case, so no shift, area or sprite of the previous file can pass for
    // the result of this one.
    SpriteLayout layout;
    EXPECT_EQ(layout.Load("skin", "t.def"), c.sprites);
    int x, y;
    layout.GetShift(&x, &y);
    EXPECT_EQ(x, c.shiftX);
    EXPECT_EQ(y, c.shiftY);
    layout.GetArea(&x, &y);
    EXPECT_EQ(x, c.areaW);
    EXPECT_EQ(y, c.areaH);
  }
}

TEST_F(Skin, LayoutBoundsAndTheCutLinesSprite) {
  SpriteLayout layout;
  int minX, maxX, minY, maxY;
  layout.GetBounds(&minX, &maxX, &minY, &maxY);
  // Without sprites the bounds are inverted extremes, with the minimum above the maximum. Callers
  // must not take them for a real rectangle.
  EXPECT_EQ(std::vector<int>({minX, maxX, minY, maxY}), std::vector<int>({100000, -100000, 100000, -100000}));
  // The first 511 characters, the run of c with its two numbers, make no sprite, and the rest of
  // that line is read as sprite p. The second line adds sprite a, so Load returns 2.
  dir.WriteFile("skin/t.def", std::string(506, 'c') + " 1 2 p 0 0 4 4 9 9\na 0 0 10 20 -5 3\n");
  ASSERT_EQ(layout.Load("skin", "t.def"), 2);
  EXPECT_EQ(layout.GetFirstSprite()->dx, 9);
  layout.GetBounds(&minX, &maxX, &minY, &maxY);
  // Sprite p covers 9 to 13 both ways. Sprite a, 10 wide and 20 high at (-5, 3), covers x -5 to 5
  // and y 3 to 23. Together they give x from -5 to 13 and y from 3 to 23.
  EXPECT_EQ(std::vector<int>({minX, maxX, minY, maxY}), std::vector<int>({-5, 13, 3, 23}));
}

TEST_F(Skin, ColorsFileKeysAndNumbers) {
  LoadSkinColors();  // no file: the defaults
  EXPECT_EQ(theHudColors()[kTimerColorActive], 0xFFC6CC7Au);
  // Keys match in any case and may be indented, a # line and an unknown key are skipped, and
  // missing numbers count as 0.
  dir.WriteFile("skin/colors.def", "timercoloractive 255 0 0\r\n"
                                   "  EntityTypeColor 10\n"
                                   "\tEntityParamColor 300 -5 128\n"  // out of range: clamped
                                   "# EntityNameColor 1 2 3\n"
                                   "NoSuchColor 1 2 3\n"
                                   "TimerColorPassive 1 2 3\n"
                                   "timercolorpassive 4 5 6\n");
  LoadSkinColors();
  const uint32_t* c = theHudColors();
  EXPECT_EQ(c[kTimerColorActive], 0xFFFF0000u);
  // The single number 10 fills red as 0A, green and blue become 0, and the alpha is FF.
  EXPECT_EQ(c[kEntityTypeColor], 0xFF0A0000u);
  // 300 is clamped to 255 and -5 to 0, while 128 stays as 80 hex: FF, 00, 80.
  EXPECT_EQ(c[kEntityParamColor], 0xFFFF0080u);
  EXPECT_EQ(c[kEntityNameColor], 0xFFC6CC7Au);
  // Not named in the file, so it keeps its default.
  EXPECT_EQ(c[kEntityIconsColor], 0xFFCC7A7Au);
  EXPECT_EQ(c[kTimerColorPassive], 0xFF040506u);  // the later line wins
}

TEST_F(Skin, BottomBarPlacesCodedSpritesButtonsAndCounters) {
  dir.WriteFile("skin/bottombar.def", "s 0 0 100 32 0 10000\n"
                                      "s 0 0 100 32 0 10001\n"
                                      "s 0 0 100 32 0 10002\n"
                                      "s 0 0 100 32 7 10003\n"
                                      "s 0 0 100 32 7 50\n");
  auto* bar = new GuiBottomBar;
  theGuiManager().AddWindow(bar);
  // The last field may be a code instead of a y offset. On a 1024 wide screen 10001 puts the
  // sprite at the left edge and 10002 at the right one, 1024 - 100 = 924, while 10000 gives 482; y
  // becomes 0. 10003 is no code and stays as an ordinary offset, like 50.
  std::vector<std::pair<int, int>> placed;
  for (const LayoutSprite& s : bar->layout.Sprites()) placed.emplace_back(s.dx, s.dy);
  EXPECT_EQ(placed, (std::vector<std::pair<int, int>>{{482, 0}, {0, 0}, {924, 0}, {7, 10003}, {7, 50}}));
  EXPECT_EQ(std::vector<int>({bar->rect.left, bar->rect.top, bar->rect.right, bar->rect.bottom}),
            std::vector<int>({0, 736, 1024, 768}));
  // The timer's rectangle is relative to the bar: its top is 0 although the bar itself begins at
  // 736.
  const GuiRect t = bar->GetTurnTimer()->rect;
  EXPECT_EQ(std::vector<int>({t.left, t.top, t.right, t.bottom}), std::vector<int>({530, 0, 598, 32}));

  struct Add {
    int group;
    GuiRect expected;
  };
  // Buttons are 24 by 24 and 32 apart. Group 0 grows to the right from 20 and group 1 to the left
  // from 498, so the order of adding decides where a button lands.
  const Add adds[] = {{1, {498, 2, 522, 26}}, {1, {466, 2, 490, 26}}, {1, {434, 2, 458, 26}},
                      {0, {20, 2, 44, 26}},   {0, {52, 2, 76, 26}},   {2, {602, 2, 626, 26}}};
  std::vector<GuiWidget*> buttons;
  for (const Add& a : adds) {
    buttons.push_back(new GuiHudButton(GuiRect{0, 0, 0, 0}));
    bar->AddButton(a.group, buttons.back());
  }
  // Checked after all buttons are in, so a later button that moved an earlier one would show.
  for (size_t i = 0; i < buttons.size(); ++i) {
    SCOPED_TRACE(i);
    const GuiRect& r = buttons[i]->rect;
    const GuiRect& e = adds[i].expected;
    EXPECT_EQ(std::vector<int>({r.left, r.top, r.right, r.bottom}), std::vector<int>({e.left, e.top, e.right, e.bottom}));
  }
  const int children = bar->GetChildCount();
  bar->AddButton(3, new GuiHudButton(GuiRect{0, 0, 0, 0}));  // no such group: deleted
  EXPECT_EQ(bar->GetChildCount(), children);

  // High steel, water, steel, energy, iron, aldinium.
  const GuiRect counters[6] = {{960, 2, 1024, 14}, {960, 16, 1024, 28}, {894, 2, 958, 14},
                               {894, 16, 958, 28}, {844, 2, 908, 14},   {844, 16, 908, 28}};
  // Places are handed out in the order of adding: two counters to a column, 14 pixels apart, with
  // the columns going from the right edge to the left. Whoever fills the bar must keep to the
  // resource order given above.
  for (const GuiRect& e : counters) {
    auto* c = new GuiResourceCounter();
    bar->AddCounter(c);
    EXPECT_EQ(std::vector<int>({c->rect.left, c->rect.top, c->rect.right, c->rect.bottom}),
              std::vector<int>({e.left, e.top, e.right, e.bottom}));
  }

  // Every mouse event over the bar stops there.
  EXPECT_EQ(bar->OnMouseButton(0, 1, 5, 5), 1);
  EXPECT_EQ(bar->OnMouseWheel(1.0f), 1);
  EXPECT_EQ(bar->OnMouseMove(GuiPoint{5, 5}), 1);
}

// The command bar with texts for some of its keys.
struct CommandBar : Skin {
  void SetUp() override {
    Skin::SetUp();
    TextDatabase& db = theTextDatabase();
    db.Clear();
    db.SetText("bm_hq", "Headquarters");
    db.SetText("hlbm_hq", "Selects the headquarters.");
    db.SetText("bm_path", "Paths");
    db.SetText("hlbm_path", "Draws paths.");
    db.SetText("bm_endturn", "End turn");
    db.SetText("bm_water", "Water");
    db.SetText("ua_demolish", "Demolish");
    // Keys are turned into indices of the database here, so this has to follow the SetText calls.
    // TearDown resolves again after clearing, so that no index into the old texts remains.
    ResolveHudTextKeys();
    CallTraceClear();
    CallTraceEnable(true);
  }
  void TearDown() override {
    CallTraceEnable(false);
    theTextDatabase().Clear();
    ResolveHudTextKeys();
    papp::SetTickSource(nullptr);
    Skin::TearDown();
  }
};

TEST_F(CommandBar, TextKeysResolveToIndicesOrNone) {
  TextDatabase& db = theTextDatabase();
  // The last argument chooses between the plain text and the help text of the same entry, which
  // here differ by the hl in front of the key.
  EXPECT_EQ(HudTextId(kHudBarTexts, 0, false), db.GetIndex("bm_hq"));
  EXPECT_EQ(HudTextId(kHudBarTexts, 0, true), db.GetIndex("hlbm_hq"));
  EXPECT_STREQ(HudText(kHudBarTexts, 7, false), "End turn");
  EXPECT_EQ(HudText(kHudBarTexts, 7, true), nullptr);   // no help text in the database
  EXPECT_EQ(HudTextId(kHudBarTexts, 13, false), -1);    // no key
  EXPECT_EQ(HudTextId(kHudIconTexts, 39, false), -1);   // no key
  EXPECT_EQ(HudTextId(kHudBarTexts, 15, false), -1);    // outside the table
  // The command number is a base plus the place in the icon table, so 52 leads to ua_demolish.
  EXPECT_STREQ(GetCommandText(0x2000040 + 52), "Demolish");
  EXPECT_EQ(GetCommandText(0x2000040 + 15), nullptr);
  // The key can be read although the database has no text for it, because it comes from the table.
  EXPECT_STREQ(HudTextKey(kHudResourceTexts, 3), "i_hsteel");
}

TEST_F(CommandBar, IsBuiltOnceAgainWithItsButtonsCountersAndTimer) {
  // Left on from before, to show that building the bar ends help mode.
  theViewInput().helpMode = true;
  CreateCommandBar();
  EXPECT_FALSE(theViewInput().helpMode);
  HudWindows& hud = theHud();
  GuiBottomBar* first = hud.bottomBar;
  ASSERT_NE(first, nullptr);
  ASSERT_NE(hud.notifyBar, nullptr);
  ASSERT_NE(hud.cursorIcon, nullptr);
  GuiManager& gui = theGuiManager();
  EXPECT_TRUE(gui.HasWindow(first) && gui.HasWindow(hud.notifyBar) && gui.HasWindow(hud.cursorIcon));
  const int windows = gui.WindowCount();

  CreateCommandBar();  // the old bar, cursor icon and notification bar go
  // The same count after a second build shows that the old windows were removed and not joined by
  // new ones.
  EXPECT_EQ(gui.WindowCount(), windows);
  GuiBottomBar* bar = hud.bottomBar;
  ASSERT_TRUE(gui.HasWindow(bar));

  std::vector<int> ids, lefts;
  GuiHudButton* hq = nullptr;
  GuiHudButton* path = nullptr;
  // The timer and the resource counters are children of the bar too; the cast picks out the
  // buttons.
  for (int i = 0; i < bar->GetChildCount(); ++i)
    if (auto* b = dynamic_cast<GuiHudButton*>(bar->GetChild(i))) {
      ids.push_back(b->GetId());
      lefts.push_back(b->rect.left);
      if (b->GetId() == 0) hq = b;
      if (b->GetId() == 11) path = b;
    }
  // Ids and left edges are in the order the buttons were added. The first six belong to group 0,
  // starting at 20; 7 sits alone in group 2 at 602; 6, 5 and 8 run leftwards from 498 in group 1.
  EXPECT_EQ(ids, (std::vector<int>{1, 0, 4, 11, 12, 14, 7, 6, 5, 8}));
  EXPECT_EQ(lefts, (std::vector<int>{20, 52, 84, 116, 148, 180, 602, 498, 466, 434}));
  ASSERT_TRUE(hq && path);
  EXPECT_STREQ(hq->GetTooltip(), "Headquarters");
  EXPECT_STREQ(hq->GetHelpText(), "Selects the headquarters.");
  EXPECT_STREQ(path->GetTooltip(), "Paths");
  // The database does hold hlbm_path, so the missing help text is a property of this button and
  // not of the texts.
  EXPECT_EQ(path->GetHelpText(), nullptr);  // the path button has no help text
  EXPECT_EQ(hq->clickCallback, OnButtonPressed);
  hq->clickCallback(hq, hq->clickData);
  EXPECT_EQ(CallTraceLog().back(), "EventManager::OnButtonPressed 00000000");

  // Indexed by resource, not by place on the bar: the counters are added in another order, and
  // their ids do not simply count upwards.
  const int icons[RES_COUNT] = {0x1000000, 0x1000004, 0x1000001, 0x1000003, 0x1000002, 0x1000005};
  for (int r = 0; r < RES_COUNT; ++r) {
    GuiResourceCounter* c = hud.resourceCounters[r];
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->GetParent(), bar);
    EXPECT_EQ(c->GetId(), icons[r]);
    EXPECT_EQ(c->GetTrend(), 0);
  }
  // Water is the second counter added, which is the lower place of the rightmost column.
  EXPECT_EQ(hud.resourceCounters[RES_WATER]->rect.left, 960);
  EXPECT_STREQ(hud.resourceCounters[RES_WATER]->GetTooltip(), "Water");
}

// The clock the turn timer reads in the next test, in milliseconds. It moves when the test adds to
// it, so no real time has to pass.
uint32_t barNow = 0;
uint64_t BarTicks() { return barNow; }

TEST_F(CommandBar, ExpiredTurnTimeEndsTheTurnThroughTheServer) {
  // Held by pointer so that the capture can end before the checks; its text is copied first
  // because it goes with the object.
  auto log = std::make_unique<testsupport::LogCapture>();
  // Set before the timer starts, so that its start and its later check use the same clock.
  papp::SetTickSource(BarTicks);
  CreateCommandBar();
  GuiTurnTimer* timer = theHud().bottomBar->GetTurnTimer();
  EXPECT_EQ(timer->callback, GameServer::OnTurnTimeExpired);
  EXPECT_EQ(timer->callbackData, &theGameServer());
  timer->Start(2);
  // Half a second past the 2 seconds given to Start, so the next Update finds the time expired and
  // runs the callback.
  barNow += 2500;
  timer->Update();
  const std::string text = log->text;
  log.reset();
  EXPECT_FALSE(timer->IsStopped());  // started again for the next alliance's turn
  const auto& trace = CallTraceLog();
  // Searched for anywhere in the trace, because beginning the next turn may log further calls
  // after it.
  EXPECT_NE(std::find(trace.begin(), trace.end(), "GameServer::EndTurn 1 -1"), trace.end());
  EXPECT_EQ(theGameStateStruct().TurnAlliance(), 1);  // the next alliance's turn began
  EXPECT_NE(text.find("Turn time for alliance 0 has expired !"), std::string::npos) << text;
}

}  // namespace
