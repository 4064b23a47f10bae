// The cursor over the game world: paused, over a widget, the selection's target cursor (with the
// overlay above 0x8000), an own selectable entity.
#include <gtest/gtest.h>

#include "GuiTestFixture.h"
#include "core/PlayerTable.h"
#include "core/RunFrame.h"
#include "gui/GuiEdgeList.h"
#include "objects/Entity.h"
#include "objects/EntityFlags.h"
#include "scenario/GameStateStruct.h"
#include "screens/GameView.h"

namespace {

// Stands in for a selected entity: it answers with the cursor number a test gives it and records
// whether it was asked and about which target. That tells a number that came from the selection
// apart from an equal one found another way.
struct Pointer : Entity {
  int GetTargetCursor(Entity* target) override {
    asked = true;
    seen = target;
    return cursor;
  }
  int cursor = 0;
  bool asked = false;
  Entity* seen = nullptr;
};

struct WorldCursor : guitest::GuiFixture {
  void SetUp() override {
    GuiFixture::SetUp();
    theGameStateStruct().paused = 0;
    theGameView() = GameView();
    thePickResults() = PickResults();
    GuiManager& gui = theGuiManager();
    gui.FreeCursors();
    // Every slot gets a record of its own, so a cursor change in these tests depends on the slot
    // number and not on which cursors happen to be loaded.
    for (int i = 0; i < GuiManager::kCursorSlots; ++i) {
      auto* r = new CursorRecord;
      r->frames = {-1};
      gui.SetCursorSlot(i, r);
    }
    gui.cursorIndex = 0;
    gui.cursorOverlay = false;
    own.props.owner = thePlayerTable().local_player;
    // One above the local player's number, so the two owners differ whatever that number is.
    foreign.props.owner = own.props.owner + 1;
    own.props.flags |= kEntityFlagSelectable;
    foreign.props.flags |= kEntityFlagSelectable;
  }
  void TearDown() override {
    theGameStateStruct().paused = 0;
    theGameView() = GameView();
    // The tests leave HoverEntity pointing at entities of this fixture, which are destroyed after
    // TearDown; the reset keeps the global from outliving them.
    thePickResults() = PickResults();
    theGuiManager().FreeCursors();
    theGuiManager().cursorIndex = 0;
    theGuiManager().cursorOverlay = false;
    GuiFixture::TearDown();
  }
  Pointer own, foreign;
};

TEST_F(WorldCursor, ChoiceByWhatLiesUnderThePointer) {
  Entity plain;
  plain.props.owner = own.props.owner;
  struct Case {
    const char* what;
    Entity* under;
    bool selection;
    int expect;
  } cases[] = {
      {"empty ground", nullptr, false, 0},
      {"own selectable", &own, false, 1},
      {"own, not selectable", &plain, false, 0},
      {"another player's", &foreign, false, 0},
      {"selection over empty ground", nullptr, true, 0x8007},
      {"selection over another player's", &foreign, true, 0x8007},
  };
  Pointer selected;
  // The choice hands the number back whole, with the overlay mark still in it; UpdateWorldCursor
  // is what splits it.
  selected.cursor = 0x8007;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    selected.asked = false;
    // Preset to an entity that is under the pointer in neither selection case. Over empty ground
    // the check on seen therefore passes only if GetTargetCursor was really called with null.
    selected.seen = &plain;
    theViewInput().SelectedEntity = c.selection ? &selected : nullptr;
    thePickResults().HoverEntity = c.under;
    EXPECT_EQ(ChooseWorldCursor(), c.expect);
    EXPECT_EQ(selected.asked, c.selection);
    if (c.selection) {
      EXPECT_EQ(selected.seen, c.under);
    }
  }
}

TEST_F(WorldCursor, PausedOrOverAWidgetTheCursorIsTheNormalOne) {
  Pointer selected;
  // With 5 from the selection and 1 on offer from the own entity below, a result of 0 can only
  // come from the pause or the widget.
  selected.cursor = 5;
  theViewInput().SelectedEntity = &selected;
  thePickResults().HoverEntity = &own;
  theGameStateStruct().paused = 1;
  EXPECT_EQ(ChooseWorldCursor(), 0);
  EXPECT_FALSE(selected.asked);
  theGameStateStruct().paused = 0;

  Make("window", GuiRect{100, 100, 200, 200});
  theGuiManager().SetMousePos(150, 150);
  EXPECT_EQ(ChooseWorldCursor(), 0);
  EXPECT_FALSE(selected.asked);
  theGuiManager().SetMousePos(300, 300);
  EXPECT_EQ(ChooseWorldCursor(), 5);

  // The edge lists let the world have the pointer between their icons, but not on one.
  auto* list = new GuiEdgeList(GuiEdgeList::kLeft);
  theGuiManager().AddWindow(list);
  list->AddObject(&own, 0, 1.0f);
  list->Layout();
  // The list holds one entity: y = 142 hits its icon, while y = 232 at the same x is past it, so
  // the selection's 5 comes back.
  theGuiManager().SetMousePos(10, 132 + 10);
  EXPECT_EQ(ChooseWorldCursor(), 0);
  theGuiManager().SetMousePos(10, 132 + 100);
  EXPECT_EQ(ChooseWorldCursor(), 5);
}

TEST_F(WorldCursor, UpdateSetsTheSlotAndTheOverlay) {
  Pointer selected;
  theViewInput().SelectedEntity = &selected;
  GuiManager& gui = theGuiManager();
  // Above 0x8000, so it splits into slot 3 and the overlay. The next step relies on that 3 still
  // being set.
  selected.cursor = 0x8003;
  gui.UpdateWorldCursor();
  EXPECT_EQ(gui.GetCursor(), 3);
  EXPECT_TRUE(gui.cursorOverlay);
  selected.cursor = 0x8000;  // not above: slot 0x8000 is no slot, nothing changes
  gui.UpdateWorldCursor();
  EXPECT_FALSE(gui.cursorOverlay);
  EXPECT_EQ(gui.GetCursor(), 3);
  selected.cursor = 2;
  gui.UpdateWorldCursor();
  EXPECT_EQ(gui.GetCursor(), 2);
  EXPECT_FALSE(gui.cursorOverlay);
}

}  // namespace
