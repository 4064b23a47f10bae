// The window list, hover and capture, input routing through nested widgets, the tooltip delay and
// the window timers.
#include <gtest/gtest.h>

#include "GuiTestFixture.h"

using guitest::GuiFixture;
using guitest::Probe;
using Log = std::vector<std::string>;

namespace {

using GuiManagerTest = GuiFixture;

TEST_F(GuiManagerTest, AddedWindowsGoBehindUntilBroughtToFront) {
  GuiManager& gui = theGuiManager();
  Probe* a = Make("a", {0, 0, 100, 100});
  Probe* b = Make("b", {0, 0, 100, 100});
  EXPECT_EQ(gui.FrontWindow(), a);
  EXPECT_EQ(gui.FindWindow(b), 1);
  gui.SetMousePos(50, 50);
  EXPECT_EQ(gui.GetHovered(), a);  // the front window is hit first
  EXPECT_EQ(gui.BringToFront(b), 0);
  EXPECT_EQ(gui.FrontWindow(), b);
  EXPECT_EQ(gui.SendToBack(b), 0);
  EXPECT_EQ(gui.FrontWindow(), a);
  Probe stray(nullptr, "stray", {0, 0, 1, 1});
  EXPECT_EQ(gui.BringToFront(&stray), -1);
  EXPECT_EQ(gui.RemoveWindow(&stray, 0), -1);
  // A window is in the list once; the list has no fixed size.
  gui.AddWindow(a);
  EXPECT_EQ(gui.WindowCount(), 2);
  for (int i = 0; i < 100; ++i) Make("w", {0, 0, 1, 1});
  EXPECT_EQ(gui.WindowCount(), 102);
  // Drawn from the back to the front.
  Take();
  gui.Draw();
  const Log drawn = Take();
  ASSERT_EQ(drawn.size(), 102u);
  EXPECT_EQ(drawn[100], "b:draw");
  EXPECT_EQ(drawn[101], "a:draw");
}

TEST_F(GuiManagerTest, RemovingAWindowClearsCaptureAtAnyDepthAndLeavesTheHoveredWidgetFirst) {
  GuiManager& gui = theGuiManager();
  for (int depth = 0; depth <= 3; ++depth) {
    SCOPED_TRACE(depth);
    Probe* w = Make("w", {0, 0, 200, 200});
    GuiWidget* deepest = w;
    for (int d = 0; d < depth; ++d) deepest = Make("c", {0, 0, 150, 150}, deepest);
    gui.SetMousePos(10, 10);
    gui.SetCapture(deepest);
    ASSERT_EQ(gui.GetHovered(), deepest);
    Take();
    EXPECT_EQ(gui.RemoveWindow(w, 0), 0);
    EXPECT_EQ(gui.GetCapture(), nullptr);
    EXPECT_EQ(gui.GetHovered(), nullptr);
    const Log events = Take();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front(), (depth ? "c" : "w") + std::string(":leave"));
    EXPECT_EQ(deepest->flags & GuiWidget::kHovered, 0u);
    delete w;
  }
}

