// Unit paths and path movement: the path record's bounded accessors, the keyframe timing of turns
// and moves, the frames along the way, the settling at the end (interceptions, the reaction fire),
// and paths from peers that are hostile or damaged.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "gui/MessageLines.h"
#include "ai/TAIUnitList.h"
#include "objects/EntityWorldFixture.h"
#include "services/TextDatabase.h"
#include "support/CorruptInput.h"
#include "units/UnitBase.h"
#include "units/UnitPath.h"

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr int kTypeTank = 26, kTypeCommander = 7;

struct Step {
  uint32_t kind, count, dir;
};
constexpr uint32_t M = UnitPath::kMove, T = UnitPath::kTurn, S = UnitPath::kStop;

UnitPath MakePath(std::initializer_list<Step> steps, uint32_t ap = 0, uint32_t energy = 0) {
  UnitPath p;
  int i = 0;
  for (const Step& s : steps) {
    p.SetKindAt(i, s.kind);
    p.SetCountAt(i, s.count);
    p.SetDirAt(i, s.dir);
    ++i;
  }
  p.SetFinalAP(ap);
  p.SetFinalEnergy(energy);
  return p;
}

// Counts what the move asks of the sight code.
struct ProbeUnit : UnitBase {
  void UpdateVisibilityAt(int x, int y, int dir) override {
    visibility.push_back({x, y, dir});
    UnitBase::UpdateVisibilityAt(x, y, dir);
  }
  struct Visit {
    int x, y, dir;
  };
  std::vector<Visit> visibility;
};

class PathMoveTest : public EntityWorld {
 protected:
  // The speed setting outlives a record's reset.
  void SetUp() override {
    EntityWorld::SetUp();
    PlayerTable& players = thePlayerTable();
    for (int p = 0; p < players.count; ++p) players.records[p].unit_speed = 0;
  }
  // A unit of the type and unit class standing at (300, 600) facing dir; w ticks per world unit.
  ProbeUnit* Unit(int player, int type, int unitClass, int moveType, float w, int dir = 0) {
    UnitTemplate* t = Template(type, 1);
    t->unit_type = unitClass;
    t->move_type = moveType;
    ProbeUnit* u = Make<ProbeUnit>(player, t);
    u->SetPosition(300, 600, 0, true, false);
    u->props.direction = dir;
    u->props.speed = w;
    return u;
  }
  ProbeUnit* Tank(int player = 0, float w = 1.0f) { return Unit(player, kTypeTank, 1, 3, w); }
  static std::vector<float> Times(const UnitBase* u) {
    std::vector<float> out;
    for (int k = 1; k <= u->props.last_keyframe; ++k) out.push_back(u->props.keyframes[k].time);
    return out;
  }
};

TEST(UnitPathRecord, AccessorsKeepToTheirBitsAndToTheRecord) {
  UnitPath p;
  p.SetKindAt(3, 0xFF);  // only 4 bits
  p.SetCountAt(3, 0x1AB);
  p.SetDirAt(3, 7);
  p.SetValueAt(3, 0x12345);
  EXPECT_EQ(p.steps[3], 0x2345u << 16 | 7u << 12 | 0xABu << 4 | 0xFu);
  p.SetKindAt(3, 1);
  EXPECT_EQ(p.GetKindAt(3), 1u);
  EXPECT_EQ(p.GetCountAt(3), 0xABu);
  EXPECT_EQ(p.GetDirAt(3), 7u);
  EXPECT_EQ(p.GetValueAt(3), 0x2345u);
  // base + value / 10, the value read as 16 bits.
  p.SetAPAt(0, 0x10000 + 1234, 5);
  EXPECT_EQ(p.GetAPAt(0), 128u);
  p.SetEnergyAt(1, 99, 1);
  EXPECT_EQ(p.GetEnergyAt(1), 10u);

  // Indices from a peer: nothing outside the record is read or written.
  const UnitPath before = p;
  for (int i : {-1, 200, 1000, -2147483647 - 1}) {
    p.SetKindAt(i, 1);
    p.SetValueAt(i, 7);
    p.StoreAPAt(i, 9);
    p.SetEnergyAt(i, 90, 1);
    EXPECT_EQ(p.GetKindAt(i), 0u);
    EXPECT_EQ(p.GetAPAt(i), 0u);
    EXPECT_EQ(p.GetEnergyAt(i), 0u);
  }
  EXPECT_EQ(std::memcmp(&before, &p, sizeof p), 0);
  p.SetMoveCount(0xFFFFFFFFu);
  EXPECT_EQ(p.GetMoveCount(), 200u);
  p.move_count = 5000;
  EXPECT_EQ(p.GetMoveCount(), 200u);
  p.cursor = 0xFFFFFFF0u;  // as received
  EXPECT_EQ(p.GetStepKind(), 0u);
  p.cursor = 198;
  p.Advance();
  p.Advance();
  EXPECT_EQ(p.cursor, 199u);
  EXPECT_EQ(p.GetStepDir(), 0u);
  p.cursor = 3;
  EXPECT_EQ(p.GetStepCount(), 0xABu);
  // Clearing leaves the budgets.
  p.Clear();
  EXPECT_EQ(p.cursor, 0u);
  EXPECT_EQ(p.GetKindAt(3), 0u);
  EXPECT_EQ(p.GetAPAt(0), 128u);
}

