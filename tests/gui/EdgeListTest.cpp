// The screen-edge lists on the recording device: which units a full list keeps, the order and
// the lines along each edge, the bars and the fading, and the click that selects.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "GuiTestFixture.h"
#include "core/PlayerTable.h"
#include "gui/GuiEdgeList.h"
#include "gui/GuiHudButton.h"
#include "net/GameServer.h"
#include "objects/Entity.h"
#include "objects/EntityFlags.h"
#include "scenario/UnitTemplate.h"
#include "screens/GameView.h"
#include "screens/ScreenServices.h"

namespace {

// Supplies registered units and edge lists owned by the window manager. The lists are given
// distances directly, so no unit needs a position.
struct EdgeLists : guitest::GuiFixture {
  void SetUp() override {
    GuiFixture::SetUp();
    tmpl.kind = TEMPLATE_UNIT;
    // The list's buttons take this item id as their own id, which the bar test reads back.
    tmpl.item_id = 0x4000016;
    // A range of 1000 gives a squared range of 1000000, which keeps the fading numbers simple;
    // TearDown puts 4000 back for other tests.
    SetUnitIconDistance(1000.0f);
  }
  void TearDown() override {
    // The server holds plain pointers under these ids, so they are removed while the units still
    // exist.
    for (auto& u : units) theGameServer().UnregisterEntityId(u->props.id);
    theGameView() = GameView();
    SetUnitIconDistance(4000.0f);
    GuiFixture::TearDown();
  }
  Entity* Unit() {
    units.push_back(std::make_unique<Entity>());
    Entity* e = units.back().get();
    e->tmpl = &tmpl;
    // The size is read after the push, so ids start at 0x101 and differ for each unit of a test.
    e->props.id = 0x100 + static_cast<uint32_t>(units.size());
    e->props.owner = thePlayerTable().local_player;
    e->props.flags |= kEntityFlagSelectable;
    theGameServer().RegisterEntityId(e->props.id, e);
    return e;
  }
  GuiEdgeList* List(int edge) {
    auto* l = new GuiEdgeList(edge);
    theGuiManager().AddWindow(l);
    return l;
  }
  static std::vector<float> Distances(const GuiEdgeList& l) {
    std::vector<float> out;
    for (int i = 0; i < l.GetCount(); ++i) out.push_back(l.GetEntry(i).distance);
    return out;
  }
  UnitTemplate tmpl;
  // Held by pointer, so that an Entity keeps its address in the server and in the tests while the
  // vector grows.
  std::vector<std::unique_ptr<Entity>> units;
};

TEST_F(EdgeLists, AFullListKeepsTheNearestAndLaysThemOutNearestFirst) {
  GuiEdgeList* list = List(GuiEdgeList::kLeft);
  EXPECT_TRUE(list->flags & GuiWidget::kPassClicks);
  // Added farthest first, from 2000 down to 100, so the order expected after Layout cannot come
  // from the order of adding.
  for (int i = 20; i >= 1; --i) list->AddObject(Unit(), i, 100.0f * float(i));
  ASSERT_EQ(list->GetCount(), 20);
  Entity* nearer = Unit();
  list->AddObject(nearer, 0, 50.0f);  // takes the place of the farthest (2000)
  list->AddObject(Unit(), 0, 5000.0f);  // dropped
  list->AddObject(Unit(), 0, 1900.0f);  // as near as the farthest now: replaces it
  ASSERT_EQ(list->GetCount(), 20);
  list->Layout();
  // After 50 has pushed out 2000 and the second 1900 has replaced the first, 50, the eighteen
  // values 100 to 1800 and a single 1900 remain, 20 in all.
  std::vector<float> expect{50.0f};
  for (int i = 1; i <= 18; ++i) expect.push_back(100.0f * float(i));
  expect.push_back(1900.0f);
  EXPECT_EQ(Distances(*list), expect);
  EXPECT_EQ(list->GetEntry(0).id, static_cast<int32_t>(nearer->props.id));
  // Every shown icon is an entry's; the buttons went along with the entries.
  EXPECT_EQ(list->GetEntry(0).button->rect.top, 0);
  EXPECT_TRUE(list->GetEntry(19).button->IsShown());

  list->Clear();
  EXPECT_EQ(list->GetCount(), 0);
  // The count is 0, but the slot and its button can still be read: Clear hides the button.
  EXPECT_FALSE(list->GetEntry(0).button->IsShown());
  list->Layout();  // nothing to do
}

TEST_F(EdgeLists, EachEdgeStartsANewLineAfterCapacityLessOneIcons) {
  // 640 x 480: the sides hold (480 - 230) / 33 = 7, the bottom (640 - 256) / 33 = 11, the top
  // (640 - 164) / 33 = 14.
  struct Case {
    int edge, capacity;
    GuiRect rect;
    GuiPoint first, second, nextLine;
  };
  // Positions are relative to the list. With a capacity of 7, icons 0 to 5 fill the first line in
  // steps of 33 and icon 6 opens the next. The first line lies against the screen edge, so the
  // right and bottom lists start at 32 and continue at 0, the left and top ones the other way
  // round.
  const Case cases[] = {
      {GuiEdgeList::kRight, 7, {576, 132, 640, 382}, {32, 0}, {32, 33}, {0, 0}},
      {GuiEdgeList::kLeft, 7, {0, 132, 64, 382}, {0, 0}, {0, 33}, {32, 0}},
      {GuiEdgeList::kBottom, 11, {256, 376, 640, 440}, {0, 32}, {33, 32}, {0, 0}},
      {GuiEdgeList::kTop, 14, {32, 0, 508, 64}, {0, 0}, {33, 0}, {0, 32}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.edge);
    GuiEdgeList* list = List(c.edge);
    EXPECT_EQ(list->GetCapacity(), c.capacity);
    EXPECT_EQ(list->rect.left, c.rect.left);
    EXPECT_EQ(list->rect.top, c.rect.top);
    EXPECT_EQ(list->rect.right, c.rect.right);
    EXPECT_EQ(list->rect.bottom, c.rect.bottom);
    // Rising distances make the order after Layout the order of adding, so index i is the i-th
    // icon along the edge.
    for (int i = 0; i < 20; ++i) list->AddObject(Unit(), 0, float(i));
    list->Layout();
    const auto at = [&](int i) { return GuiPoint{list->GetEntry(i).button->rect.left, list->GetEntry(i).button->rect.top}; };
    EXPECT_EQ(at(0).x, c.first.x);
    EXPECT_EQ(at(0).y, c.first.y);
    EXPECT_EQ(at(1).x, c.second.x);
    EXPECT_EQ(at(1).y, c.second.y);
    EXPECT_EQ(at(c.capacity - 1).x, c.nextLine.x);
    EXPECT_EQ(at(c.capacity - 1).y, c.nextLine.y);
  }
}

TEST_F(EdgeLists, ASixHundredPixelScreenPutsTenIconsInASideLine) {
  ASSERT_EQ(crSetMode(800, 600, 32, 24, 8, 0, 1), 0);
  GuiEdgeList* list = List(GuiEdgeList::kRight);
  EXPECT_EQ(list->rect.bottom, 600 - 98);
  for (int i = 0; i < 12; ++i) list->AddObject(Unit(), 0, float(i));
  list->Layout();
  // (600 - 230) / 33 gives a capacity of 11, one less makes 10 icons to a line: icon 9 ends the
  // first line and icon 10 starts the second.
  EXPECT_EQ(list->GetEntry(9).button->rect.left, 32);
  EXPECT_EQ(list->GetEntry(9).button->rect.top, 9 * 33);
  EXPECT_EQ(list->GetEntry(10).button->rect.left, 0);
  EXPECT_EQ(list->GetEntry(10).button->rect.top, 0);
}

TEST_F(EdgeLists, AScreenTooSmallForASideStillPutsOneIconInALine) {
  // (200 - 230) / 33 as an unsigned value would make one endless line.
  ASSERT_EQ(crSetMode(320, 200, 32, 24, 8, 0, 1), 0);
  GuiEdgeList* list = List(GuiEdgeList::kLeft);
  // A capacity of 2 is the least that leaves one icon to a line, so the three icons stand side by
  // side at 0, 32 and 64.
  EXPECT_EQ(list->GetCapacity(), 2);
  for (int i = 0; i < 3; ++i) list->AddObject(Unit(), 0, float(i));
  list->Layout();
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(list->GetEntry(i).button->rect.left, 32 * i);
    EXPECT_EQ(list->GetEntry(i).button->rect.top, 0);
  }
}

