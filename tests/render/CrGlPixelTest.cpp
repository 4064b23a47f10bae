// The render layer on headless OpenGL: a coloured triangle list in 3D and a 2D rectangle, drawn
// through crInit / crSetMode, the batches and the matrices, then checked pixel by pixel.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <vector>

#include "platform/d3d7/GlSystem.h"
#include "platform/d3d7/RecordingSystem.h"
#include "render/cr.h"
#include "support/DemoDevice.h"
#include "support/PngWriter.h"
#include "support/TestSupport.h"

using namespace d3d7;

namespace {

void Put(float x, float y, float z, uint32_t colour) {
  StdVertex v = {x, y, z, colour, 0xFF000000u, 0.0f, 0.0f};
  std::memcpy(crVertexPtr, &v, sizeof v);
  crVertexPtr += sizeof v;
}

TEST(CrGl, TriangleAnd2DRectangleHeadless) {
  GlInfo info;
  ASSERT_TRUE(QueryGlInfo(GlMode::Headless, &info)) << "no headless OpenGL context";
  testsupport::TempProgramDir dir;
  ScopedSystem use(GlSystem(GlMode::Headless));

  ASSERT_EQ(crInit(nullptr, false), 0);
  DDDeviceInfo* drv = crGetDeviceList();
  ASSERT_TRUE(drv && drv->devices);
  EXPECT_TRUE(std::filesystem::exists(dir.path() + "/cr_cache.bin"));
  crSelectDevice(drv, drv->devices);
  ASSERT_EQ(crSetMode(640, 480, 32, 24, 8, 0, 1), 0);
  crSetVertexBufferSize(3000);
  ASSERT_EQ(crSelectVertexBuffer(crCreateVertexBuffer(0x1C2, 3000)), 28);
  crDeviceLost = 1;

  crSetClearColor(0x00202020);
  ASSERT_EQ(crBeginFrame(), 0);
  crResetFrameCounters();
  crSetRenderMode(0);
  crTBind(-1, 0);
  crSetRenderState(rs::ZEnable, zbuf::True);
  crSetRenderState(rs::ZWriteEnable, 1);
  crSetRenderState(rs::CullMode, cull::None);
  crSetRenderState(rs::FogEnable, 0);

  // A red triangle ten units in front of the camera, a blue one behind it.
  Vec3 eye = {0, 0, -10}, target = {0, 0, 0}, up = {0, 1, 0};
  crMatrixMode(CR_MATRIX_VIEW);
  crLoadIdentity();
  crLookAt(&eye, &target, &up);
  crMatrixMode(CR_MATRIX_PROJECTION);
  crLoadIdentity();
  crPerspective(float(M_PI) / 2.0f, -1.0f, 1.0f, 100.0f);
  crMatrixMode(CR_MATRIX_WORLD);
  crLoadIdentity();
  crBeginPrimitive(6, prim::TriangleList);
  Put(-5, -5, 0, 0xFFFF0000u);
  Put(0, 5, 0, 0xFFFF0000u);
  Put(5, -5, 0, 0xFFFF0000u);
  Put(-20, -20, 5, 0xFF0000FFu);
  Put(0, 20, 5, 0xFF0000FFu);
  Put(20, -20, 5, 0xFF0000FFu);
  crEndPrimitive(false);

  // A green rectangle from pixel (20, 20) to (100, 60) in 2D mode.
  crBegin2D();
  crBeginPrimitive(6, prim::TriangleList);
  Put(20, 20, 0, 0xFF00FF00u);
  Put(100, 20, 0, 0xFF00FF00u);
  Put(20, 60, 0, 0xFF00FF00u);
  Put(100, 20, 0, 0xFF00FF00u);
  Put(100, 60, 0, 0xFF00FF00u);
  Put(20, 60, 0, 0xFF00FF00u);
  crEndPrimitive(false);
  crEnd2D();
  EXPECT_EQ(crGetFrameTriangles(), 4);
  ASSERT_EQ(crEndFrame(false), 0);

  std::vector<uint32_t> px = testsupport::ReadBackBuffer(640, 480);
  testsupport::WritePng(testsupport::TestOutputDir("render") + "/cr_gl_frame.png", 640, 480,
                        px.data());

  auto at = [&](int x, int y) { return px[size_t(y) * 640 + x] & 0xFFFFFFu; };
  struct {
    int x, y;
    uint32_t rgb;
  } rows[] = {
      {320, 260, 0xFF0000},  // the near triangle hides the far one
      {480, 336, 0x0000FF},  // the far one shows beside it
      {630, 100, 0x202020},  // background
      {20, 20, 0x00FF00},    // the rectangle's top-left pixel
      {99, 59, 0x00FF00},    // and its bottom-right one
      {19, 20, 0x202020},
      {20, 19, 0x202020},
      {100, 40, 0x202020},
      {60, 60, 0x202020},
  };
  for (const auto& r : rows) EXPECT_EQ(at(r.x, r.y), r.rgb) << r.x << "," << r.y;

  crFreeVertexBuffer(crGetVertexBuffer());
  crShutdown();

  // The next start reuses the cache: the file is not written again.
  struct stat before, after;
  ASSERT_EQ(::stat((dir.path() + "/cr_cache.bin").c_str(), &before), 0);
  ASSERT_EQ(crInit(nullptr, false), 0);
  ASSERT_NE(crGetDeviceList(), nullptr);
  ASSERT_EQ(::stat((dir.path() + "/cr_cache.bin").c_str(), &after), 0);
  EXPECT_EQ(before.st_ino, after.st_ino);
  crShutdown();
}

}  // namespace
