// The frame's screen-edge lists: which own units are offered, to which edge and with which value,
// a full list keeping the nearest, and the windows that end up behind and in front of the lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "GuiTestFixture.h"
#include "core/PlayerTable.h"
#include "editor/MapEditor.h"
#include "gui/GuiEdgeList.h"
#include "gui/GuiServices.h"
#include "gui/GuiTextPopup.h"
#include "gui/MissionHud.h"
#include "objects/Entity.h"
#include "objects/EntityFlags.h"
#include "render/CrTransform.h"
#include "scenario/UnitTemplate.h"
#include "screens/ScreenServices.h"
#include "screens/SmallRoutines.h"
#include "screens/ViewInput.h"
#include "units/UnitProjection.h"

namespace {

// The camera at height 50 over the origin looking along +z, a 90-degree square view with the near
// plane at 1: right is +x, the side value s is -dx, the depth t is dz, and the view reference
// point is (0, 1). The top and bottom planes rise and fall at 45 degrees from the eye.
void LevelCamera() {
  crMatrixMode(CR_MATRIX_PROJECTION);
  crLoadIdentity();
  crPerspective(3.14159265f / 2.0f, 1.0f, 1.0f, 5000.0f);
  crMatrixMode(CR_MATRIX_VIEW);
  crLoadIdentity();
  const Vec3 eye{0.0f, 50.0f, 0.0f}, target{0.0f, 50.0f, 100.0f}, up{0.0f, 1.0f, 0.0f};
  crLookAt(&eye, &target, &up);
  crUpdateCamera();
  crBuildFrustum(Frustum);
}

struct ScreenEdgeLists : guitest::GuiFixture {
  void SetUp() override {
    GuiFixture::SetUp();
    std::copy(std::begin(Frustum), std::end(Frustum), savedFrustum);
    PlayerTable& players = thePlayerTable();
    players.local_player = 0;
    CreateEdgeLists();
    SetUnitIconDistance(4000.0f);
    LevelCamera();
    tmpl.kind = TEMPLATE_UNIT;
    tmpl.item_id = 0x4000016;
    tmpl.type_id = 5;
    tmpl.projection = std::make_unique<UnitProjection>();
    tmpl.projection->extent = 1;
  }
  void TearDown() override {
    thePlayerTable().records[0].first_entity = nullptr;
    theViewInput().helpTipEntity = nullptr;
    theMapEditorActive = false;
    GuiFixture::TearDown();
    theHud().ForgetAll();
    std::copy(std::begin(savedFrustum), std::end(savedFrustum), Frustum);
  }
  // An own unit at world (x, height, z), appended to the local player's list.
  Entity* Unit(int x, int z, int height = 50, const UnitTemplate* t = nullptr) {
    units.push_back(std::make_unique<Entity>());
    Entity* e = units.back().get();
    e->tmpl = t ? t : &tmpl;
    e->props.id = 0x100 + static_cast<uint32_t>(units.size());
    e->props.x = x;
    e->props.y = z;
    e->props.height = height;
    e->props.health = e->props.health_max = 100;
    Entity** link = &thePlayerTable().records[0].first_entity;
    while (*link) link = &(*link)->next;
    *link = e;
    return e;
  }
  static GuiEdgeList* List(int edge) { return theHud().edgeLists[edge]; }
  // "edge:value" of the one entry that holds the entity, or "none".
  static std::string Where(const Entity* e) {
    std::string found = "none";
    for (int edge = 0; edge < 4; ++edge)
      for (int i = 0; i < List(edge)->GetCount(); ++i)
        if (List(edge)->GetEntry(i).id == static_cast<int32_t>(e->props.id)) {
          if (found != "none") return "twice";
          found = std::to_string(edge) + ":" + std::to_string(List(edge)->GetEntry(i).value);
        }
    return found;
  }
  UnitTemplate tmpl;
  std::vector<std::unique_ptr<Entity>> units;
  Plane savedFrustum[6];
};

constexpr int R = GuiEdgeList::kRight, L = GuiEdgeList::kLeft, B = GuiEdgeList::kBottom, T = GuiEdgeList::kTop;

TEST_F(ScreenEdgeLists, EachUnitGoesToTheListOfTheEdgeItLiesBeyond) {
  struct Case {
    const char* what;
    int x, z, height, extent;
    std::string where;  // edge:value
  } cases[] = {
      {"on the view axis, outside neither plane", 0, 200, 50, 1, std::to_string(R) + ":199"},
      {"to the left: the depth", -100, 200, 50, 1, std::to_string(L) + ":199"},
      {"to the right: the depth", 100, 200, 50, 1, std::to_string(R) + ":199"},
      {"behind, on the axis: bottom, 444 - s", 0, -100, 50, 1, std::to_string(B) + ":444"},
      {"behind, far left: clamped to 0", -1000, -100, 50, 1, std::to_string(B) + ":0"},
      {"behind, far right: clamped to 888", 1000, -100, 50, 1, std::to_string(B) + ":888"},
      {"high above: top, 444 - s", 50, 100, 500, 1, std::to_string(T) + ":494"},
      {"low below: bottom", -30, 100, -500, 1, std::to_string(B) + ":414"},
      // 3.5 units below the bottom plane: beyond a margin of 1, within one of 10.
      {"just below, small", 0, -5, 50, 1, std::to_string(B) + ":444"},
      {"just below, larger than the gap", 0, -5, 50, 10, std::to_string(R) + ":-6"},
      {"just inside the icon distance", 0, 4000, 50, 1, std::to_string(R) + ":3999"},
      {"at the icon distance", 0, 4001, 50, 1, "none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UnitTemplate t;
    t.kind = TEMPLATE_UNIT;
    t.item_id = tmpl.item_id;
    t.type_id = 5;
    t.projection = std::make_unique<UnitProjection>();
    t.projection->extent = static_cast<uint32_t>(c.extent);
    thePlayerTable().records[0].first_entity = nullptr;
    Entity* e = Unit(c.x, c.z, c.height, &t);
    UpdateScreenEdgeLists();
    EXPECT_EQ(Where(e), c.where);
    thePlayerTable().records[0].first_entity = nullptr;
    units.clear();
  }
}

TEST_F(ScreenEdgeLists, OnlyOwnUncarriedUnitsOffTheScreenAreListed) {
  UnitTemplate building;
  building.kind = TEMPLATE_BUILDING;
  building.item_id = tmpl.item_id;
  std::vector<UnitTemplate> skippedTypes(3);
  const int types[] = {10, 45, 46};  // creator, rocket, scrap
  for (size_t i = 0; i < skippedTypes.size(); ++i) {
    skippedTypes[i].kind = TEMPLATE_UNIT;
    skippedTypes[i].item_id = tmpl.item_id;
    skippedTypes[i].type_id = types[i];
  }
  Entity* listed = Unit(-100, 200);
  Entity* onScreen = Unit(-100, 210);
  onScreen->props.flags |= kEntityFlagHighlight;
  Entity* carried = Unit(-100, 220);
  carried->props.transp_id = 0x123;
  Entity* notAUnit = Unit(-100, 230, 50, &building);
  std::vector<Entity*> skipped = {onScreen, carried, notAUnit};
  for (const UnitTemplate& t : skippedTypes) skipped.push_back(Unit(-100, 240, 50, &t));
  // Another player's unit is not in the local list at all.
  UpdateScreenEdgeLists();
  EXPECT_EQ(Where(listed), std::to_string(L) + ":199");
  for (Entity* e : skipped) EXPECT_EQ(Where(e), "none") << e->props.id;
  EXPECT_EQ(List(L)->GetCount(), 1);

  // The editor has no edge lists: the last frame's stay as they were.
  theMapEditorActive = true;
  listed->props.x = 100;
  UpdateScreenEdgeLists();
  EXPECT_EQ(Where(listed), std::to_string(L) + ":199");
}

TEST_F(ScreenEdgeLists, TwentyFiveUnitsBeyondTheLeftEdgeLeaveTheTwentyNearest) {
  // Offered in an order that is neither nearest nor farthest first.
  const int order[25] = {13, 2, 24, 7, 19, 0, 11, 22, 5, 16, 9, 1, 20, 14, 3, 23, 8, 18, 6, 12, 21, 4, 17, 10, 15};
  std::vector<Entity*> byRank(25);
  for (int rank : order) byRank[static_cast<size_t>(rank)] = Unit(-100 - 10 * rank, 300);
  UpdateScreenEdgeLists();
  ASSERT_EQ(List(L)->GetCount(), GuiEdgeList::kMaxEntries);
  for (int rank = 0; rank < 25; ++rank)
    EXPECT_EQ(Where(byRank[static_cast<size_t>(rank)]) != "none", rank < 20) << rank;
  // Laid out nearest first.
  for (int i = 1; i < List(L)->GetCount(); ++i)
    EXPECT_LE(List(L)->GetEntry(i - 1).distance, List(L)->GetEntry(i).distance);
  // The next frame starts from empty lists.
  thePlayerTable().records[0].first_entity = nullptr;
  UpdateScreenEdgeLists();
  EXPECT_EQ(List(L)->GetCount(), 0);
}

TEST_F(ScreenEdgeLists, TheListsGoBehindAndTheHelpWindowsComeToTheFront) {
  GuiManager& gui = theGuiManager();
  Unit(-100, 200);
  ShowKeyHelp();
  GuiTextPopup* keyHelp = KeyHelpPopup();
  ASSERT_NE(keyHelp, nullptr);
  Entity* tipped = units.back().get();
  guitest::Probe* tip = Make("tip", GuiRect{10, 10, 60, 30});
  tipped->help_tip = tip;
  theViewInput().helpTipEntity = tipped;
  gui.BringToFront(Make("other", GuiRect{0, 0, 20, 20}));  // at the front until the step
  UpdateScreenEdgeLists();
  const int n = gui.WindowCount();
  ASSERT_GE(n, 7);
  EXPECT_EQ(gui.GetWindow(0), tip);
  EXPECT_EQ(gui.GetWindow(1), keyHelp);
  const GuiWidget* back[4] = {List(R), List(L), List(B), List(T)};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(gui.GetWindow(n - 4 + i), back[i]) << i;
  tipped->help_tip = nullptr;
}

}  // namespace