TEST_F(GuiManagerTest, HiddenCursorOrSuspensionStopsHoverInputTimersAndDrawing) {
  GuiManager& gui = theGuiManager();
  Probe* w = Make("w", {0, 0, 100, 100});
  w->handleButton = w->handleWheel = 1;
  w->handleCharPass = 0;
  w->flags |= GuiWidget::kTimer;
  struct Case {
    const char* name;
    bool cursorShown, suspended;
  } cases[] = {{"cursor hidden", false, false}, {"suspended", true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gui.cursorShown = c.cursorShown;
    gui.SetMousePos(50, 50);
    gui.suspended = c.suspended;
    if (!c.suspended) {
      EXPECT_EQ(gui.GetHovered(), nullptr);
    }
    Take();
    EXPECT_FALSE(gui.OnMouseButton(0, 1));
    EXPECT_FALSE(gui.OnMouseWheel(1.0f));
    EXPECT_FALSE(gui.OnChar('a'));
    if (c.suspended) {
      gui.Update(t0 + 100.0f);
      gui.Draw();
    }
    EXPECT_EQ(Take(), Log{});
    gui.suspended = false;
    gui.cursorShown = true;
    gui.SetMousePos(0, 0);
  }
}

// Window (100,100)-(300,300), border 2; a at (10,10) in it, b at (5,5) in a, c at (3,3) in b.
struct Nested : GuiFixture {
  Probe *w, *a, *b, *c;
  void SetUp() override {
    GuiFixture::SetUp();
    w = Make("w", {100, 100, 300, 300});
    a = Make("a", {10, 10, 150, 150}, w);
    b = Make("b", {5, 5, 100, 100}, a);
    c = Make("c", {3, 3, 50, 50}, b);
  }
};

TEST_F(Nested, ButtonsBubbleWithLocalPositionsAgainstTheWholeChain) {
  GuiManager& gui = theGuiManager();
  gui.SetMousePos(130, 135);
  ASSERT_EQ(gui.GetHovered(), c);
  b->handleButton = 1;
  Take();
  EXPECT_TRUE(gui.OnMouseButton(0, 1));
  EXPECT_EQ(Take(), (Log{"c:button01", "b:button01"}));
  // c's screen origin is 100 + 2 + 10 + 2 + 5 + 2 + 3 = 124 across, 124 down.
  EXPECT_EQ(c->lastX, 6);
  EXPECT_EQ(c->lastY, 11);
  EXPECT_EQ(b->lastX, 11);
  EXPECT_EQ(b->lastY, 16);
  b->handleButton = 0;
  EXPECT_FALSE(gui.OnMouseButton(1, 0));
  EXPECT_EQ(Take(), (Log{"c:button10", "b:button10", "a:button10", "w:button10"}));
  EXPECT_EQ(w->lastX, 30);
}

TEST_F(Nested, HitTestTakesTheFirstVisibleEnabledChild) {
  GuiManager& gui = theGuiManager();
  // A later sibling over the same place loses the hit test though it is drawn on top.
  Probe* later = Make("later", {3, 3, 50, 50}, b);
  struct Case {
    const char* name;
    uint32_t cFlags;
    GuiWidget* hovered;
  } cases[] = {{"first child wins", GuiWidget::kVisible, c},
               {"hidden child", 0, later},
               {"disabled child", GuiWidget::kVisible | GuiWidget::kDisabled, later}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    c->flags = k.cFlags;
    gui.ResetHover();
    gui.SetMousePos(130, 135);
    EXPECT_EQ(gui.GetHovered(), k.hovered);
  }
  // Without any child there the point falls to the parent.
  later->flags |= GuiWidget::kDisabled;
  gui.ResetHover();
  EXPECT_EQ(gui.GetHovered(), b);
  // Outside every window nothing is hovered and the leave notice goes out.
  Take();
  gui.SetMousePos(5, 5);
  EXPECT_EQ(gui.GetHovered(), nullptr);
  EXPECT_EQ(Take(), Log{"b:leave"});
  EXPECT_FALSE(gui.IsMouseOverWindow());
}

TEST_F(Nested, KeysGoThroughTwoPassesAndTheWheelBubbles) {
  GuiManager& gui = theGuiManager();
  gui.SetMousePos(130, 135);
  Take();
  EXPECT_FALSE(gui.OnChar(13));
  EXPECT_EQ(Take(), (Log{"c:char1", "b:char1", "a:char1", "w:char1", "c:char0", "b:char0", "a:char0", "w:char0"}));
  // Taken in the first pass by the container: never offered in the second.
  a->handleCharPass = 1;
  EXPECT_TRUE(gui.OnChar(27));
  EXPECT_EQ(Take(), (Log{"c:char1", "b:char1", "a:char1"}));
  a->handleCharPass = 0;
  w->handleCharPass = 1;
  EXPECT_TRUE(gui.OnChar(27));
  EXPECT_EQ(Take(), (Log{"c:char1", "b:char1", "a:char1", "w:char1"}));
  a->handleWheel = 1;
  EXPECT_TRUE(gui.OnMouseWheel(-1.0f));
  EXPECT_EQ(Take(), (Log{"c:wheel", "b:wheel", "a:wheel"}));
}

TEST_F(Nested, ClicksPassToTheWorldOverFlaggedWindows) {
  GuiManager& gui = theGuiManager();
  gui.SetMousePos(130, 135);
  EXPECT_TRUE(gui.IsMouseOverWindow());
  w->flags |= GuiWidget::kPassClicks;
  EXPECT_FALSE(gui.IsMouseOverWindow());
}

TEST_F(Nested, DestroyingAHoveredChildLeavesNoDanglingHover) {
  GuiManager& gui = theGuiManager();
  gui.SetMousePos(130, 135);
  gui.SetCapture(c);
  ASSERT_EQ(gui.GetHovered(), c);
  EXPECT_EQ(b->RemoveChild(c, 1), 0);
  EXPECT_EQ(gui.GetHovered(), nullptr);
  EXPECT_EQ(gui.GetCapture(), nullptr);
  gui.SetMousePos(131, 135);
  EXPECT_EQ(gui.GetHovered(), b);
  EXPECT_EQ(b->RemoveChildAt(5, 1), -1);
}

// A widget's tooltip goes with the widget: when its window is taken out of the list (a page that
// opens another), when all windows go (the mission's end) and when the widget itself is destroyed,
// not at the next move of the mouse.
TEST_F(GuiManagerTest, ATooltipGoesWithItsWidget) {
  GuiManager& gui = theGuiManager();
  GuiTooltip* tip = gui.GetTooltipLabel();
  enum How { kRemoveWindow, kRemoveAll, kDestroyWidget };
  for (How how : {kRemoveWindow, kRemoveAll, kDestroyWidget}) {
    SCOPED_TRACE(how);
    Probe* w = Make("w", {0, 0, 300, 300});
    Probe* card = Make("card", {10, 10, 100, 100}, w);
    card->SetTooltip("A card");
    gui.SetMousePos(50, 50);
    SetTime(t0 + 1.0f);
    gui.Update(t0 + 1.0f);
    ASSERT_TRUE(tip->IsShown());
    if (how == kRemoveWindow) {
      ASSERT_EQ(gui.RemoveWindow(w, 0), 0);
    } else if (how == kRemoveAll) {
      gui.RemoveAllWindows();
    } else {
      ASSERT_EQ(w->RemoveChild(card, 1), 0);
    }
    EXPECT_FALSE(tip->IsShown());
    if (how == kRemoveWindow) delete w;
    gui.RemoveAllWindows();
    t0 += 2.0f;
  }
}

TEST_F(GuiManagerTest, TooltipDelayHidingAndRefresh) {
  GuiManager& gui = theGuiManager();
  Probe* w = Make("w", {0, 0, 300, 300});
  Probe* alpha = Make("alpha", {10, 10, 100, 100}, w);
  Probe* beta = Make("beta", {110, 10, 200, 100}, w);
  alpha->SetTooltip("Alpha");
  beta->SetTooltip("Beta");
  GuiTooltip* tip = gui.GetTooltipLabel();
  auto at = [&](float dt) {
    SetTime(t0 + dt);
    gui.Update(t0 + dt);
    return tip->IsShown() ? std::string(tip->GetText()) : std::string("-");
  };
  gui.SetMousePos(50, 50);
  EXPECT_EQ(at(0.65f), "-");
  EXPECT_EQ(at(0.75f), "Alpha");
  // A button hides it and restarts the delay; so does a key.
  SetTime(t0 + 1.0f);
  gui.OnMouseButton(0, 1);
  EXPECT_EQ(at(1.5f), "-");
  EXPECT_EQ(at(1.75f), "Alpha");
  SetTime(t0 + 2.0f);
  gui.OnMouseWheel(1.0f);
  EXPECT_EQ(at(2.0f), "Alpha");
  gui.OnChar('x');
  EXPECT_EQ(at(2.5f), "-");
  EXPECT_EQ(at(2.8f), "Alpha");
  // A visible tooltip keeps its text on another widget until it is hidden or refreshed.
  gui.SetMousePos(150, 50);
  EXPECT_EQ(at(5.0f), "Alpha");
  TooltipRefresh = true;
  EXPECT_EQ(at(5.0f), "Beta");
  EXPECT_FALSE(TooltipRefresh);
  // With the hold flag every hover update hides it.
  gui.tooltipHold = true;
  SetTime(t0 + 6.0f);
  gui.SetMousePos(50, 50);
  EXPECT_EQ(at(6.5f), "-");
  EXPECT_EQ(at(6.75f), "Alpha");
}

TEST_F(GuiManagerTest, TooltipStaysOnTheScreen) {
  GuiManager& gui = theGuiManager();
  struct Case {
    int mx, my;
    GuiRect rect;
  } cases[] = {{0, 0, {0, 0, 8, 8}}, {100, 100, {96, 96, 104, 104}}, {639, 479, {632, 472, 640, 480}}};
  for (const Case& c : cases) {
    gui.SetMousePos(c.mx, c.my);
    gui.ShowTooltip(nullptr);  // no font loaded: an empty text measures 0 x 0
    const GuiRect& r = gui.GetTooltipLabel()->rect;
    EXPECT_EQ((std::vector<int>{r.left, r.top, r.right, r.bottom}),
              (std::vector<int>{c.rect.left, c.rect.top, c.rect.right, c.rect.bottom}))
        << c.mx << "," << c.my;
  }
}

TEST_F(GuiManagerTest, TimersTickTopLevelWindowsWithTheFlagOnly) {
  GuiManager& gui = theGuiManager();
  Probe* ticked = Make("ticked", {0, 0, 10, 10});
  ticked->flags |= GuiWidget::kTimer;
  Probe* plain = Make("plain", {0, 0, 10, 10});
  Make("child", {0, 0, 5, 5}, plain)->flags |= GuiWidget::kTimer;
  Take();
  gui.Update(t0 + 1.0f);
  EXPECT_EQ(Take(), Log{"ticked:timer"});
  gui.Update(t0 + 1.1f);
  EXPECT_EQ(Take(), Log{});
  gui.Update(t0 + 1.25f);
  EXPECT_EQ(Take(), Log{"ticked:timer"});
}

}  // namespace