TEST_F(PathMoveTest, KeyframeTimesOfTurnsAndMoves) {
  const struct {
    const char* what;
    int type, unitClass, moveType, speedSetting, dir;
    float w;
    std::initializer_list<Step> steps;
    std::vector<float> times;
  } cases[] = {
      // 5 steps of 45 degrees are made as 3 the other way: 3 x 2w.
      {"turn of 5 steps", kTypeTank, 1, 3, 0, 0, 1.0f, {{T, 0, 5}}, {6.0f}},
      // Infantry turns in no time: the turn (and the empty split before it) keep the move's time.
      {"infantry", kTypeCommander, 0, 1, 0, 0, 1.0f, {{M, 1, 0}, {T, 0, 4}}, {3.0f, 3.0f, 3.0f}},
      // A ship's 90 degrees: 2 x 2w x 15 = 60w.
      {"ship 90 degrees", 27, 3, 6, 0, 0, 0.5f, {{T, 0, 2}}, {30.0f}},
      // An aircraft's 45 degrees: 2w x 10.
      {"aircraft 45 degrees", 40, 2, 0, 0, 0, 1.0f, {{T, 0, 1}}, {20.0f}},
      // 2 diagonal cells of 3 units with w = 1: 6 x 1.4.
      {"diagonal", kTypeTank, 1, 3, 0, 1, 1.0f, {{M, 2, 1}}, {8.4f}},
      // A turn of M = 2 after a move of J = 12: the move splits 2 ticks before its end.
      {"split turn", kTypeTank, 1, 3, 0, 0, 1.0f, {{M, 4, 0}, {T, 0, 1}}, {10.0f, 12.0f, 14.0f}},
      // M = 4 >= J = 3: the turn starts when the move has ended.
      {"turn after short move", kTypeTank, 1, 3, 0, 0, 1.0f, {{M, 1, 0}, {T, 0, 2}}, {3.0f, 7.0f}},
      // The fastest speed setting: 25 times faster.
      {"factor 0.04", kTypeTank, 1, 3, 3, 0, 1.0f, {{M, 2, 0}}, {0.24f}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    thePlayerTable().records[0].unit_speed = c.speedSetting;
    ProbeUnit* u = Unit(0, c.type, c.unitClass, c.moveType, c.w, c.dir);
    UnitPath path = MakePath(c.steps);
    ASSERT_EQ(u->StartPathMove(10.0f, &path, -1), 0);
    ASSERT_EQ(Times(u).size(), c.times.size());
    for (size_t k = 0; k < c.times.size(); ++k) EXPECT_NEAR(Times(u)[k], c.times[k], 1e-4f) << k;
    EXPECT_NEAR(u->props.total_time, c.times.back(), 1e-4f);
    EXPECT_EQ(u->props.keyframes.size(), 2 * c.steps.size() + 4);
  }
}

TEST_F(PathMoveTest, TheSplitMoveTurnsTheLeadHeadingFirst) {
  ProbeUnit* u = Tank();
  UnitPath path = MakePath({{M, 4, 0}, {T, 0, 1}});
  ASSERT_EQ(u->StartPathMove(10.0f, &path, -1), 0);
  const std::vector<MoveKeyframe>& kf = u->props.keyframes;
  EXPECT_FLOAT_EQ(kf[1].dx, 10.0f);
  EXPECT_FLOAT_EQ(kf[2].dx, 2.0f);
  EXPECT_FLOAT_EQ(kf[2].yaw, 0.0f);
  EXPECT_FLOAT_EQ(kf[2].lead_yaw, kPi / 4);
  MoveFrame f;
  ASSERT_EQ(u->PathMoveStep(10.0f, &f), 0);
  // Halfway through the last 2 ticks of the move: the body still faces 0, the lead is halfway.
  ASSERT_EQ(u->PathMoveStep(10.0f + 11.0f / 80.0f, &f), 0);
  EXPECT_NEAR(f.x, 300.0f + 10.0f + 1.0f, 1e-3f);
  EXPECT_NEAR(f.yaw, 0.0f, 1e-5f);
  EXPECT_NEAR(f.lead_offset, kPi / 8, 1e-4f);
  EXPECT_EQ(f.lean, 0.0f);
  // Halfway through the turn: the body at 22.5 degrees, leaning against the turn at full speed.
  ASSERT_EQ(u->PathMoveStep(10.0f + 13.0f / 80.0f, &f), 0);
  EXPECT_NEAR(f.yaw, kPi / 8, 1e-4f);
  EXPECT_NEAR(f.speed, 1.5f, 1e-4f);
  EXPECT_NEAR(f.lean, -0.5f, 1e-4f);
}

TEST_F(PathMoveTest, TheShortTurnGoesTheOtherWayAcrossZero) {
  ProbeUnit* u = Tank();
  UnitPath path = MakePath({{T, 0, 5}});
  ASSERT_EQ(u->StartPathMove(0.0f, &path, -1), 0);
  MoveFrame f;
  ASSERT_EQ(u->PathMoveStep(0.0f, &f), 0);
  ASSERT_EQ(u->PathMoveStep(3.0f / 80.0f, &f), 0);
  EXPECT_NEAR(f.yaw, 2 * kPi - 3 * kPi / 8, 1e-4f);
  EXPECT_NEAR(f.lean, 0.5f, 1e-4f);
}

TEST_F(PathMoveTest, TheGamePositionIsAtTheEndFromTheFirstFrame) {
  ProbeUnit* u = Tank();
  u->props.ap = 90;
  u->props.energy = 70;
  theViewInput().SelectedEntity = u;
  theCameraController().UnitCameraOn = true;
  // East 2 cells, turn north, north 3 cells: (300, 600) -> (306, 609).
  UnitPath path = MakePath({{M, 2, 0}, {T, 0, 2}, {M, 3, 2}}, 40, 25);
  ASSERT_EQ(u->StartPathMove(5.0f, &path, -1), 0);
  EXPECT_EQ(u->props.x, 306);
  EXPECT_EQ(u->props.y, 609);
  EXPECT_TRUE(u->props.flags & kEntityFlagUnitIsActive);
  EXPECT_TRUE(u->IsMoving());
  EXPECT_EQ(Trace("EventManager::OnUnitMoved").size(), 1u);
  // The budgets apply only at the end.
  EXPECT_EQ(u->props.ap, 90);

  // The turn of 4 ticks splits the first move (6 ticks) into 2 + 4 ticks, then 4 ticks of turning
  // and 9 of the second move. The drawing starts at the start, eased: a quarter through the first
  // part is 5/32 of its 2 units.
  EXPECT_EQ(Times(u), (std::vector<float>{2.0f, 6.0f, 10.0f, 19.0f}));
  MoveFrame f;
  ASSERT_EQ(u->PathMoveStep(7.0f, &f), 0);
  EXPECT_FLOAT_EQ(f.x, 300.0f);
  ASSERT_EQ(u->PathMoveStep(7.0f + 0.5f / 80.0f, &f), 0);
  EXPECT_NEAR(f.fraction, 0.25f, 1e-5f);
  EXPECT_NEAR(f.x, 300.0f + 2.0f * 0.15625f, 1e-4f);
  EXPECT_NEAR(f.y, 600.0f, 1e-5f);
  // The turn and the second move: sight once as each segment entered begins.
  ASSERT_EQ(u->PathMoveStep(7.0f + 8.0f / 80.0f, &f), 0);
  ASSERT_EQ(u->PathMoveStep(7.0f + 12.0f / 80.0f, &f), 0);
  EXPECT_NEAR(f.x, 306.0f, 1e-4f);
  EXPECT_NEAR(f.yaw, kPi / 2, 1e-4f);
  ASSERT_EQ(u->PathMoveStep(7.0f + 13.0f / 80.0f, &f), 0);
  EXPECT_EQ(u->visibility.size(), 3u);

  // Past the total time: settled with the path's budgets, free again, the camera asked to follow.
  ASSERT_EQ(u->PathMoveStep(7.0f + 20.0f / 80.0f, &f), -1);
  EXPECT_FALSE(u->IsMoving());
  EXPECT_FALSE(u->props.flags & kEntityFlagUnitIsActive);
  EXPECT_EQ(u->props.ap, 40);
  EXPECT_EQ(u->props.energy, 25);
  EXPECT_EQ(u->props.direction, 2);
  EXPECT_EQ(u->props.x, 306);
  EXPECT_EQ(u->props.y, 609);
  EXPECT_FLOAT_EQ(u->move_end_time, 7.0f + 20.0f / 80.0f);
  EXPECT_TRUE(theGameStateStruct().refreshBits & 1u);
  EXPECT_EQ(Trace("GameServer::EndMove").size(), 1u);
  // The camera glides to frame the unit at the end of its move.
  EXPECT_TRUE(theCameraGlide().on);
  theCameraController().UnitCameraOn = false;
  EXPECT_EQ(Trace("EventManager::OnUnitAction 0").size(), 1u);
  // No move: -1 and not active.
  u->props.flags |= kEntityFlagUnitIsActive;
  EXPECT_EQ(u->PathMoveStep(9.0f, &f), -1);
  EXPECT_FALSE(u->props.flags & kEntityFlagUnitIsActive);
}

TEST_F(PathMoveTest, APathStartingWithAStopSettlesOnTheNextFrame) {
  ProbeUnit* u = Tank();
  UnitPath path = MakePath({{S, 0, 0}, {M, 5, 0}});
  ASSERT_EQ(u->StartPathMove(1.0f, &path, -1), 0);
  EXPECT_EQ(u->props.intercepted, 1);
  EXPECT_EQ(u->props.last_keyframe, 0);
  EXPECT_EQ(u->props.x, 300);
  MoveFrame f;
  ASSERT_EQ(u->PathMoveStep(2.0f, &f), 0);
  EXPECT_FLOAT_EQ(f.x, 300.0f);
  EXPECT_EQ(u->PathMoveStep(2.05f, &f), -1);
  EXPECT_FALSE(u->IsMoving());
}

TEST_F(PathMoveTest, AnInterceptedMoveWarnsOnlyTheLocalPlayer) {
  GuiNotifyBar bar;
  theHud().notifyBar = &bar;
  for (int owner : {1, 0}) {
    SCOPED_TRACE(owner);
    while (bar.RemoveOldest()) {
    }
    ProbeUnit* u = Tank(owner);
    Entity* enemy = Make(owner == 0 ? 1 : 0, Template(5, 1));
    u->AddAction(0, 0, 0, 0, 0);
    u->props.seen_list = std::make_unique<TAIUnitList>(TAIUnitList::kWithValues);
    u->props.seen_list->AddWithValue(enemy, 1);
    UnitPath path = MakePath({{M, 2, 0}, {S, 0, 0}, {M, 5, 0}});
    ASSERT_EQ(u->StartPathMove(1.0f, &path, -1), 0);
    EXPECT_EQ(u->props.x, 306);
    MoveFrame f;
    u->PathMoveStep(1.0f, &f);
    ASSERT_EQ(u->PathMoveStep(2.0f, &f), -1);
    EXPECT_EQ(u->action_count, 0);
    // Without enemies able to fire back the unit is free at once.
    EXPECT_FALSE(u->props.flags & kEntityFlagUnitIsActive);
    if (owner == 0) {
      ASSERT_EQ(bar.GetCount(), 1);
      EXPECT_EQ(bar.GetEntry(0).kind, 0u);
      EXPECT_EQ(bar.GetEntry(0).text, theTextDatabase().GetText("war_enemyinterc"));
    } else {
      EXPECT_TRUE(bar.GetCount() == 0);
    }
  }
  theHud().notifyBar = nullptr;
  theStatusMessageLines().Clear();  // the bar echoed its events there
}

TEST_F(PathMoveTest, TheExposureListIsHandedToTheReactionFire) {
  ProbeUnit* u = Tank();
  // An enemy with no attacks left drops out of the fire at once, which ends it.
  Entity* enemy = Make(1, Template(5, 1));
  u->props.exposure_list = std::make_unique<TAIUnitList>(TAIUnitList::kWithValues);
  u->props.exposure_list->AddWithValue(enemy, 3);
  UnitPath path = MakePath({{M, 1, 0}, {S, 0, 0}});
  ASSERT_EQ(u->StartPathMove(1.0f, &path, -1), 0);
  MoveFrame f;
  u->PathMoveStep(1.0f, &f);
  ASSERT_EQ(u->PathMoveStep(2.0f, &f), -1);
  EXPECT_EQ(u->props.exposure_list, nullptr);
  EXPECT_FALSE(u->props.flags & kEntityFlagUnitIsActive);
}

TEST_F(PathMoveTest, HostilePathsAreRefusedOrWalkedWithinTheRecord) {
  ProbeUnit* u = Tank();
  // No end step and the largest counts: 200 x 255 cells leave the world.
  UnitPath far;
  for (int i = 0; i < UnitPath::kMaxSteps; ++i) far.steps[i] = 0xFFFFFFF1u & ~(0xFu << 12);
  far.move_count = far.cursor = 0xFFFFFFFFu;
  EXPECT_EQ(u->StartPathMove(1.0f, &far, -1), -1);
  EXPECT_FALSE(u->IsMoving());
  EXPECT_EQ(u->props.x, 300);
  EXPECT_FALSE(u->props.flags & kEntityFlagUnitIsActive);
  // A direction beyond the eight.
  UnitPath bent = MakePath({{M, 1, 9}});
  EXPECT_EQ(u->StartPathMove(1.0f, &bent, -1), -1);
  EXPECT_FALSE(u->IsMoving());

  // No end step, back and forth: the walk stops at the last step and the move plays through.
  UnitPath shuttle;
  for (int i = 0; i < UnitPath::kMaxSteps; ++i) {
    shuttle.SetKindAt(i, i % 2 ? T : M);
    shuttle.SetCountAt(i, 255);
    shuttle.SetDirAt(i, ((i + 1) / 2 % 2) * 4);
  }
  ASSERT_EQ(u->StartPathMove(1.0f, &shuttle, -1), 0);
  EXPECT_EQ(u->props.keyframes.size(), 404u);
  EXPECT_LT(u->props.last_keyframe + 1, 404);
  MoveFrame f;
  u->PathMoveStep(1.0f, &f);
  EXPECT_EQ(u->PathMoveStep(1.0f + u->props.total_time / 160.0f, &f), 0);
  EXPECT_EQ(u->PathMoveStep(2.0f + u->props.total_time / 80.0f, &f), -1);
  EXPECT_EQ(u->props.x, 300);
}

TEST_F(PathMoveTest, DamagedPathsFromPeersAreRefusedOrMovedSafely) {
  // A recorded move of a few steps with its budgets, as a move message carries it.
  UnitPath good = MakePath({{M, 3, 0}, {T, 0, 1}, {M, 2, 1}, {T, 0, 3}, {M, 4, 2}}, 55, 20);
  for (int i = 0; i < 3; ++i) {
    good.SetAPAt(i, 900 - 100 * i, 0);
    good.SetEnergyAt(i, 500 - 100 * i, 0);
  }
  good.SetMoveCount(3);
  std::vector<uint8_t> bytes(sizeof good);
  std::memcpy(bytes.data(), &good, sizeof good);
  testsupport::CorruptPlan plan;
  plan.boundaries = {800, 1200, 1600};
  plan.fields = {{0, 40}, {1600, 1616}};
  int moved = 0, refused = 0;
  ProbeUnit* u = Tank();
  testsupport::ForEachCorruption(bytes, plan, [&](const std::vector<uint8_t>& copy, const std::string& what) {
    SCOPED_TRACE(what);
    // A short message leaves the rest of the record empty.
    UnitPath path;
    if (!copy.empty()) std::memcpy(&path, copy.data(), std::min(copy.size(), sizeof path));
    u->SetPosition(300, 600, 0, true, false);
    u->props.direction = 0;
    if (u->StartPathMove(1.0f, &path, -1) != 0) {
      ++refused;
      EXPECT_FALSE(u->IsMoving());
      return;
    }
    ++moved;
    ASSERT_LE(u->props.keyframes.size(), 404u);
    ASSERT_LT(u->props.last_keyframe + 1, static_cast<int>(u->props.keyframes.size()));
    MoveFrame f;
    for (float t : {1.0f, 1.05f, 1.2f, 2.0f}) u->PathMoveStep(t, &f);
    EXPECT_EQ(u->PathMoveStep(4000.0f, &f), -1);
    EXPECT_FALSE(u->IsMoving());
    EXPECT_GE(u->props.x, -65536);
    EXPECT_LT(u->props.x, 65536);
  });
  std::printf("damaged paths: %d moved, %d refused\n", moved, refused);
  EXPECT_GT(moved, 0);
  EXPECT_GT(refused, 0);
}

}  // namespace
