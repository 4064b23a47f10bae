// The mouse in the program, in-process on m1: a click selects an own tank (with its move range), a
// click in its range moves it, a box around three units selects them and a ground click then
// queues one group order, a click on the enemy orders the attack; a right drag pans the camera and
// puts the mouse back, the wheel zooms. Pictures go to build/test-output/screens.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/GameState.h"
#include "core/PlayerTable.h"
#include "core/RunFrame.h"
#include "gui/GuiManager.h"
#include "gui/GuiServices.h"
#include "objects/Entity.h"
#include "objects/SightManager.h"
#include "platform/app/App.h"
#include "scenario/BriefingPlayer.h"
#include "scenario/GameOptions.h"
#include "scenario/MissionLoader.h"
#include "scenario/MissionServices.h"
#include "scenario/ObjectLoader.h"
#include "scenario/UnitTemplate.h"
#include "screens/GameView.h"
#include "screens/ScreenServices.h"
#include "support/GameHarness.h"
#include "terrain/Grid.h"
#include "units/GroupOrder.h"
#include "units/GroupOrderQueue.h"

namespace {

using testsupport::GameHarness;

uint32_t PixelAt(const std::vector<uint32_t>& px, int w, int x, int y) { return px[size_t(y) * size_t(w) + size_t(x)]; }

template <class F>
bool ClickTextUntil(GameHarness& game, const char* text, F done) {
  int x = 0, y = 0;
  for (int i = 0; i < 3; ++i) {
    if (!game.PassesUntil(100, [&] { return game.FindText(text, &x, &y); })) return false;
    game.Click(x, y);
    if (game.PassesUntil(100, done)) return true;
  }
  return false;
}

bool StartM1(GameHarness& game) {
  int x = 0, y = 0;
  if (!game.PassesUntil(100, [&] { return game.FindWidget("Single player") != nullptr; })) return false;
  game.Passes(3);
  if (!ClickTextUntil(game, "Single player", [&] { return game.FindText("demo", &x, &y); }) ||
      !ClickTextUntil(game, "demo", [] { return theGameState != GS_MainMenu; }))
    return false;
  game.stepMs = 250;
  const bool in = game.PassesUntil(400, [] {
    return theGameState == GS_InGame && theMissionLoader().currentMission == "m1" && !BriefingPlayer::IsActive() &&
           theFrameDriver().firstFrameDone;
  });
  game.stepMs = 40;
  return in;
}

// A scout buggy of the computer player beside the tanks on the sand, where the start camera shows
// it. m1's own units of the computer stand out of reach of the base, so the test brings this one.
Entity* PlaceScoutBuggy() {
  const std::string text = "object \"buggy\" {\n\tposition 606 60 270;\n\tdirection 5;\n}\n";
  LoadObjectsFromText(text.data(), text.size(), 1);
  SightManager::RecomputeAll();
  for (Entity* e = thePlayerTable().records[1].first_entity; e; e = e->next)
    if (e->tmpl && e->tmpl->name == "buggy" && e->props.x < 700) return e;
  return nullptr;
}

// The local player's (or another player's) units drawn last frame, with their boxes' middles.
struct Drawn {
  Entity* e;
  int x, y;
};
std::vector<Drawn> DrawnUnits(bool own, const char* namePart) {
  std::vector<Drawn> out;
  PlayerTable& players = thePlayerTable();
  for (int p = 0; p < players.count; ++p) {
    if ((p == players.local_player) != own || p == kNeutralPlayer) continue;
    for (Entity* e = players.records[p].first_entity; e; e = e->next) {
      int x, y;
      if (e->IsUnit() && e->tmpl && e->tmpl->kind == TEMPLATE_UNIT && e->props.transp_id == -1 &&
          (!namePart || e->tmpl->name.find(namePart) != std::string::npos) && GameHarness::EntityBox(e, &x, &y))
        out.push_back({e, x, y});
    }
  }
  return out;
}

// The markers of where units were sent (they remove themselves after a while).
int MoveMarkers() {
  int n = 0;
  for (Entity* e = thePlayerTable().records[kNeutralPlayer].first_entity; e; e = e->next)
    n += e->tmpl && e->tmpl->name == "move_target";
  return n;
}

std::vector<Entity*> Chain() {
  std::vector<Entity*> out;
  for (Entity* e = theViewInput().SelectedEntity; e; e = e->next_selected) out.push_back(e);
  return out;
}

void Post(papp::MsgType type, int x, int y, int button = 0) {
  papp::Message m;
  m.type = type;
  m.x = x;
  m.y = y;
  m.button = button;
  papp::PostMessage(m);
}

// A press, moves in steps to the end point over some frames, and the release.
void Drag(GameHarness& game, int button, int x0, int y0, int x1, int y1, int holdPasses) {
  game.MouseTo(x0, y0);
  Post(papp::MsgType::ButtonDown, x0, y0, button);
  game.Passes(1);
  for (int i = 1; i <= 6; ++i) {
    Post(papp::MsgType::MouseMove, x0 + (x1 - x0) * i / 6, y0 + (y1 - y0) * i / 6);
    game.Passes(1);
  }
  game.Passes(holdPasses);
  Post(papp::MsgType::ButtonUp, x1, y1, button);
  game.Passes(2);
}

// An empty ground point of the screen near (x, y): no entity, no window, the ground hit; when
// inRange, also inside the selection's shown move range.
bool FindGround(GameHarness& game, int x, int y, bool inRange, int* gx, int* gy) {
  const int W = game.width(), H = game.height();
  // In range the reachable cells may lie close around the unit: finer steps there.
  const int step = inRange ? 10 : 30, last = inRange ? 140 : 240, turns = inRange ? 16 : 12;
  for (int r = step; r <= last; r += step)
    for (int a = 0; a < turns; ++a) {
      const float angle = 6.2831853f * float(a) / float(turns);
      const int px = x + int(float(r) * std::cos(angle));
      const int py = y + int(float(r) * std::sin(angle));
      if (px < 8 || py < 8 || px >= W - 8 || py >= H - 48) continue;
      // MouseTo ran a frame after the move: the pick and the move preview are of this point.
      game.MouseTo(px, py);
      const PickResults& pick = thePickResults();
      if (!pick.CursorGroundValid || pick.HoverEntity || theGuiManager().IsMouseOverWindow()) continue;
      if (inRange && (!theGrid || (theGrid->marker_flags & kGridMarkerShown) != kGridMarkerShown)) continue;
      *gx = px;
      *gy = py;
      return true;
    }
  return false;
}

// A click on the ground point sends the selected unit: a marker is left there and the unit moves.
void ClickAndWatchTheMove(GameHarness& game, const Entity* unit, int gx, int gy) {
  const int startX = unit->props.x, startY = unit->props.y;
  const int markers = MoveMarkers();
  game.Click(gx, gy);
  EXPECT_EQ(MoveMarkers(), markers + 1) << "no move marker where the unit was sent";
  EXPECT_TRUE(game.PassesUntil(300, [&] { return unit->props.x != startX || unit->props.y != startY; }))
      << "the unit did not move";
}

TEST(MouseProgram, SelectMoveBoxAttackDragAndZoomInM1) {
  GameHarness game;
  START_GAME_OR_SKIP(game, 800, 600);
  const int W = game.width();
  ASSERT_TRUE(StartM1(game)) << "state " << int(theGameState) << "\n" << game.Log();
  ASSERT_NE(PlaceScoutBuggy(), nullptr);
  // The camera stays where the player leaves it: no unit camera on selecting.
  theGameOptions().stratcam = 0;
  game.MouseTo(W / 2, 300);
  game.Passes(5);

  // A click on an own tank selects it (the camera glides to centre it) and shows its move range.
  std::vector<Drawn> tanks = DrawnUnits(true, "tank");
  ASSERT_GE(tanks.size(), 3u) << "m1 shows fewer than three own tanks";
  Drawn tank{nullptr, 0, 0};
  for (const Drawn& t : tanks) {
    DeselectEntity();  // a click with a selection would be an order
    game.Click(t.x, t.y);
    game.Passes(3);
    if (theViewInput().SelectedEntity == t.e && theGrid && theGrid->range_overlay_on()) {
      tank = t;
      break;
    }
  }
  ASSERT_NE(tank.e, nullptr) << "no tank of m1 was selected by a click on it";
  EXPECT_EQ(Chain(), std::vector<Entity*>{tank.e});
  game.Passes(40);  // the glide
  EXPECT_FALSE(theCameraGlide().on);
  ASSERT_TRUE(GameHarness::EntityBox(tank.e, &tank.x, &tank.y));
  // The same view without and with the selection: its bars, ring and range are drawn.
  game.MouseTo(tank.x + 1, tank.y);
  DeselectEntity();
  game.Passes(2);
  const std::vector<uint32_t> before = game.Picture("unselected_bars.png");
  SelectEntity(false, tank.e);
  game.Passes(2);
  const std::vector<uint32_t> selected = game.Picture("selected_bars.png");
  int changed = 0;
  for (int y = std::max(tank.y - 60, 0); y < std::min(tank.y + 60, 540); y += 4)
    for (int x = std::max(tank.x - 80, 0); x < std::min(tank.x + 80, W); x += 4)
      changed += (PixelAt(before, W, x, y) & 0xffffff) != (PixelAt(selected, W, x, y) & 0xffffff);
  EXPECT_GT(changed, 20) << "nothing new is drawn around the selected tank";

  // A click on the ground inside its range moves it there (the first own unit with open ground
  // around it).
  int gx = 0, gy = 0;
  bool found = false;
  for (const Drawn& t : DrawnUnits(true, nullptr)) {
    SelectEntity(false, t.e);
    game.Passes(2);
    if (theViewInput().SelectedEntity != t.e || !theGrid->range_overlay_on()) continue;
    tank = t;
    if ((found = FindGround(game, t.x, t.y, true, &gx, &gy))) break;
  }
  ASSERT_TRUE(found) << "no ground in an own unit's range on the screen";
  ClickAndWatchTheMove(game, tank.e, gx, gy);
  game.Passes(60);

  // A right click on empty ground drops the selection.
  ASSERT_TRUE(FindGround(game, W / 2, 300, false, &gx, &gy));
  game.Click(gx, gy, 1);
  game.Passes(2);
  EXPECT_EQ(theViewInput().SelectedEntity, nullptr);

  // A box around three units near each other selects them (held 0.6 s before the release).
  tanks = DrawnUnits(true, nullptr);
  ASSERT_GE(tanks.size(), 3u);
  std::vector<Drawn> group;
  for (const Drawn& a : tanks) {
    std::vector<Drawn> near;
    for (const Drawn& b : tanks)
      if (std::abs(a.x - b.x) < 110 && std::abs(a.y - b.y) < 90) near.push_back(b);
    if (near.size() >= 3) {
      group = near;
      break;
    }
  }
  ASSERT_GE(group.size(), 3u) << "no three own units stand together on the screen";
  int left = W, top = 600, right = 0, bottom = 0;
  for (const Drawn& d : group) {
    left = std::min(left, d.x), right = std::max(right, d.x);
    top = std::min(top, d.y), bottom = std::max(bottom, d.y);
  }
  Drag(game, 0, left - 20, top - 20, right + 20, bottom + 20, 15);
  game.Passes(2);
  const std::vector<Entity*> chain = Chain();
  for (const Drawn& d : group)
    EXPECT_NE(std::find(chain.begin(), chain.end(), d.e), chain.end()) << d.e->tmpl->name << " not in the box's selection";
  // Others may stand inside the box too, but none away from it (a unit's ground point and its
  // drawn middle lie a few pixels apart).
  for (const Entity* e : chain) {
    int ex = 0, ey = 0;
    ASSERT_TRUE(GameHarness::EntityBox(e, &ex, &ey)) << e->tmpl->name << " is selected but not drawn";
    EXPECT_TRUE(ex >= left - 40 && ex <= right + 40 && ey >= top - 40 && ey <= bottom + 40)
        << e->tmpl->name << " at " << ex << ", " << ey << " is selected from outside the box";
  }
  game.Picture("box_selected.png");

  // A ground click with the three selected queues one group order (a point they cannot reach
  // queues none: the next one is tried).
  const int orders = theAutoMoveOrders().GetCount();
  bool queued = false;
  const int cx = (left + right) / 2, cy = (top + bottom) / 2;
  for (int r = 60; r <= 240 && !queued; r += 60)
    for (int a = 0; a < 8 && !queued; ++a) {
      const int px = cx + int(float(r) * std::cos(0.785f * float(a))), py = cy + int(float(r) * std::sin(0.785f * float(a)));
      if (px < 8 || py < 8 || px >= W - 8 || py >= 552) continue;
      game.MouseTo(px, py);  // a frame at the point: its pick
      if (!thePickResults().CursorGroundValid || thePickResults().HoverEntity || theGuiManager().IsMouseOverWindow())
        continue;
      game.Click(px, py);
      queued = theAutoMoveOrders().GetCount() > orders;
    }
  ASSERT_TRUE(queued) << "no ground click queued a group order";
  EXPECT_EQ(theAutoMoveOrders().GetCount(), orders + 1);
  EXPECT_TRUE(theFrameRequests().autoMove);
  game.Passes(5);

  // A click on the enemy with the units selected orders the attack.
  std::vector<Drawn> enemies = DrawnUnits(false, nullptr);
  ASSERT_FALSE(enemies.empty()) << "no enemy unit on the screen";
  if (theHud().objectPanel) theHud().objectPanel->Show(false);
  game.MouseTo(enemies[0].x, enemies[0].y);
  game.Passes(2);
  ASSERT_FALSE(theGuiManager().IsMouseOverWindow());
  // The queued order is the group's attack on that enemy, not just any group order.
  const Entity* enemy = enemies[0].e;
  auto attackQueued = [&] {
    for (int i = 0; i < theAutoMoveOrders().GetCount(); ++i)
      if (const GroupOrder* o = theAutoMoveOrders().GetAt(uint16_t(i));
          o && o->type == GROUP_ORDER_ATTACK && uint32_t(o->target_id) == enemy->props.id)
        return true;
    return false;
  };
  ASSERT_FALSE(attackQueued());
  game.Click(enemies[0].x, enemies[0].y);
  EXPECT_TRUE(attackQueued()) << "no attack on " << enemy->tmpl->name << " queued";

  // A right drag pans the camera and puts the mouse back where the drag began.
  GameView& view = theGameView();
  game.MouseTo(W / 2, 300);
  game.Passes(2);
  const float x0 = view.cameraX, z0 = view.cameraZ;
  Drag(game, 1, W / 2, 300, W / 2 + 120, 360, 2);
  EXPECT_GT(std::hypot(view.cameraX - x0, view.cameraZ - z0), 1.0f) << "the camera did not pan";
  int mx = 0, my = 0;
  theGuiManager().GetMousePos(&mx, &my);
  EXPECT_EQ(mx, W / 2);
  EXPECT_EQ(my, 300);
  EXPECT_FALSE(theViewInput().cameraDragActive);

  // The wheel zooms: one notch back raises the camera by a level.
  game.Passes(20);
  const float h0 = view.GetCameraHeight();
  papp::Message wheel;
  wheel.type = papp::MsgType::MouseWheel;
  wheel.wheelDelta = 120;
  papp::PostMessage(wheel);
  game.Passes(1);
  EXPECT_GT(theCameraController().heightTarget, h0);
  EXPECT_TRUE(game.PassesUntil(100, [&] { return view.GetCameraHeight() > h0 + 10.0f; }))
      << view.GetCameraHeight() << " from " << h0;

  EXPECT_EQ(game.Close(), 0);
}


// Hovers the entity where it is drawn: the frame's pick takes it.
bool HoverOn(GameHarness& game, const Entity* e) {
  int x = 0, y = 0;
  if (!GameHarness::EntityBox(e, &x, &y)) return false;
  game.MouseTo(x, y);
  game.Passes(1);
  return thePickResults().HoverEntity == e && thePickResults().TargetEntity == e;
}

// A screen point whose ground lies within 4 world units of (wx, wz), with nothing on it but the
// selection (a click there is no click on it): where the camera puts the point, or a few pixels
// beside it.
bool GroundPointNear(GameHarness& game, float wx, float wz, int* gx, int* gy) {
  float sx = 0, sy = 0, depth = 0;
  if (!theGrid || !ProjectToScreen(Vec3{wx, theGrid->height_at(wx, wz), wz}, &sx, &sy, &depth)) return false;
  for (int r = 0; r <= 12; r += 3)
    for (int a = 0; a < (r ? 8 : 1); ++a) {
      const int x = int(sx) + int(float(r) * std::cos(0.785f * float(a))), y = int(sy) + int(float(r) * std::sin(0.785f * float(a)));
      if (x < 8 || y < 8 || x >= game.width() - 8 || y >= game.height() - 56) continue;
      game.MouseTo(x, y);
      const PickResults& pick = thePickResults();
      if (!pick.CursorGroundValid || pick.TargetEntity || theGuiManager().IsMouseOverWindow()) continue;
      if (std::hypot(pick.CursorGround.x - wx, pick.CursorGround.z - wz) < 4.0f) {
        *gx = x;
        *gy = y;
        return true;
      }
    }
  return false;
}

// A newcomer in m1 with the options' defaults selects the tank nearest the enemy's scout buggy and
// points at the buggy. Where the tank stands, against the tube line, it cannot turn toward the
// buggy: the cursor shows the attack refused, and the click orders nothing. Driven a few steps into
// the open, it can: the cursor offers the attack and the click fires at the buggy. Pictures:
// attack_refused.png, attack_offered.png.
TEST(MouseProgram, ANewcomersClickOnTheScoutBuggy) {
  GameHarness game;
  START_GAME_OR_SKIP(game, 800, 600);
  ASSERT_TRUE(StartM1(game)) << "state " << int(theGameState) << "\n" << game.Log();
  const int W = game.width(), H = game.height();
  game.MouseTo(W / 2, H / 2);
  game.Passes(5);
  Entity* buggy = PlaceScoutBuggy();
  ASSERT_NE(buggy, nullptr);
  Drawn tank{nullptr, 0, 0};
  auto distance = [&](const Entity* e) { return std::hypot(e->props.x - buggy->props.x, e->props.y - buggy->props.y); };
  for (const Drawn& t : DrawnUnits(true, "tank"))
    if (t.e->props.y < 400 && (!tank.e || distance(t.e) < distance(tank.e))) tank = t;
  ASSERT_NE(tank.e, nullptr) << "no tank of the sand row on the screen";
  game.Click(tank.x, tank.y);
  ASSERT_TRUE(game.PassesUntil(10, [&] { return theViewInput().SelectedEntity == tank.e; }));
  game.Passes(60);  // the unit camera's glide

  // Against the tube line: the buggy is in range, but the tank cannot turn to it.
  ASSERT_LE(distance(tank.e), tank.e->props.range_max);
  ASSERT_FALSE(tank.e->CanAttack(buggy));
  ASSERT_TRUE(HoverOn(game, buggy)) << "the buggy is not picked under the mouse";
  EXPECT_EQ(theGuiManager().GetCursor(), 4);
  EXPECT_TRUE(theGuiManager().cursorOverlay) << "the cursor does not show the attack refused";
  game.Picture("attack_refused.png");
  const int ap = tank.e->props.ap, health = buggy->props.health;
  int x = 0, y = 0;
  ASSERT_TRUE(GameHarness::EntityBox(buggy, &x, &y));
  game.Click(x, y);
  game.Passes(10);
  EXPECT_EQ(theViewInput().SelectedEntity, tank.e);
  EXPECT_EQ(tank.e->props.ap, ap);
  EXPECT_EQ(tank.e->props.the_attack.target_id, 0);
  EXPECT_EQ(buggy->props.health, health);

  // A few steps away from the tube line, toward open sand: room to turn.
  int gx = 0, gy = 0;
  ASSERT_TRUE(GroundPointNear(game, float(tank.e->props.x), float(tank.e->props.y) - 8.0f, &gx, &gy))
      << "no ground beside the tank on the screen";
  ClickAndWatchTheMove(game, tank.e, gx, gy);
  ASSERT_TRUE(game.PassesUntil(300, [&] { return !(tank.e->props.flags & kEntityFlagUnitIsActive); }));
  game.Passes(40);  // the move's end, the selection's range again, the camera behind the tank
  ASSERT_TRUE(tank.e->CanAttack(buggy)) << "turn mask " << int(tank.e->props.turn_mask) << ", AP " << tank.e->props.ap
                                        << ", at " << tank.e->props.x << ", " << tank.e->props.y;
  ASSERT_TRUE(HoverOn(game, buggy)) << "the buggy is not picked under the mouse";
  EXPECT_EQ(theGuiManager().GetCursor(), 4);
  EXPECT_FALSE(theGuiManager().cursorOverlay);
  game.Picture("attack_offered.png");
  ASSERT_TRUE(GameHarness::EntityBox(buggy, &x, &y));
  const int apBefore = tank.e->props.ap;
  game.Click(x, y);
  EXPECT_EQ(tank.e->props.the_attack.target_id, static_cast<int>(buggy->props.id)) << "the tank fires at no buggy";
  EXPECT_TRUE(game.PassesUntil(300, [&] { return tank.e->props.ap <= apBefore - tank.e->props.ap_per_attack; }))
      << "the tank paid no attack";
  EXPECT_EQ(game.Close(), 0);
}

// A newcomer's first order with the options' defaults, at the default window size and a larger
// one: a click on an own tank selects it (the unit camera comes behind it), a click on free ground
// beside it sends it there (in its range at once, beyond it as a group order). Pictures:
// first_order_<size>_*.png.
class FirstOrder : public ::testing::TestWithParam<std::pair<int, int>> {};

TEST_P(FirstOrder, AClickedTankDrivesToAClickedPointBesideIt) {
  const auto [W, H] = GetParam();
  GameHarness game;
  START_GAME_OR_SKIP(game, W, H);
  ASSERT_TRUE(StartM1(game)) << "state " << int(theGameState) << "\n" << game.Log();
  ASSERT_EQ(theGameOptions().stratcam, 1);
  ASSERT_EQ(theGameOptions().cam_center, 0);
  const std::string size = std::to_string(W) + "x" + std::to_string(H);
  game.MouseTo(W / 2, H / 2);
  game.Passes(5);

  // The tanks on the sand south-west of the base, as the start camera shows them.
  Drawn tank{nullptr, 0, 0};
  for (const Drawn& t : DrawnUnits(true, "tank"))
    if (t.y > 16 && t.y < H - 56 && t.e->props.y < 400 && (!tank.e || t.y < tank.y)) tank = t;
  ASSERT_NE(tank.e, nullptr) << "no tank of the sand row on the screen";
  game.Click(tank.x, tank.y);
  ASSERT_TRUE(game.PassesUntil(10, [&] { return theViewInput().SelectedEntity == tank.e; }))
      << "a click on the tank did not select it";
  game.Passes(60);  // the unit camera's glide
  EXPECT_TRUE(theCameraController().UnitCameraOn);
  EXPECT_TRUE(theGrid->range_overlay_on()) << "the selected tank shows no move range";
  game.Picture("first_order_" + size + "_selected.png");
  // Free ground beside it: its model covers most of its own range at this distance.
  ASSERT_TRUE(GameHarness::EntityBox(tank.e, &tank.x, &tank.y)) << "the tank is not drawn after the glide";
  int gx = 0, gy = 0;
  ASSERT_TRUE(FindGround(game, tank.x, tank.y, false, &gx, &gy)) << "no free ground beside the tank";
  ClickAndWatchTheMove(game, tank.e, gx, gy);
  game.Passes(20);
  game.Picture("first_order_" + size + "_moved.png");
  EXPECT_EQ(game.Close(), 0);
}

INSTANTIATE_TEST_SUITE_P(WindowSizes, FirstOrder, ::testing::Values(std::make_pair(640, 480), std::make_pair(1024, 768)),
                         [](const auto& info) {
                           return std::to_string(info.param.first) + "x" + std::to_string(info.param.second);
                         });

}  // namespace

