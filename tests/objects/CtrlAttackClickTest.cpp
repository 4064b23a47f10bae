// An attack click with a Ctrl key held on the demo isle: the click orders the attack and stores
// the camera's request, and the frame driver never fires the attack a second time.
#include <gtest/gtest.h>

#include "screens/CameraFXClass.h"

#include <algorithm>
#include <string>

#include "IsleScene.h"
#include "core/GameState.h"
#include "core/ObjectFactory.h"
#include "core/PlayerTable.h"
#include "core/RunFrame.h"
#include "core/CallTrace.h"
#include "core/TurnChange.h"
#include "objects/Bullet.h"
#include "objects/ObjectClasses.h"
#include "objects/WeaponEffectTable.h"
#include "scenario/GameStateStruct.h"
#include "scenario/UnitCreation.h"
#include "scenario/UnitTemplate.h"
#include "scenario/WeaponDefinitions.h"
#include "screens/GameView.h"
#include "core/EngineServices.h"
#include "units/UnitBase.h"

namespace {

// Until the movement classes come, a tank's update steps its attack sequence.
class ClickTank : public UnitBase {
 public:
  ClickTank() { shot_time_per_unit = 0.01f; }
  int Update(float now) override {
    AttackFrame frame;
    AttackSequenceStep(now, &frame);
    return UnitBase::Update(now);
  }
};

int Lines(const char* prefix) {
  const auto& log = CallTraceLog();
  return static_cast<int>(std::count_if(log.begin(), log.end(),
                                        [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
}

class CtrlAttackClick : public objecttest::IsleScene {
 protected:
  void SetUp() override {
    if (!SetUpWithDemoClasses([] { RegisterObjectClass("UnitNashorn", []() -> Entity* { return new ClickTank; }); }))
      return;
    // The list's first use resets the counter.
    theBulletList().Clear();
    BulletList::serial_counter = 0;
    CallTraceEnable(true);
    CallTraceClear();
  }
  void TearDown() override {
    CallTraceEnable(false);
    theGameState = GS_MainMenu;
    SetClockOverride(-1.0f, -1.0f);
    theBulletList().Clear();
    theFrameRequests() = FrameRequests();
    IsleScene::TearDown();
    theWeaponEffectTable().Clear();
    theEngineServices().FreeSoundRegistry();
    theGameStateStruct() = GameStateStruct();
  }
};

TEST_F(CtrlAttackClick, OneAttackOneBulletAndNoSecondShot) {
  const int x = IsleX(96), y = IsleY(40);
  auto* tank = dynamic_cast<UnitBase*>(PlaceOnIsle("demo_tank", 0, x, y - 45, 2));
  Entity* target = PlaceOnIsle("demo_tank", 1, x, y + 45, 6);
  ASSERT_NE(tank, nullptr);
  ASSERT_NE(target, nullptr);
  StartAllianceTurn(0, 0, true);
  tank->props.ap = tank->props.ap_per_turn;
  tank->ComputeMoveRange();
  tank->ScanAttackTargetsHere();
  ASSERT_TRUE(tank->CanAttack(target));
  theViewInput().SelectedEntity = tank;
  theGameView().keyStates[29] = 1;

  float now = 3000.0f;
  SetClockOverride(now, now);
  theFrameClock().gameTime = now;
  CallTraceClear();
  ASSERT_EQ(tank->GetTargetAction(target), 1);
  tank->ExecuteTargetAction(target);
  const AttackCameraRequest& cam = theFrameRequests().attackCamera;
  EXPECT_TRUE(cam.pending);
  EXPECT_EQ(cam.attackerId, tank->props.id);
  EXPECT_EQ(cam.targetId, target->props.id);
  EXPECT_EQ(Lines("GameServer::OrderAttack"), 1);
  EXPECT_FALSE(CameraFXClass::IsActive());  // the Ctrl key replaces the random effect
  EXPECT_EQ(BulletList::serial_counter, 1u);

  // The frame driver runs until the shot has landed and the tank is idle, and on: the request
  // ends with the attack and orders nothing.
  theFrameDriver().firstFrameDone = true;
  theGameState = GS_InGame;
  int idleFrames = 0;
  for (int frame = 0; frame < 600 && idleFrames < 20; ++frame) {
    now += 0.05f;
    SetClockOverride(now, now);
    theGameStateStruct().refreshBits |= 1u;
    RunFrame();
    const bool idle = !(tank->props.flags & kEntityFlagUnitIsActive) && !theBulletList().Head();
    idleFrames = idle ? idleFrames + 1 : 0;
  }
  EXPECT_EQ(idleFrames, 20) << "the attack did not end";
  EXPECT_FALSE(cam.pending);
  EXPECT_EQ(Lines("GameServer::OrderAttack"), 1);
  EXPECT_EQ(BulletList::serial_counter, 1u);
  EXPECT_EQ(tank->action_count, 0);
}

}  // namespace
