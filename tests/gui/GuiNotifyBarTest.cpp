// The notification bar: ten entries with the oldest dropped, the damage dedupe, expiry by kind
// with the column closing up, clicks on the icons, the camera jump with its markers and beam, and
// the Escape step that drops the oldest entry.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <string>
#include <vector>

#include "core/RunFrame.h"
#include "gui/GuiHudButton.h"
#include "gui/GuiNotifyBar.h"
#include "gui/MessageLines.h"
#include "objects/EntityWorldFixture.h"
#include "objects/ObjectClasses.h"
#include "support/EntityLists.h"
#include "support/TemplateFixture.h"
#include "terrain/GridRay.h"

namespace {

class NotifyBar : public EntityWorld {
 protected:
  void SetUp() override {
    EntityWorld::SetUp();
    theGuiManager().RemoveAllWindows();
    theStatusMessageLines().Clear();
    theFrameClock().gameTime = 0.0f;
    bar = new GuiNotifyBar;
    theGuiManager().AddWindow(bar);
    theHud().notifyBar = bar;
  }
  void TearDown() override {
    theGuiManager().RemoveAllWindows();
    theStatusMessageLines().Clear();
    testsupport::DeleteAllEntities();
    theTemplateLists().Clear();
    theFrameClock().gameTime = 0.0f;
    EntityWorld::TearDown();
  }
  std::vector<uint32_t> Kinds() const {
    std::vector<uint32_t> out;
    for (int i = 0; i < bar->GetCount(); ++i) out.push_back(bar->GetEntry(i).kind);
    return out;
  }
  std::vector<std::string> Texts() const {
    std::vector<std::string> out;
    for (int i = 0; i < bar->GetCount(); ++i) out.push_back(bar->GetEntry(i).text);
    return out;
  }
  // The buttons in use show their entry's text and kind; the others are hidden.
  void ExpectButtonsFollowEntries() const {
    for (int i = 0; i < GuiNotifyBar::kEntries; ++i) {
      SCOPED_TRACE(i);
      const GuiHudButton* b = bar->GetButton(i);
      if (i >= bar->GetCount()) {
        EXPECT_FALSE(b->IsShown());
        continue;
      }
      ASSERT_TRUE(b->IsShown());
      ASSERT_NE(b->GetTooltip(), nullptr);
      EXPECT_EQ(b->GetTooltip(), bar->GetEntry(i).text);
      EXPECT_EQ(b->GetId(), GuiNotifyBar::KindId(bar->GetEntry(i).kind));
    }
  }

  // The "Cursor" markers of the neutral player.
  static std::vector<Entity*> Markers() {
    std::vector<Entity*> out;
    for (Entity* e = thePlayerTable().records[kNeutralPlayer].first_entity; e; e = e->next)
      if (e->tmpl && e->tmpl->name == "Cursor") out.push_back(e);
    return out;
  }

  GuiNotifyBar* bar = nullptr;
};

TEST_F(NotifyBar, AnEleventhEventDropsTheOldestEvenWhenItNeverExpires) {
  bar->AddNotification("hq in danger", 1, nullptr, nullptr);
  for (int i = 1; i < 10; ++i) bar->AddNotification(("event " + std::to_string(i)).c_str(), i % 2 ? 5 : 0, nullptr, nullptr);
  ASSERT_EQ(bar->GetCount(), 10);
  EXPECT_EQ(bar->GetEntry(0).kind, 1u);
  bar->AddNotification("event 10", 3, nullptr, nullptr);
  ASSERT_EQ(bar->GetCount(), 10);
  EXPECT_EQ(bar->GetEntry(0).text, "event 1");
  EXPECT_EQ(bar->GetEntry(9).text, "event 10");
  EXPECT_EQ(bar->GetEntry(9).kind, 3u);
  ExpectButtonsFollowEntries();
  // Every event also reached the status lines at once.
  const std::vector<std::string> lines = theStatusMessageLines().Lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "event 10");
  // Null text is no event.
  bar->AddNotification(nullptr, 0, nullptr, nullptr);
  EXPECT_EQ(bar->GetEntry(9).text, "event 10");
}