TEST_F(EdgeLists, BarsShowOnlyWhatTheUnitHasAndIconsFadeWithDistance) {
  GuiEdgeList* list = List(GuiEdgeList::kBottom);
  struct Case {
    int health, healthMax, ap, apMax, energy, energyMax;
    float distance;
    // Health, action points and energy as a share of their maximum. A maximum of 0 gives -1, no
    // bar, whereas 0 of 4 gives 0.0, a bar that is there but empty.
    float bars[3];
    uint32_t alpha;
  };
  // The range is 1000 squared.
  const Case cases[] = {
      {50, 100, 3, 4, 10, 40, 0.0f, {0.5f, 0.75f, 0.25f}, 0xFF000000u},
      {50, 0, 3, 0, 0, 40, 500000.0f, {-1.0f, -1.0f, -1.0f}, 150u << 24},  // 255 - 105
      {100, 100, 0, 4, 40, 40, 1000000.0f, {1.0f, 0.0f, 1.0f}, 44u << 24},
      {1, 1, 0, 0, 0, 0, 1300000.0f, {1.0f, -1.0f, -1.0f}, 0xFF000000u},  // past the range: opaque
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.distance);
    // Emptied for each case, so that entry 0 is the unit just added.
    list->Clear();
    Entity* e = Unit();
    EntityProps& p = e->props;
    p.health = c.health, p.health_max = c.healthMax, p.ap = c.ap, p.ap_per_turn = c.apMax;
    p.energy = c.energy, p.energy_max = c.energyMax;
    list->AddObject(e, 7, c.distance);
    const GuiHudButton* b = list->GetEntry(0).button;
    for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(b->bars[k], c.bars[k]) << k;
    EXPECT_EQ(b->alphaOverride, c.alpha);
    EXPECT_EQ(b->GetId(), 0x4000016);
    EXPECT_EQ(list->GetEntry(0).value, 7);
  }
}

TEST_F(EdgeLists, AClickSelectsTheUnitWhileItExists) {
  GuiEdgeList* list = List(GuiEdgeList::kTop);
  Entity* a = Unit();
  Entity* b = Unit();
  list->AddObject(a, 0, 10.0f);
  list->AddObject(b, 0, 20.0f);
  list->Layout();
  GuiHudButton* second = list->GetEntry(1).button;
  // Called directly with the button's own data, so the test needs no mouse position over the icon.
  second->clickCallback(second, second->clickData);
  EXPECT_EQ(theViewInput().SelectedEntity, b);
  // Gone meanwhile: nothing happens.
  theGameServer().UnregisterEntityId(a->props.id);
  GuiHudButton* first = list->GetEntry(0).button;
  // The Entity object still exists in the fixture and just its id is gone, so the unchanged
  // selection shows that the click looks the unit up by id.
  first->clickCallback(first, first->clickData);
  EXPECT_EQ(theViewInput().SelectedEntity, b);
}

}  // namespace
