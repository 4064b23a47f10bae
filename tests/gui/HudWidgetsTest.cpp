// The command bar's small widgets: the turn timer, the icon button and the resource counters.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "GuiTestFixture.h"
#include "core/GameState.h"
#include "core/PlayerTable.h"
#include "gui/GuiHudButton.h"
#include "gui/GuiResourceCounter.h"
#include "gui/GuiServices.h"
#include "gui/GuiTurnTimer.h"
#include "gui/SpriteLayout.h"
#include "net/GameServer.h"
#include "platform/app/App.h"
#include "render/CrFrame.h"
#include "scenario/GameStateStruct.h"

namespace {

// Drives the command bar's widgets with no real clock, player or skin. The timer reads a fake tick
// that the tests push forward by hand, and the buttons and counters are fed states and stocks from
// tables and asked for the colour, trend or text that results. The counters are also run through
// UpdateResourceCounters, which reads the local player's record and reaches them through theHud().
// The layout tests write small skin files first, then load them or build a widget that does. Much
// of this state is global, so the fixtures put it back in TearDown.
uint64_t fakeNow = 0;
// Handed to papp::SetTickSource as a plain function, which is why the time it returns sits in a
// global.
uint64_t FakeTicks() { return fakeNow; }

// Swaps the fake clock in and, on the way out, resets the three globals that decide whether the
// timer is frozen. fakeNow is not reset, so each test sets it before its first Start.
struct TurnTimer : ::testing::Test {
  void SetUp() override { papp::SetTickSource(FakeTicks); }
  void TearDown() override {
    papp::SetTickSource(nullptr);
    theGameStateStruct().paused = 0;
    theGameServer().NetworkGameActive = 0;
    theGameState = GS_InGame;
  }
  // Moves the clock and then updates once, so the timer sees one jump however large ms is. A test
  // that needs several updates within a span has to call this several times.
  void Run(uint32_t ms) {
    fakeNow += ms;
    timer.Update();
  }
  GuiTurnTimer timer;
};

// The start tick is 4096 ms short of 2^32: the first step of 2500 ms stays below it, the second
// ends 10000 ms after the start and lies beyond it.
TEST_F(TurnTimer, CountsDownAcrossTheTickWrap) {
  fakeNow = 0xFFFFF000u;  // 4.1 s before a 32-bit tick would wrap; the 64-bit tick runs on
  timer.Start(90);
  EXPECT_EQ(timer.GetRemainingSeconds(), 90);
  Run(2500);
  // 87.5 s are left; the fraction is dropped, not rounded up.
  EXPECT_EQ(timer.GetRemainingSeconds(), 87);
  Run(7500);  // past 2^32
  EXPECT_EQ(timer.GetRemainingSeconds(), 80);
  EXPECT_FALSE(timer.IsStopped());
}

// A pause holds the timer only in a single-player game, while a network save holds it although the
// game is a network one. Frozen cases keep all 60 s, the others lose the 10 s that pass.
TEST_F(TurnTimer, FreezesOnlyWhereTheGameIsFrozenForThePlayer) {
  struct Case {
    const char* what;
    bool paused, network, networkSave;
    int after;  // seconds left after 10 s frozen
  };
  const Case cases[] = {
      {"single-player pause", true, false, false, 60},
      {"network pause", true, true, false, 50},
      {"network save", false, true, true, 60},
      {"running", false, false, false, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fakeNow = 1000;
    timer.Start(60);
    theGameStateStruct().paused = c.paused;
    theGameServer().NetworkGameActive = c.network;
    theGameState = c.networkSave ? GS_NetworkSave : GS_InGame;
    // Two updates, not one: time skipped by the first must not be charged by the second.
    Run(5000);
    Run(5000);
    EXPECT_EQ(timer.GetRemainingSeconds(), c.after);
    // Released, it goes on from where it stood.
    theGameStateStruct().paused = 0;
    theGameState = GS_InGame;
    // One second after the release costs exactly one second, so the frozen 10 s are not made up
    // for later: 60 goes to 59, not to 49.
    Run(1000);
    EXPECT_EQ(timer.GetRemainingSeconds(), c.after - 1);
  }
}

// The callback comes at the deadline itself, at 2000 ms and not at 1999, and a stopped timer does
// not call it again. When the callback starts the timer anew, Update must leave that new run alone
// instead of stopping it afterwards.
TEST_F(TurnTimer, ExpiresOnceAndAStartFromTheCallbackStands) {
  int calls = 0;
  // The lambda captures nothing; the counter reaches it through the data pointer.
  timer.SetExpiryCallback([](GuiTurnTimer*, void* data) { ++*static_cast<int*>(data); }, &calls);
  fakeNow = 0;
  timer.Start(2);
  Run(1999);
  EXPECT_EQ(calls, 0);
  Run(1);
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(timer.IsStopped());
  EXPECT_EQ(timer.GetRemainingSeconds(), 0);
  Run(5000);
  EXPECT_EQ(calls, 1);

  timer.SetExpiryCallback([](GuiTurnTimer* t, void*) { t->Start(30); }, nullptr);
  timer.Start(1);
  Run(1500);
  EXPECT_FALSE(timer.IsStopped());
  // The update came 500 ms after the deadline, yet the full 30 s are left: the new run counts from
  // the current tick, not from the old deadline, which would give 29.
  EXPECT_EQ(timer.GetRemainingSeconds(), 30);
}

// Takes back the manager's highlight for every id (-1) before the base fixture goes down, since a
// highlight left there would make a later test's button blink when drawn.
struct HudButton : guitest::GuiFixture {
  void TearDown() override {
    theGuiManager().SetButtonHighlight(-1, false);
    guitest::GuiFixture::TearDown();
  }
};

// States 1 and 2 have a plain and a hover colour of their own, state 4 blinks between red and the
// normal colour with game time, and state 5 stays grey under the mouse. An alpha override replaces
// just the top byte: 0xFF686868 with 0xFE000000 gives 0xFE686868.
TEST_F(HudButton, ColourByStateHoverBlinkAndAlphaOverride) {
  GuiHudButton b(GuiRect{0, 0, 32, 32});
  // Read from the button before SetNormalColour changes anything, so the table does not depend on
  // the style's actual values.
  const uint32_t normal = b.StyleColour(3), hover = b.StyleColour(4);
  struct Case {
    int state;
    bool hovered;
    float gameTime;
    uint32_t alpha, expected;
  };
  const Case cases[] = {
      {0, false, 0.0f, GuiHudButton::kNoAlphaOverride, normal},
      {0, true, 0.0f, GuiHudButton::kNoAlphaOverride, hover},
      {1, false, 0.0f, GuiHudButton::kNoAlphaOverride, 0xFFA06050u},
      {1, true, 0.0f, GuiHudButton::kNoAlphaOverride, 0xFFF07040u},
      {2, false, 0.0f, GuiHudButton::kNoAlphaOverride, 0xFF5060A0u},
      {2, true, 0.0f, GuiHudButton::kNoAlphaOverride, 0xFF4070F0u},
      {4, false, 0.5f, GuiHudButton::kNoAlphaOverride, 0xFFFF0000u},
      {4, false, 1.1f, GuiHudButton::kNoAlphaOverride, normal},
      {4, true, 0.5f, GuiHudButton::kNoAlphaOverride, hover},  // hovered: no blink
      {5, true, 0.0f, GuiHudButton::kNoAlphaOverride, 0xFF686868u},
      {5, false, 0.0f, 0xFE000000u, 0xFE686868u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "state " << c.state << " hovered " << c.hovered << " t " << c.gameTime);
    b.colourState = c.state;
    b.alphaOverride = c.alpha;
    // Changes the hover bit alone; the button's other flags must survive from case to case.
    b.flags = c.hovered ? (b.flags | GuiWidget::kHovered) : (b.flags & ~GuiWidget::kHovered);
    EXPECT_EQ(b.IconColour(c.gameTime), c.expected);
  }
  // The last case leaves state 5 and an alpha override behind, and either would hide the new
  // normal colour.
  b.flags &= ~GuiWidget::kHovered;
  b.colourState = 0;
  b.alphaOverride = GuiHudButton::kNoAlphaOverride;
  b.SetNormalColour(0xFF123456u);
  EXPECT_EQ(b.IconColour(0.0f), 0xFF123456u);
}

// Switching on takes the button's own id or -1 and ignores other ids. Switching off ends a blink
// but leaves another state alone, so state 1 stays 1.
TEST_F(HudButton, HighlightBlinksOwnOrEveryIdAndDrawPicksUpTheManagersList) {
  GuiHudButton b(GuiRect{0, 0, 32, 32});
  b.SetId(7);
  struct Case {
    int before, id, on, after;
  };
  const Case cases[] = {{0, 7, 1, 4}, {0, -1, 1, 4}, {0, 8, 1, 0}, {4, 7, 0, 0},
                        {1, 7, 0, 1}, {4, 8, 0, 4}, {4, -1, 0, 0}};
  for (const Case& c : cases) {
    b.colourState = c.before;
    b.SetHighlight(c.id, c.on);
    EXPECT_EQ(b.colourState, c.after) << c.before << " " << c.id << " " << c.on;
  }
  b.colourState = 0;
  // Here the manager is told, not the button. The button is in no window, and its state is
  // blinking once Draw has run.
  theGuiManager().SetButtonHighlight(7, true);
  GuiPoint origin{0, 0};
  EXPECT_EQ(b.Draw(&origin), 1);
  EXPECT_EQ(b.colourState, GuiHudButton::kBlinking);
  b.Show(false);
  EXPECT_EQ(b.Draw(&origin), 0);
}

// A 32 pixel button has 24 pixels inside. 1.05 of that is 25.2 and gives 25, with no clamp to 24;
// 0.02 is 0.48 and gives no bar.
TEST(HudBarLength, RoundsTheInnerWidth) {
  EXPECT_EQ(HudBarLength(32, 1.0f), 24);
  EXPECT_EQ(HudBarLength(32, 1.05f), 25);  // a thin bar may run over
  EXPECT_EQ(HudBarLength(32, 0.02f), 0);
}

// A fall starts the colour, a rise ends it and an equal value keeps it. While it lasts, the low
// flag chooses red (2) or orange (1), so 300 goes from 1 to 2 and back with no change in value.
// After a rise the flag alone colours nothing: 301 with low set stays 0.
TEST(ResourceCounter, TrendFollowsTheChangeAndTheLowFlag) {
  GuiResourceCounter c;
  EXPECT_EQ(c.GetTrend(), GuiResourceCounter::kSteady);
  struct Step {
    int value;
    bool low;
    int trend;
  };
  const Step steps[] = {
      {400, false, 0}, {350, true, 2}, {350, true, 2}, {360, false, 0},  // a rise clears
      {300, false, 1}, {300, false, 1},                                  // unchanged keeps its colour
      {300, true, 2},  {300, false, 1}, {300, false, 1}, {301, false, 0}, {301, true, 0},
  };
  // The steps share one counter, so each result depends on the value and trend left by the step
  // before; their order matters.
  for (const Step& s : steps) {
    c.SetValue(s.value, s.low);
    EXPECT_EQ(c.GetTrend(), s.trend) << s.value << " " << s.low;
    EXPECT_EQ(c.GetShownValue(), static_cast<uint32_t>(s.value));
  }
}

// Each digit becomes a glyph code counted up from zero at q26, so 120 reads q27, q28, q26. The
// minus sign is q23, and a new counter already shows a zero.
TEST(ResourceCounter, TextIsGlyphMarkup) {
  GuiResourceCounter c;
  EXPECT_EQ(c.GetText(), "{g}{s0507}{q26}{p}");
  c.SetValue(120, false);
  EXPECT_EQ(c.GetText(), "{g}{s0507}{q27}{q28}{q26}{p}");
  c.SetValue(-3, false);
  EXPECT_EQ(c.GetText(), "{g}{s0507}{q23}{q29}{p}");
}

// Gives player 2, as the local player, half-full stores and hooks one counter per resource into
// the HUD.
struct ResourceCounters : ::testing::Test {
  void SetUp() override {
    thePlayerTable().Create();
    thePlayerTable().local_player = 2;
    p = thePlayerTable().get(2);
    for (int i = 0; i < RES_COUNT; ++i) {
      p->resources[i] = 5000;
      p->capacities[i] = 10000;
      counters[i] = new GuiResourceCounter();
      theHud().resourceCounters[i] = counters[i];
    }
    theHud().bottomBar = &bar;
    // Takes the counters from 0 to 5000. That is a rise, so each test begins without a colour and
    // a lower stock then counts as a fall.
    UpdateResourceCounters();
  }
  void TearDown() override {
    // The HUD holds bare pointers to the counters and to the bar, so it must let go of them before
    // the counters are deleted and the bar dies with the fixture.
    theHud().ForgetAll();
    for (GuiResourceCounter* c : counters) delete c;
    thePlayerTable().local_player = 0;
  }
  PlayerRecord* p = nullptr;
  GuiResourceCounter* counters[RES_COUNT] = {};
  GuiBottomBar bar;
};

// The level itself is not yet low: iron at 399 is red, at 400 orange. Energy has a far higher
// level than the others, 4000.
TEST_F(ResourceCounters, LowLevelsByResource) {
  struct Case {
    int resource;
    float stock;
    int trend;
  };
  // Each falls from 5000: below its low level it shows red, else orange.
  const Case cases[] = {
      {RES_IRON, 399.0f, 2},          {RES_IRON, 400.0f, 1},   {RES_ALDINIUM, 399.0f, 2}, {RES_STEEL, 400.0f, 1},
      {RES_SPECIAL_STEEL, 199.0f, 2}, {RES_SPECIAL_STEEL, 200.0f, 1}, {RES_ENERGY, 3999.0f, 2},
      {RES_ENERGY, 4000.0f, 1},       {RES_WATER, 199.5f, 2},  {RES_WATER, 250.0f, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.resource << " " << c.stock);
    // Back to 5000 first, because the trend compares with the last value shown. The second update
    // sees no change and must keep the counter uncoloured.
    p->resources[c.resource] = 5000;
    UpdateResourceCounters();
    UpdateResourceCounters();
    ASSERT_EQ(counters[c.resource]->GetTrend(), 0);
    p->resources[c.resource] = c.stock;
    UpdateResourceCounters();
    EXPECT_EQ(counters[c.resource]->GetTrend(), c.trend);
  }
}

TEST_F(ResourceCounters, FullStoreIsWhiteAndAnOverdrawnStockIsShownOnceThenReset) {
  p->resources[RES_STEEL] = 120.7f;
  p->resources[RES_IRON] = 4000;
  // Iron drops from 5000 to 4000 and is not low, which alone would show orange; the nearly full
  // store overrides that.
  p->capacities[RES_IRON] = 4003;  // within 4 of full
  p->resources[RES_WATER] = -3;
  UpdateResourceCounters();
  EXPECT_EQ(counters[RES_STEEL]->GetShownValue(), 120u);
  EXPECT_EQ(counters[RES_IRON]->GetTrend(), 0);
  EXPECT_EQ(counters[RES_WATER]->GetText(), "{g}{s0507}{q23}{q29}{p}");
  // Kept as it always was: the HUD writes the stock back.
  EXPECT_EQ(p->resources[RES_WATER], 0.0f);
  // Without a bottom bar the update does not touch the stock, so the negative value is still there
  // afterwards.
  theHud().bottomBar = nullptr;
  p->resources[RES_WATER] = -3;
  UpdateResourceCounters();
  EXPECT_EQ(p->resources[RES_WATER], -3.0f);
}

// A broken save can hand the local player a stock far outside int range, or not a number.
TEST_F(ResourceCounters, HugeOrNonNumberStocksAreShownWithinRange) {
  p->resources[RES_IRON] = 1e30f;
  p->resources[RES_STEEL] = std::numeric_limits<float>::quiet_NaN();
  p->resources[RES_WATER] = -1e30f;
  UpdateResourceCounters();
  // The stock is held to 1000000000 before it becomes an integer, and the shown value keeps the
  // low 20 bits of that, 707072. Not-a-number counts as 0.
  EXPECT_EQ(counters[RES_IRON]->GetShownValue(), static_cast<uint32_t>(1000000000) & 0xFFFFFu);
  EXPECT_EQ(counters[RES_STEEL]->GetShownValue(), 0u);
  EXPECT_EQ(p->resources[RES_WATER], 0.0f);
}

}  // namespace

namespace {

// Points the manager at the "skin" folder that the tests fill through dir. The old name is kept in
// a string of its own so that TearDown can set it again.
struct SkinLayout : guitest::GuiFixture {
  void SetUp() override {
    guitest::GuiFixture::SetUp();
    oldSkin = theGuiManager().GetSkinDir();
    theGuiManager().SetSkinDir("skin");
  }
  void TearDown() override {
    theGuiManager().SetSkinDir(oldSkin.c_str());
    guitest::GuiFixture::TearDown();
  }
  std::string oldSkin;
};

// A sprite line is name, x, y, width, height, dx, dy, and a line that does not fit is skipped
// without ending the load. Keywords work in either case and with a carriage return at the end.
TEST_F(SkinLayout, ReaderTakesSevenFieldSpritesAndKeywordsAndSurvivesLongLines) {
  const std::string longName(400, 'n');  // fits the line, not the name field
  dir.WriteFile("skin/a.def", "SHIFT 5 7\r\n"
                              "gfx_shift 1 2\n"
                              "shift 9\n"                       // two fields: ignored
                              "shift 1 2 3 4\n"                 // four fields: ignored
                              "# pic 0 0 8 8 0 0\n"             // a comment
                              "pic 0 0 8 8 3\n"                 // six fields: ignored
                              "pic 0 0 8 x 0 0\n"               // not a number: ignored
                              "pic 1 2 8 10 30 40\n" +
                                  longName + " 0 0 4 4 0 0\n" + std::string(600, '7') + "\n");
  SpriteLayout layout;
  // Counts sprites, not keywords: the last pic line and the one with the 400-letter name.
  EXPECT_EQ(layout.Load("skin", "a.def"), 2);
  int x, y;
  layout.GetShift(&x, &y);
  EXPECT_EQ(x, 5);
  EXPECT_EQ(y, 7);
  layout.GetGfxShift(&x, &y);
  EXPECT_EQ(x, 1);
  EXPECT_EQ(y, 2);
  // No area line has been read yet, so these are the defaults.
  layout.GetArea(&x, &y);
  EXPECT_EQ(x, 256);
  EXPECT_EQ(y, 420);
  ASSERT_EQ(layout.Sprites().size(), 2u);
  const LayoutSprite& s = layout.Sprites().front();
  EXPECT_EQ(s.x0, 1);
  // Width and height are stored as a far corner: 1 + 8 = 9, and below 2 + 10 = 12.
  EXPECT_EQ(s.x1, 9);
  EXPECT_EQ(s.y0, 2);
  EXPECT_EQ(s.y1, 12);
  EXPECT_EQ(s.dx, 30);
  EXPECT_EQ(s.dy, 40);
  // A second file appends; a missing or empty one changes nothing.
  dir.WriteFile("skin/b.def", "area 10 20\nq 0 0 1 1 0 0\n");
  dir.WriteFile("skin/empty.def", "");
  // The result is this file's own count, while the list grows to 3.
  EXPECT_EQ(layout.Load("skin", "b.def"), 1);
  EXPECT_EQ(layout.Load("skin", "empty.def"), -1);
  EXPECT_EQ(layout.Load("skin", "none.def"), -1);
  EXPECT_EQ(layout.Sprites().size(), 3u);
  layout.GetArea(&x, &y);
  EXPECT_EQ(x, 10);
  EXPECT_EQ(y, 20);
}

// The object panels' small icons: cell n of the texture's lower half, four to a column.
TEST_F(SkinLayout, InfoIconCellsRunDownTheColumnsOfTheLowerHalf) {
  struct Case {
    int n;
    float u0, v0;
  } cases[] = {{0, 0.0f, 0.5f}, {3, 0.0f, 0.875f}, {4, 0.125f, 0.5f}, {13, 0.375f, 0.625f}, {31, 0.875f, 0.875f}};
  ASSERT_EQ(crBeginFrame(), 0);
  for (const Case& c : cases) {
    // Forgets the calls of the case before, so that the one draw found below belongs to this icon.
    fake.ClearCalls();
    DrawInfoIcon(0, 20, 30, 0xFFCC7A7Au, c.n);
    const std::vector<const d3d7::Call*> draws = fake.Find("Device::DrawIndexedPrimitiveVB");
    ASSERT_EQ(draws.size(), 1u) << c.n;
    ASSERT_EQ(draws[0]->vertices.size(), 4 * sizeof(StdVertex));
    const auto* v = reinterpret_cast<const StdVertex*>(draws[0]->vertices.data());
    // Cell 13 is column 13 / 4 = 3 and row 13 % 4 = 1, so u is 3 * 0.125 = 0.375 and v is 0.5 +
    // 0.125 = 0.625. Vertex 2 is the corner opposite vertex 0.
    EXPECT_FLOAT_EQ(v[0].u, c.u0) << c.n;
    EXPECT_FLOAT_EQ(v[0].v, c.v0) << c.n;
    EXPECT_FLOAT_EQ(v[2].u, c.u0 + 0.125f) << c.n;
    EXPECT_FLOAT_EQ(v[2].v, c.v0 + 0.125f) << c.n;
    EXPECT_FLOAT_EQ(v[2].x - v[0].x, 8.0f);  // an 8 x 8 pixel quad at (20, 30)
    // Direct3D 7 puts pixel centres on whole coordinates, so the quad is moved by half a pixel to
    // line texels up with pixels.
    EXPECT_FLOAT_EQ(v[0].y, 30 - 0.5f);
    EXPECT_EQ(v[0].diffuse, 0xFFCC7A7Au);
  }
  fake.ClearCalls();
  DrawInfoIcon(0, 20, 30, 0xFFFFFFFFu, -1);  // no icon
  EXPECT_TRUE(fake.Find("Device::DrawIndexedPrimitiveVB").empty());
  crEndFrame(false);
}

// The dx field serves as a glyph code here: 20000 to 20011 fill slots 0 to 11. 19999 and 20012 lie
// just outside and stay plain sprites of the layout.
TEST_F(SkinLayout, TimerTakesOnlyTheTwelveCodedGlyphs) {
  dir.WriteFile("skin/numbers.def", "d 0 0 8 12 20000 0\n"
                                    "d 8 0 8 12 20011 0\n"
                                    "d 16 0 8 12 20012 0\n"
                                    "d 24 0 8 12 19999 0\n"
                                    "d 32 0 6 12 20003 0\n");
  // The constructor loads numbers.def from the current skin, so the file has to be written before
  // this line.
  GuiTurnTimer timer(GuiRect{0, 0, 68, 32});
  EXPECT_EQ(timer.numbers.Sprites().size(), 5u);
  int taken = 0;
  for (const LayoutSprite* g : timer.glyphs) taken += g != nullptr;
  EXPECT_EQ(taken, 3);
  ASSERT_NE(timer.glyphs[GuiTurnTimer::kSeparator], nullptr);
  EXPECT_EQ(timer.glyphs[GuiTurnTimer::kSeparator]->x0, 8);
  ASSERT_NE(timer.glyphs[3], nullptr);
  EXPECT_EQ(timer.glyphs[3]->x1 - timer.glyphs[3]->x0, 6);
}

}  // namespace
