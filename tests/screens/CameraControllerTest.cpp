// The camera controller over a demo isle with a pinned clock: glides, the height target, the
// ramps of the keys and the edges, the zoom view, the unit camera and the camera operations.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "core/CoreRenderer.h"
#include "core/PlayerTable.h"
#include "core/RunFrame.h"
#include "objects/Entity.h"
#include "platform/app/App.h"
#include "platform/fs/Fs.h"
#include "render/CrRenderer.h"
#include "render/CrTransform.h"
#include "scenario/GameOptions.h"
#include "scenario/UnitTemplate.h"
#include "screens/GameView.h"
#include "screens/ScreenServices.h"
#include "services/FileLibrary.h"
#include "terrain/Grid.h"
#include "tools/mkdemo/IsleGen.h"
#include "units/UnitProjection.h"
#include "support/TestSupport.h"

namespace {

constexpr float kPi = 3.14159265f;
// The pinned tick in milliseconds. It moves only when Frame adds to it, so a test's result does
// not depend on how fast the machine runs.
uint64_t theNow = 0;
uint64_t Now() { return theNow; }

// The camera code works on process-wide state: the view, the options, the glide, the grid pointer
// and the screen size. SetUp saves or resets these and TearDown puts them back, so one test's
// camera does not leak into the next.
struct CameraControl : ::testing::Test {
  void SetUp() override {
    papp::SetTickSource(Now);
    SetClockOverride(-1.0f, -1.0f);
    theNow = 1000;
    ResetRealClock(0.0f);
    ResetGameClock(1.0f);
    savedView = theGameView();
    savedOptions = theGameOptions();
    theCameraController() = CameraControllerState();
    theCameraGlide() = CameraGlide();
    oldDir = pfs::ProgramDir();
    pfs::SetProgramDir(testsupport::RunDir());
    theFileLibrary().UnmountAll();
    ASSERT_EQ(theFileLibrary().Mount("data\\system.fs", 0), 1) << "run `make data` first";
    PlayerTable& players = thePlayerTable();
    players.records[0].Reset();
    players.records[0].isle_directory = kDemoIsleDir;
    players.records[0].visibility_mask = 1;
    players.local_player = 0;
    grid = std::make_unique<Grid>("data\\maps\\demo", "data\\maps\\demo", "default");
    // World coordinates are the cell number times 8, less 65536, so cell 8192 lies at 0. The same
    // formula serves both axes.
    isleX = float((kDemoIsleX * 64 + 96) * 8 - 65536);
    isleZ = float((kDemoIsleY * 64 + 64) * 8 - 65536);
    // A borrowed pointer; the fixture's grid member owns the object. It has to be in place before
    // SetCameraPosition below, whose height is measured over the terrain.
    theGrid = grid.get();
    oldWidth = crR().screenWidth;
    oldHeight = crR().screenHeight;
    // At 800 x 600 the mouse at (400, 300) is far from the borders, and x = 799 is the last
    // column, which the edge test uses.
    crR().screenWidth = 800;
    crR().screenHeight = 600;
    GameView& v = theGameView();
    // The view is shared by the whole process, so a key or button left down earlier would move the
    // camera during a test.
    std::fill(std::begin(v.keyStates), std::end(v.keyStates), 0);
    std::fill(std::begin(v.buttonStates), std::end(v.buttonStates), 0u);
    v.mouseX = 400;
    v.mouseY = 300;
    v.yaw = 0.0f;
    v.pitch = 0.5f;
    v.keyboardSpeed = 1.0f;
    v.SetCameraPosition(0.0f, 0.0f, 100.0f);
  }
  void TearDown() override {
    // The selected entity may be the fixture's own tank, which dies with the fixture, so the
    // pointer must not outlive it.
    theViewInput().SelectedEntity = nullptr;
    theCameraController() = CameraControllerState();
    theCameraGlide() = CameraGlide();
    crR().screenWidth = oldWidth;
    crR().screenHeight = oldHeight;
    papp::SetTickSource(nullptr);
    theGameView() = savedView;
    theGameOptions() = savedOptions;
    // Cleared before the grid is freed, so the global never points at a destroyed grid.
    theGrid = nullptr;
    grid.reset();
    theFileLibrary().UnmountAll();
    pfs::SetProgramDir(oldDir);
  }
  // One frame of dt seconds on the pinned tick.
  void Frame(float dt) {
    // The tick and the dt handed to the controller must advance together. Rounding keeps a product
    // just under a whole number from losing a tick; dt 0.01 adds 10.
    theNow += static_cast<uint64_t>(std::lround(dt * 1000.0f));
    CameraController(dt);
  }
  // A tank standing at (x, z) on the ground, 4 x 4 x 3 in size.
  Entity* Tank(float x, float z) {
    // Fills the fixture's one template and one tank, so a second call changes the same entity
    // rather than making another. The pointer stays good until the test ends.
    tmpl.kind = TEMPLATE_UNIT;
    tmpl.unit_type = UNIT_HEAVY_GROUND;
    tmpl.projection = std::make_unique<UnitProjection>();
    tmpl.projection->width = 4;
    tmpl.projection->depth = 4;
    tmpl.projection->height = 3;
    tank.tmpl = &tmpl;
    tank.props.x = static_cast<int>(x);
    // props.y holds the world z; the vertical place goes into props.height. The casts drop
    // fractions, so the tank may stand up to one unit off the exact ground height.
    tank.props.y = static_cast<int>(z);
    tank.props.height = static_cast<int>(grid->height_at(x, z));
    return &tank;
  }
  std::string oldDir;
  std::unique_ptr<Grid> grid;
  float isleX = 0.0f, isleZ = 0.0f;
  GameView savedView;
  GameOptions savedOptions;
  int oldWidth = 0, oldHeight = 0;
  // Declared before the tank, which keeps a raw pointer to it, and therefore destroyed after it.
  UnitTemplate tmpl;
  Entity tank;
};

// A point on the isle where the camera can come down to 20 over the terrain (the sea's surface
// lifts it elsewhere).
bool LowPoint(float cx, float cz, float* x, float* z) {
  // Tries points 25 apart in a 1200 x 800 area around the centre. On success the camera is left at
  // the point found; on failure x and z are not written and the camera stays at the last point
  // tried.
  GameView& v = theGameView();
  for (float a = cx - 600.0f; a < cx + 600.0f; a += 25.0f)
    for (float b = cz - 400.0f; b < cz + 400.0f; b += 25.0f) {
      v.SetCameraPosition(a, b, 20.0f);
      // Reads the height back, because SetCameraPosition may raise the camera above the 20 asked
      // for.
      if (std::fabs(v.GetCameraHeight() - 20.0f) < 1e-3f) {
        *x = a;
        *z = b;
        return true;
      }
    }
  return false;
}

// Distance over the ground plane; a change of height does not count.
float Moved(float x0, float z0) {
  const GameView& v = theGameView();
  return std::hypot(v.cameraX - x0, v.cameraZ - z0);
}

TEST_F(CameraControl, AFarGlideEndsOnItsPoseWithinTheTolerances) {
  GameView& v = theGameView();
  CameraGlide& g = theCameraGlide();
  // The values are on, x, height, z, yaw and pitch, in that order: height sits between the two
  // ground coordinates.
  g = CameraGlide{true, 900.0f, 60.0f, -700.0f, 1.0f, 0.3f};
  int frames = 0;
  // The cap equals 50 seconds of frames, so a glide that never settles fails the assertion below
  // instead of hanging the run.
  while (g.on && frames < 5000) {
    Frame(0.01f);
    ++frames;
  }
  ASSERT_FALSE(g.on);
  EXPECT_LE(std::fabs(v.cameraX - 900.0f), 0.2f);
  EXPECT_LE(std::fabs(v.cameraZ + 700.0f), 0.4f);
  EXPECT_LE(std::fabs(v.GetCameraHeight() - 60.0f), 0.1f);
  EXPECT_LE(std::fabs(v.yaw - 1.0f), 0.01f);
  EXPECT_LE(std::fabs(v.pitch - 0.3f), 0.01f);
  // The last frame went through the limits: the stored height agrees with the camera point.
  EXPECT_NEAR(v.heightAboveTerrain, v.GetCameraHeight(), 1e-3f);
}

TEST_F(CameraControl, HeightTargetShrinksByCamDynTimesSixPointFourPerCent) {
  GameView& v = theGameView();
  theGameOptions().cam_dyn = 1.0f;
  theCameraController().heightTarget = 20.0f;
  float d = v.GetCameraHeight() - 20.0f;
  for (int i = 0; i < 5; ++i) {
    Frame(0.01f);
    const float now = v.GetCameraHeight() - 20.0f;
    // Each frame is compared with the one before, since the gap shrinks by a share and not by a
    // fixed amount. A gap of 80 becomes 74.88, then about 70.09.
    EXPECT_NEAR(now / d, 1.0f - 0.064f, 1e-3f);
    d = now;
  }
}

TEST_F(CameraControl, YawTurnsTheShortWayRoundTheCircle) {
  // 6.2 to 0.1 passes through 2 pi, never back through pi.
  float yaw = 6.2f;
  for (int i = 0; i < 50; ++i) {
    yaw = ApproachAngle(yaw, 0.1f, 0.2f);
    EXPECT_TRUE(yaw > 6.19f || yaw < 0.11f) << i << " " << yaw;
  }
  // Asks for 0.1 itself and not 0.1 + 2 pi, so the result must also be wrapped after crossing the
  // full circle.
  EXPECT_NEAR(yaw, 0.1f, 1e-3f);
}

TEST_F(CameraControl, UpHeldRampsToFullSpeedSlowerNearTheGround) {
  GameView& v = theGameView();
  // A tiny keyboard factor keeps the camera inside the isle; full speed is 20 x 6 x 10 x 0.001.
  v.keyboardSpeed = 0.001f;
  // Distance covered in one 0.01 s frame at full speed: 0.012 units. Even the longest row, 1680
  // frames, travels no more than about 20 units.
  const float full = 20.0f * 6.0f * 10.0f * 0.001f * 0.01f;
  // The speed factor climbs from 0.2 to 6, which takes 5.6 s at heights 40 and 100. At height 20
  // it climbs at a third of that rate: after 5.6 s it is 0.2 + 1.93 = 2.13, or 0.356 of full, and
  // it needs 16.8 s to get there.
  struct Row {
    float height, seconds, speedFraction;
  } rows[] = {{40.0f, 5.6f, 1.0f}, {100.0f, 5.6f, 1.0f}, {20.0f, 5.6f, (0.2f + 5.8f / 3.0f) / 6.0f},
              {20.0f, 16.8f, 1.0f}};
  float lx, lz;
  ASSERT_TRUE(LowPoint(isleX, isleZ, &lx, &lz));
  for (const Row& r : rows) {
    // The ramp lives in the controller state, so without this reset a row would start at the speed
    // the previous one reached.
    theCameraController() = CameraControllerState();
    v.SetCameraPosition(lx, lz, r.height);
    v.keyStates[200] = 1;
    const int frames = static_cast<int>(std::lround(r.seconds / 0.01f));
    // Runs all frames but the last, then measures that one alone; for 5.6 s that is 559 frames and
    // then the 560th.
    for (int i = 0; i < frames - 1; ++i) Frame(0.01f);
    const float x0 = v.cameraX, z0 = v.cameraZ;
    Frame(0.01f);
    EXPECT_NEAR(Moved(x0, z0) / full, r.speedFraction, 0.01f) << r.height << " " << r.seconds;
    v.keyStates[200] = 0;
  }
}

TEST_F(CameraControl, EdgeInertiaFadesByOneMinusFourDtAndStops) {
  GameView& v = theGameView();
  CameraControllerState& cc = theCameraController();
  theGameOptions().cammode = 1;
  v.mouseX = 799;
  for (int i = 0; i < 30; ++i) Frame(0.01f);
  v.mouseX = 400;
  float last = cc.edgeInertiaVelocity[0];
  // The velocity has to start above the 0.002 cut-off, or the fade loop would have nothing to
  // check.
  ASSERT_GT(last, 0.002f);
  int frames = 0;
  while (cc.edgeInertia && frames < 1000) {
    const float x0 = v.cameraX, z0 = v.cameraZ;
    Frame(0.01f);
    // The frame that ends the inertia is left out, as the checks below describe a velocity that is
    // still fading.
    if (!cc.edgeInertia) break;
    EXPECT_NEAR(cc.edgeInertiaVelocity[0], last * 0.96f, 1e-6f);
    last = cc.edgeInertiaVelocity[0];
    EXPECT_NEAR(Moved(x0, z0), 10.0f * last, 1e-3f);  // cammode 1 moves 10 x the velocity
    ++frames;
  }
  EXPECT_FALSE(cc.edgeInertia);
  // It stopped no earlier than due: one more fade of the last velocity seen would have reached the
  // cut-off.
  EXPECT_LE(last * 0.96f, 0.002f);
  // Turning in cammode 0: the right edge turns the camera, the position stays.
  theGameOptions().cammode = 0;
  const float yaw0 = v.yaw, x0 = v.cameraX;
  v.mouseX = 799;
  Frame(0.01f);
  EXPECT_GT(v.yaw, yaw0);
  EXPECT_EQ(v.cameraX, x0);
}

TEST_F(CameraControl, ZoomCycleNarrowsAndWidensAtTheirRates) {
  CameraControllerState& cc = theCameraController();
  // The rows depend on their order, because the second widens from the field of view at which the
  // first ended. At a steady 0.044 a frame the range of 1.178 takes 27 frames, and at 0.068 it
  // takes 18, well within the cap of 100.
  struct Row {
    int state;
    float fovAfter01, endFov;
    int endState;
  } rows[] = {{1, 1.5707964f - 0.044f, 0.39269909f, 2}, {5, 0.39269909f + 0.068f, 1.5707964f, 0}};
  cc.ZoomState = 1;
  for (const Row& r : rows) {
    cc.ZoomState = r.state;
    Frame(0.01f);
    EXPECT_NEAR(cc.fieldOfView, r.fovAfter01, 1e-4f);
    for (int i = 0; i < 100 && cc.ZoomState == r.state; ++i) Frame(0.01f);
    EXPECT_EQ(cc.ZoomState, r.endState);
    // The end value must be met exactly, so the last step is cut short at the limit instead of
    // overshooting it.
    EXPECT_FLOAT_EQ(cc.fieldOfView, r.endFov);
    EXPECT_FLOAT_EQ(theViewGlobals().inGameFov, r.endFov);
  }
}

TEST_F(CameraControl, UnitCameraLeftByWWithoutReturnAndByCWithIt) {
  GameView& v = theGameView();
  CameraControllerState& cc = theCameraController();
  Entity* t = Tank(200.0f, 100.0f);
  theViewInput().SelectedEntity = t;
  // Taken before the toggle, since the unit camera changes both and the return glide is checked
  // against them.
  const float h0 = v.GetCameraHeight(), pitch0 = v.pitch;
  ToggleUnitCamera();
  ASSERT_TRUE(cc.UnitCameraOn);
  EXPECT_TRUE(theCameraGlide().on);
  EXPECT_TRUE(cc.unitCameraReturn.valid);
  // W: off, and no glide back.
  for (int i = 0; i < 200; ++i) Frame(0.01f);
  v.keyStates[17] = 1;
  Frame(0.01f);
  v.keyStates[17] = 0;
  EXPECT_FALSE(cc.UnitCameraOn);
  EXPECT_FALSE(cc.unitCameraReturn.valid);
  EXPECT_FALSE(theCameraGlide().on);
  // The toggle: on, then off glides back to the saved height and pitch at the current point.
  cc = CameraControllerState();
  v.SetCameraPosition(0.0f, 0.0f, h0);
  v.pitch = pitch0;
  ToggleUnitCamera();
  // Gives the unit camera three seconds to carry the view away, so the current point and yaw can
  // be told from those at the start.
  for (int i = 0; i < 300; ++i) Frame(0.01f);
  const float x1 = v.cameraX, z1 = v.cameraZ, yaw1 = v.yaw;
  ToggleUnitCamera();
  EXPECT_FALSE(cc.UnitCameraOn);
  const CameraGlide& g = theCameraGlide();
  ASSERT_TRUE(g.on);
  EXPECT_FLOAT_EQ(g.height, h0);
  EXPECT_FLOAT_EQ(g.pitch, pitch0);
  EXPECT_FLOAT_EQ(g.x, x1);
  EXPECT_FLOAT_EQ(g.z, z1);
  EXPECT_FLOAT_EQ(g.yaw, yaw1);
}

TEST_F(CameraControl, FollowZoomStopsNearTheEntityAndAt368) {
  GameView& v = theGameView();
  Entity* t = Tank(200.0f, 100.0f);
  // Half the diagonal of the 4 x 4 x 3 box, about 3.2, so the nearest allowed distance is about
  // 7.2.
  const float r = 0.5f * std::sqrt(4.0f * 4.0f + 4.0f * 4.0f + 3.0f * 3.0f);
  v.SetCameraPosition(200.0f, 40.0f, 40.0f);
  auto distance = [&](const float p[3]) {
    // Turns the tank's absolute height into height over the ground, the measure p[1] uses.
    const float eh = static_cast<float>(t->props.height) - grid->height_at(200.0f, 100.0f);
    return std::sqrt((p[0] - 200.0f) * (p[0] - 200.0f) + (p[1] - eh) * (p[1] - eh) + (p[2] - 100.0f) * (p[2] - 100.0f));
  };
  float p[3];
  FollowZoomPosition(1000.0f, t, p);
  EXPECT_NEAR(distance(p), r + 4.0f, 1e-2f);
  FollowZoomPosition(-1000.0f, t, p);
  EXPECT_NEAR(distance(p), 368.0f, 1e-2f);
  FollowZoomPosition(5.0f, t, p);  // a small step goes as asked
  // 60 along the ground and 40 up give about 72.1, so the result should be near 67.1. The step
  // starts from the camera and not from the previous p, which lay 368 away. This sum takes the
  // tank's base as height 0, hence the wider tolerance.
  const float d0 = std::hypot(std::hypot(200.0f - 200.0f, 100.0f - 40.0f), v.GetCameraHeight());
  EXPECT_NEAR(distance(p), d0 - 5.0f, 0.5f);
}

TEST_F(CameraControl, OrbitKeepsTheDistanceAndLooksAtTheEntity) {
  GameView& v = theGameView();
  Entity* t = Tank(200.0f, 100.0f);
  v.SetCameraPosition(260.0f, 20.0f, 50.0f);
  const float d0 = std::hypot(v.cameraX - 200.0f, v.cameraZ - 100.0f);
  // Switched on so that the last check can show that orbiting cancels a running glide.
  theCameraGlide().on = true;
  // Includes a negative angle and one beyond a full turn. Each orbit starts where the last one
  // ended, so drift in the distance of 100 would add up and show.
  for (float a : {0.5f, 2.0f, -1.0f, 7.0f}) {
    OrbitCameraAroundEntity(t, a);
    EXPECT_NEAR(std::hypot(v.cameraX - 200.0f, v.cameraZ - 100.0f), d0, 1e-2f);
    float yaw, pitch;
    // This call takes pitch before yaw, the reverse of AimCameraAtPoint.
    CameraAngleToEntity(t, &pitch, &yaw);
    EXPECT_FLOAT_EQ(v.yaw, yaw);
  }
  EXPECT_FALSE(theCameraGlide().on);
}

TEST_F(CameraControl, PanLookingStraightDownUsesTheUpAxis) {
  GameView& v = theGameView();
  v.yaw = 0.0f;
  // At a pitch of pi / 2 the forward axis has no length along the ground, so the direction must
  // come from the up axis; the pan must still be the same 4 units.
  struct Row {
    float pitch;
  } rows[] = {{0.5f}, {kPi / 2.0f}};
  for (const Row& r : rows) {
    v.pitch = r.pitch;
    v.SetCameraPosition(0.0f, 0.0f, 100.0f);
    PanCameraByMouse(0, -10);  // mouse up: forward by 20 x 0.2 = 4 along +z at yaw 0
    EXPECT_NEAR(v.cameraX, 0.0f, 1e-3f) << r.pitch;
    EXPECT_NEAR(v.cameraZ, 4.0f, 1e-3f) << r.pitch;
    PanCameraByMouse(10, 0);  // sideways along the ground right axis
    // Checks the size of the sideways step and leaves its sign open.
    EXPECT_NEAR(std::fabs(v.cameraX), 4.0f, 1e-3f) << r.pitch;
  }
}

// The yaw and pitch of the camera's aim agree with the driver's camera set-up: the camera's forward
// axis points at the aimed point.
TEST_F(CameraControl, AimedAnglesPointTheDriversCameraAtThePoint) {
  GameView& v = theGameView();
  // One point in each quadrant around the camera at (0, 0), so swapped axes or a wrong sign in the
  // yaw would show.
  const float points[][3] = {{300.0f, 0.0f, 50.0f}, {-200.0f, 0.0f, 80.0f}, {10.0f, 0.0f, -400.0f}, {-90.0f, 0.0f, -60.0f}};
  for (const auto& p : points) {
    float yaw, pitch;
    AimCameraAtPoint(p, &yaw, &pitch);
    LoadCameraTransforms(1.5f, 0.75f, 1.0f, 1000.0f, QuatFromPitchYaw(pitch, yaw), v.CameraPoint());
    Vec3 up, right, fwd;
    crGetCameraAxes(&up, &right, &fwd);
    // The points carry absolute heights, so the camera's absolute height is subtracted and not its
    // height over the terrain.
    Vec3 d{p[0] - v.cameraX, p[1] - v.cameraAbsHeight, p[2] - v.cameraZ};
    const float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    EXPECT_NEAR(fwd.x, d.x / len, 1e-3f) << p[0];
    EXPECT_NEAR(fwd.y, d.y / len, 1e-3f) << p[0];
    EXPECT_NEAR(fwd.z, d.z / len, 1e-3f) << p[0];
  }
}

TEST_F(CameraControl, SmallOperations) {
  // Applying the conversion twice gives the input back, so the same function serves both
  // directions.
  EXPECT_FLOAT_EQ(HeadingToAngle(HeadingToAngle(0.7f)), 0.7f);
  // Inputs outside 0 to 1 are clamped. The curve is a quarter sine: 0.5 gives about 0.707, where
  // the usual cubic smoothstep would give 0.5.
  struct Row {
    float t, s;
  } rows[] = {{-1.0f, 0.0f}, {0.0f, 0.0f}, {0.5f, std::sin(kPi / 4.0f)}, {1.0f, 1.0f}, {3.0f, 1.0f}};
  for (const Row& r : rows) EXPECT_FLOAT_EQ(SmoothStep01(r.t), r.s) << r.t;
  EXPECT_FLOAT_EQ(CloseUpDuration(Vec3{0, 0, 0}, Vec3{150, 0, 0}), 1.0f);
  // In proportion to the 150 units that take 1, a distance of 5000 would take over 33; the
  // duration is held to 4.
  EXPECT_FLOAT_EQ(CloseUpDuration(Vec3{0, 0, 0}, Vec3{0, 0, 5000}), 4.0f);
}

}  // namespace
