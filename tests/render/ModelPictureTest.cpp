// The demo vehicle from the demo archive drawn on headless OpenGL in the blended style, lit at
// noon and at night; the pictures go to build/test-output/render.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/d3d7/GlSystem.h"
#include "platform/d3d7/RecordingSystem.h"
#include "platform/fs/Fs.h"
#include "render/ConstAnim.h"
#include "render/ConstMesh.h"
#include "render/Cr2D.h"
#include "render/MapEnvironment.h"
#include "render/ModelDrawing.h"
#include "render/cr.h"
#include "services/FileLibrary.h"
#include "support/PngWriter.h"
#include "support/DemoDevice.h"
#include "support/TestSupport.h"

using namespace d3d7;

namespace {

constexpr int kW = 480, kH = 360;

// Draws one frame of the vehicle at game time `time` and returns its pixels.
std::vector<uint32_t> DrawVehicle(const ConstAnim* anim, float time) {
  MapEnvironment& env = theMapEnvironment();
  env.set_defaults();
  env.times_to_seconds();
  env.update_daytime(time);

  crSetClearColor(0x00303848);
  EXPECT_EQ(crBeginFrame(), 0);
  crSetRenderMode(0);
  crSetRenderState(rs::ZEnable, zbuf::True);
  crSetRenderState(rs::ZWriteEnable, 1);
  crSetRenderState(rs::FogEnable, 0);
  Vec3 eye = {70, 55, -80}, target = {0, 8, 0}, up = {0, 1, 0};
  crMatrixMode(CR_MATRIX_VIEW);
  crLoadIdentity();
  crLookAt(&eye, &target, &up);
  crCameraPos = eye;
  crMatrixMode(CR_MATRIX_PROJECTION);
  crLoadIdentity();
  crPerspective(float(M_PI) / 3.0f, -1.0f, 1.0f, 1000.0f);
  crMatrixMode(CR_MATRIX_WORLD);
  crLoadIdentity();

  Vec3 at = {0, 0, 0};
  Quat q = {0, 0, 0, 1};
  DrawConstAnimAt(anim, 0, &at, &q, 255);
  EXPECT_GT(crGetDeferredCount(), 0);
  EXPECT_EQ(crEndFrame(false), 0);

  return testsupport::ReadBackBuffer(kW, kH);
}

int Brightness(uint32_t p) { return int((p >> 16) & 0xFF) + int((p >> 8) & 0xFF) + int(p & 0xFF); }

TEST(ModelPicture, DemoVehicleAtNoonAndAtNight) {
  GlInfo info;
  ASSERT_TRUE(QueryGlInfo(GlMode::Headless, &info)) << "no headless OpenGL context";
  testsupport::TempProgramDir dir;
  ASSERT_TRUE(testsupport::MountDemoArchive()) << "run `make build` first";
  ScopedSystem use(GlSystem(GlMode::Headless));

  ASSERT_GE(testsupport::StartDevice(kW, kH), 0);
  crBuildFogTable(4.0f);
  crFadeRange = 4096.0f;
  crFadeScale = 256.0f / 4096.0f;

  ConstAnim* anim = ConstAnim::get_mission("data\\units\\demo_tank", "demo_tank.ani");
  ASSERT_NE(anim, nullptr);
  EXPECT_GE(anim->find_node("_shot01"), 0);
  EXPECT_TRUE(anim->is_mirrored(anim->find_node("track_r")));

  // Day start 0.25 of 12000 s: game time 3000 s is noon, 9000 s midnight.
  std::vector<uint32_t> noon = DrawVehicle(anim, 3000.0f);
  std::vector<uint32_t> night = DrawVehicle(anim, 9000.0f);
  std::string out = testsupport::TestOutputDir("render");
  testsupport::WritePng(out + "/demo_tank_noon.png", kW, kH, noon.data());
  testsupport::WritePng(out + "/demo_tank_night.png", kW, kH, night.data());

  auto at = [](const std::vector<uint32_t>& px, int x, int y) { return px[size_t(y) * kW + x]; };
  // The corner shows the clear colour; the middle shows the hull, darker at night.
  EXPECT_EQ(at(noon, 2, 2) & 0xFFFFFFu, 0x303848u);
  EXPECT_EQ(at(night, 2, 2) & 0xFFFFFFu, 0x303848u);
  int covered = 0, brighter = 0;
  for (int y = kH / 3; y < 2 * kH / 3; y += 4)
    for (int x = kW / 3; x < 2 * kW / 3; x += 4) {
      if ((at(noon, x, y) & 0xFFFFFFu) == 0x303848u) continue;
      ++covered;
      if (Brightness(at(noon, x, y)) > Brightness(at(night, x, y))) ++brighter;
    }
  EXPECT_GT(covered, 100);
  EXPECT_GT(brighter, covered * 3 / 4);

  ConstAnim::release_mission();
  ConstMesh::release_mission();
  crFreeVertexBuffer(crGetVertexBuffer());
  crShutdown();
  theFileLibrary().UnmountAll();
}

}  // namespace