TEST_F(NotifyBar, OnlyARepeatedDamageEventIsDroppedAndOnlyRightAfterItself) {
  const struct {
    int firstKind, secondKind;
    const char* second;
    int count;
  } cases[] = {
      {5, 5, "hit", 1},        // the same damage again
      {0, 0, "hit", 2},        // a report twice
      {3, 3, "hit", 2},        // a loss twice
      {0, 5, "hit", 1},        // damage with the text of the newest entry, whatever its kind
      {5, 5, "other hit", 2},  // other text
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.firstKind << " then " << c.secondKind << " " << c.second);
    while (bar->RemoveOldest()) {
    }
    bar->AddNotification("hit", c.firstKind, nullptr, nullptr);
    bar->AddNotification(c.second, c.secondKind, nullptr, nullptr);
    EXPECT_EQ(bar->GetCount(), c.count);
  }
  // Not the newest: the damage is posted again.
  while (bar->RemoveOldest()) {
  }
  for (const char* text : {"hit", "other", "hit"}) bar->AddNotification(text, 5, nullptr, nullptr);
  EXPECT_EQ(Texts(), (std::vector<std::string>{"hit", "other", "hit"}));
}

TEST_F(NotifyBar, ExpiryByKindClosesTheGap) {
  for (uint32_t kind : {0u, 5u, 1u, 3u, 4u, 7u}) bar->AddNotification(("k" + std::to_string(kind)).c_str(), int(kind), nullptr, nullptr);
  theFrameClock().gameTime = 10.0f;
  bar->AddNotification("late report", 0, nullptr, nullptr);
  ASSERT_EQ(bar->GetCount(), 7);
  ExpectButtonsFollowEntries();
  EXPECT_EQ(bar->GetButton(1)->iconTexture, bar->GetButton(4)->iconTexture);  // kinds 5 and 4: "icons1"

  bar->Expire(30.0f);  // only strictly past the lifetime
  EXPECT_EQ(bar->GetCount(), 7);
  bar->Expire(30.5f);  // kinds 0, 4 and any other after 30 s; the later report stays
  EXPECT_EQ(Kinds(), (std::vector<uint32_t>{5, 1, 3, 0}));
  EXPECT_EQ(bar->GetEntry(3).text, "late report");
  ExpectButtonsFollowEntries();
  bar->Expire(60.5f);
  EXPECT_EQ(Kinds(), (std::vector<uint32_t>{1, 3}));
  bar->Expire(1.0e6f);
  EXPECT_EQ(Kinds(), (std::vector<uint32_t>{1, 3}));
  ExpectButtonsFollowEntries();
}

TEST_F(NotifyBar, RemoveOldestReportsWhetherThereWasOne) {
  EXPECT_FALSE(bar->RemoveOldest());
  bar->AddNotification("first", 1, nullptr, nullptr);
  bar->AddNotification("second", 3, nullptr, nullptr);
  EXPECT_TRUE(bar->RemoveOldest());
  EXPECT_EQ(Texts(), std::vector<std::string>{"second"});
  EXPECT_TRUE(bar->RemoveOldest());
  EXPECT_FALSE(bar->RemoveOldest());
  EXPECT_EQ(bar->GetCount(), 0);
  // Nothing linked: the Escape handling goes on; Remove past the end is ignored.
  EXPECT_FALSE(bar->CloseFrontWindow());
  bar->Remove(0);
  EXPECT_FALSE(bar->TakesEnter());
}

TEST_F(NotifyBar, ALeftClickWithoutAPlaceDoesNothingARightClickRemoves) {
  bar->AddNotification("low iron", 0, nullptr, nullptr);
  bar->AddNotification("tank lost", 3, nullptr, nullptr);
  GameView& view = theGameView();
  const Vec3 camera = view.CameraPoint();
  NotifyReturnCamera = CameraSlot();
  // Entry 0 sits lowest in the column.
  GuiManager& gui = theGuiManager();
  const GuiRect b0 = bar->GetButton(0)->ScreenRect();
  const GuiRect b1 = bar->GetButton(1)->ScreenRect();
  EXPECT_EQ(b0.top - b1.top, 24);
  gui.SetMousePos((b0.left + b0.right) / 2, (b0.top + b0.bottom) / 2);
  ASSERT_EQ(gui.GetHovered(), bar->GetButton(0));
  EXPECT_TRUE(gui.OnMouseButton(0, 1));
  EXPECT_TRUE(gui.OnMouseButton(0, 0));
  EXPECT_EQ(bar->GetCount(), 2);
  EXPECT_EQ(NotifyReturnCamera.used, 0);
  EXPECT_EQ(view.cameraX, camera.x);
  EXPECT_EQ(view.cameraZ, camera.z);
  EXPECT_TRUE(gui.OnMouseButton(1, 1));
  EXPECT_TRUE(gui.OnMouseButton(1, 0));
  EXPECT_EQ(Texts(), std::vector<std::string>{"tank lost"});
  ExpectButtonsFollowEntries();
}