namespace {

// Records the highlight switches the manager sends.
struct HighlightProbe : Probe {
  using Probe::Probe;
  void SetHighlight(int id, int on) override { Log("highlight" + std::to_string(id) + "," + std::to_string(on)); }
};

TEST_F(GuiManagerTest, ButtonHighlightsCountEachAddAndMinusOneMeansAll) {
  GuiManager& gui = theGuiManager();
  auto* w = new HighlightProbe(&log, "w", {0, 0, 100, 100});
  gui.AddWindow(w);
  auto* child = new HighlightProbe(&log, "c", {0, 0, 50, 50});
  w->AddChild(child);
  child->AddChild(new HighlightProbe(&log, "grandchild", {0, 0, 10, 10}));

  EXPECT_EQ(gui.SetButtonHighlight(5, true), 1);
  EXPECT_EQ(gui.SetButtonHighlight(5, true), 2);
  EXPECT_EQ(gui.SetButtonHighlight(5, false), 1);
  EXPECT_TRUE(gui.IsButtonHighlighted(5));  // added twice, removed once
  EXPECT_FALSE(gui.IsButtonHighlighted(6));
  gui.SetButtonHighlight(5, false);
  EXPECT_FALSE(gui.IsButtonHighlighted(5));
  gui.SetButtonHighlight(9, false);  // not listed: nothing

  gui.SetButtonHighlight(-1, true);
  for (int id : {0, 7, 0x2000040}) EXPECT_TRUE(gui.IsButtonHighlighted(id)) << id;
  gui.SetButtonHighlight(3, true);
  Take();
  EXPECT_EQ(gui.SetButtonHighlight(-1, false), 0);
  EXPECT_FALSE(gui.IsButtonHighlighted(3));
  EXPECT_FALSE(gui.IsButtonHighlighted(7));
  // Every window and its direct children switch off; deeper widgets are their owners' business.
  EXPECT_EQ(Take(), (Log{"w:highlight-1,0", "c:highlight-1,0"}));
}

}  // namespace