TEST_F(NotifyBar, AJumpMarksTheSurfaceOnLandAndWaterAndJoinsTwoPlaces) {
  RegisterObjectClasses();
  std::deque<UnitTemplate> templates;
  testsupport::AddListedTemplate(templates, "Cursor", TEMPLATE_OBJECT, 73, 0);
  auto grid = LandGrid();
  const struct {
    const char* what;
    float x, z;
  } places[] = {{"land", 40.0f, 40.0f}, {"water", 104.0f, 104.0f}};
  // A lake over the cell of the second place; the land stands above its water level.
  int gx = 0, gy = 0;
  grid->world_to_grid_round(places[1].x, places[1].z, &gx, &gy);
  GridCell* lake = grid->get_cell(static_cast<unsigned>(gx), static_cast<unsigned>(gy));
  ASSERT_NE(lake, nullptr);
  lake->water_level = 30;
  grid->world_to_grid_round(places[0].x, places[0].z, &gx, &gy);
  ASSERT_NE(grid->get_cell(static_cast<unsigned>(gx), static_cast<unsigned>(gy)), lake);
  GameView& view = theGameView();
  for (const auto& p : places) {
    SCOPED_TRACE(p.what);
    const float surface = grid->height_at(p.x, p.z);
    if (std::string(p.what) == "water") {
      EXPECT_EQ(surface, 30.0f);
    }
    while (bar->RemoveOldest()) {
    }
    view = GameView();
    view.yaw = 0.5f;
    CameraState before;
    view.SaveCameraState(&before);
    const Vec3 at{p.x, GuiNotifyBar::kSurfaceHeight, p.z};
    bar->AddNotification("enemy spotted", 0, &at, nullptr);
    testsupport::DeleteAllEntities();
    bar->JumpTo(0);
    ASSERT_EQ(Markers().size(), 1u);
    const Entity* marker = Markers().front();
    EXPECT_EQ(marker->props.x, static_cast<int>(p.x));
    EXPECT_EQ(marker->props.y, static_cast<int>(p.z));
    EXPECT_EQ(marker->props.height, static_cast<int>(surface + 2.0f));
    EXPECT_EQ(NotifyReturnCamera.used, 1);
    EXPECT_EQ(NotifyReturnCamera.x, before.x);
    EXPECT_EQ(NotifyReturnCamera.z, before.z);
    EXPECT_EQ(NotifyReturnCamera.angles[0], before.yaw);
    // 60 units back along the heading, 80 above the ground.
    EXPECT_NEAR(view.cameraX, p.x - 60.0f * std::sin(0.5f), 0.01f);
    EXPECT_NEAR(view.cameraZ, p.z - 60.0f * std::cos(0.5f), 0.01f);
    EXPECT_NEAR(view.GetCameraHeight(), 80.0f, 0.01f);
  }

  // A place and an object: two markers and a beam from the second to the first.
  while (bar->RemoveOldest()) {
  }
  const Vec3 place{40.0f, 12.0f, 40.0f}, object{104.0f, GuiNotifyBar::kSurfaceHeight, 104.0f};
  bar->AddNotification("tank hit", 5, &place, &object);
  bar->JumpTo(0);
  const GridRay* ray = grid->active_rays();
  ASSERT_NE(ray, nullptr);
  EXPECT_EQ(ray->type, 13);
  EXPECT_EQ(ray->colour, 64u);
  EXPECT_EQ(ray->a.kind, 1);
  EXPECT_FLOAT_EQ(ray->a.point.x, 104.0f);
  EXPECT_FLOAT_EQ(ray->a.point.y, 32.0f);
  EXPECT_FLOAT_EQ(ray->b.point.x, 40.0f);
  EXPECT_FLOAT_EQ(ray->b.point.y, 12.0f);
  testsupport::DeleteAllEntities();
  theTemplateLists().Clear();
}

}  // namespace
