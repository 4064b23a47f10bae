// Frames, the state caches and presets, texture binding, lost-device recovery.
#include <cstring>
#include <string>

#include "CrFakeFixture.h"
#include "render/CrRenderer.h"
#include "render/CrTexture.h"

using namespace d3d7;
using crtest::CrFake;

namespace {

using StateCache = CrFake;

// The caches drop a call that repeats the last value sent, so two equal calls reach the device
// once. Setting the mode again must make them forget, because the same two calls are expected to
// go through afterwards.
TEST_F(StateCache, AStateReachesTheDeviceOnceAndAgainAfterSetMode) {
  ASSERT_EQ(Open(), 0);
  // Count looks at what was recorded since the last clear, so the calls made while opening have to
  // go first.
  fake.ClearCalls();
  crSetRenderState(rs::ZEnable, 1);
  crSetRenderState(rs::ZEnable, 1);
  crSetTextureStageState(1, tss::ColorOp, top::Modulate);
  crSetTextureStageState(1, tss::ColorOp, top::Modulate);
  EXPECT_EQ(fake.Count("Device::SetRenderState"), 1u);
  EXPECT_EQ(fake.Count("Device::SetTextureStageState"), 1u);
  ASSERT_EQ(crSetMode(640, 480, 32, 24, 8, 0, 1), 0);
  fake.ClearCalls();
  crSetRenderState(rs::ZEnable, 1);
  crSetTextureStageState(1, tss::ColorOp, top::Modulate);
  EXPECT_EQ(fake.Count("Device::SetRenderState"), 1u);
  EXPECT_EQ(fake.Count("Device::SetTextureStageState"), 1u);
}

struct Row {
  int stage;  // -1: render state
  uint32_t type, value;
};

// Asks the device instead of the caches, so a row passes on the value that really arrived. The
// start value 0xDEAD matters because many expected values are 0: a getter that left v alone would
// then fail the comparison.
uint32_t DeviceValue(const Row& r) {
  uint32_t v = 0xDEAD;
  if (r.stage < 0)
    crGetDevice()->GetRenderState(r.type, &v);
  else
    crGetDevice()->GetTextureStageState(uint32_t(r.stage), r.type, &v);
  return v;
}

TEST_F(StateCache, PresetRows) {
  ASSERT_EQ(Open(), 0);
  const uint32_t D = ta::Diffuse, T = ta::Texture, C = ta::Current;
  // Stages 1 and 2 as the one-texture presets must leave them. Preset 4 is exempt further down,
  // because it uses stage 1 for its second texture.
  const std::vector<Row> disabled12 = {
      {1, tss::ColorOp, top::Disable}, {1, tss::AlphaOp, top::Disable}, {1, tss::ColorArg1, D},
      {1, tss::AlphaArg2, D},          {2, tss::ColorOp, top::Disable}, {2, tss::AlphaOp, top::Disable}};
  struct Preset {
    // The number passed to crSetRenderMode. A row names a state that is checked; a state missing
    // from a preset's rows is not looked at for that preset.
    int number;
    std::vector<Row> rows;
  } presets[] = {
      {0,
       {{-1, rs::AlphaBlendEnable, 0}, {-1, rs::SrcBlend, blend::One}, {-1, rs::DestBlend, blend::Zero},
        {-1, rs::AlphaTestEnable, 0}, {0, tss::ColorOp, top::Modulate}, {0, tss::ColorArg1, T},
        {0, tss::ColorArg2, D}}},
      {1,
       {{-1, rs::AlphaBlendEnable, 1}, {-1, rs::SrcBlend, blend::SrcAlpha},
        {-1, rs::DestBlend, blend::InvSrcAlpha}, {-1, rs::AlphaTestEnable, 1},
        {-1, rs::AlphaRef, 0}, {-1, rs::AlphaFunc, cmp::Greater}, {0, tss::ColorOp, top::Modulate},
        {0, tss::AlphaOp, top::Modulate}, {0, tss::AlphaArg1, T}, {0, tss::AlphaArg2, D}}},
      {2,
       {{-1, rs::AlphaBlendEnable, 1}, {-1, rs::SrcBlend, blend::Zero},
        {-1, rs::DestBlend, blend::SrcColor}, {-1, rs::AlphaFunc, cmp::Greater},
        {0, tss::ColorOp, top::Modulate}, {0, tss::AlphaOp, top::SelectArg1}, {0, tss::AlphaArg1, T}}},
      {3,
       {{-1, rs::AlphaBlendEnable, 1}, {-1, rs::SrcBlend, blend::SrcAlpha},
        {-1, rs::CullMode, cull::CCW}, {-1, rs::ZWriteEnable, 0}, {-1, rs::ZEnable, 0},
        {-1, rs::SpecularEnable, 0}, {-1, rs::FogEnable, 0}, {0, tss::AddressU, address::Clamp},
        {0, tss::AddressV, address::Clamp}, {0, tss::AlphaOp, top::Modulate}}},
      // Two textures: the alpha passes through instead of being disabled under a live colour.
      {4,
       {{-1, rs::AlphaBlendEnable, 0}, {-1, rs::AlphaTestEnable, 0},
        {0, tss::ColorOp, top::SelectArg1}, {0, tss::ColorArg1, T}, {0, tss::AlphaOp, top::SelectArg1},
        {0, tss::AlphaArg1, T}, {1, tss::ColorOp, top::Modulate}, {1, tss::ColorArg1, T},
        {1, tss::ColorArg2, C}, {1, tss::AlphaOp, top::SelectArg2}, {1, tss::AlphaArg2, C},
        {2, tss::ColorOp, top::Disable}}},
  };
  // The device stays open across the loop, so each preset is laid over the states left by the one
  // before. A preset that forgot to set one of its rows could still pass if its predecessor left
  // the same value, so the order of the table has some weight.
  for (const Preset& p : presets) {
    SCOPED_TRACE(testing::Message() << "preset " << p.number);
    crSetRenderMode(7);  // coordinate indices only
    crSetRenderMode(p.number);
    // Each stage must read the coordinate set with its own number. The 0 in the row is only a
    // filler, since DeviceValue does not read the value field.
    for (int stage = 0; stage < 3; ++stage)
      EXPECT_EQ(DeviceValue({stage, tss::TexCoordIndex, 0}), uint32_t(stage));
    for (const Row& r : p.rows) {
      SCOPED_TRACE(testing::Message() << "stage " << r.stage << " state " << r.type);
      EXPECT_EQ(DeviceValue(r), r.value);
    }
    if (p.number != 4) {
      for (const Row& r : disabled12) EXPECT_EQ(DeviceValue(r), r.value);
    }
  }
}

TEST_F(StateCache, TextureBindingSkipsTheSameSurfaceAndUnbindsOutOfRange) {
  ASSERT_EQ(Open(), 0);
  SurfaceDesc d;
  // The flags say which fields of the descriptor are filled in, so a field set below needs its
  // flag here.
  d.flags = sd::Caps | sd::Width | sd::Height | sd::PixelFormat;
  d.caps.caps = caps::Texture;
  d.width = d.height = 8;
  d.pixelFormat = standard::A8R8G8B8();
  Surface* tex = nullptr;
  ASSERT_EQ(crGetDirectDraw()->CreateSurface(d, &tex), kOk);
  crTSetSurface(5, tex);
  // The test gives up its own reference before binding. The slot must therefore hold the surface
  // alive by itself until crShutdown.
  tex->Release();
  fake.ClearCalls();
  // The result tells whether a call went to the device. Slot 5 binds, its repeat is skipped, -1
  // binds the null texture. 2048 also means null, which is already bound, so it returns false
  // although crTBound now reports 2048.
  EXPECT_TRUE(crTBind(5, 0));
  EXPECT_FALSE(crTBind(5, 0));
  EXPECT_EQ(crTBound(0), 5);
  EXPECT_TRUE(crTBind(-1, 0));
  EXPECT_EQ(fake.Last("Device::SetTexture")->args[1], 0);
  EXPECT_FALSE(crTBind(2048, 0));
  EXPECT_EQ(crTBound(0), 2048);
  EXPECT_TRUE(crTBind(5, 0));
  EXPECT_TRUE(crTBind(2048, 0));
  // The four calls come from 5, -1, 5 again and the last 2048. The repeated 5 and the first 2048
  // add none.
  EXPECT_EQ(fake.Count("Device::SetTexture"), 4u);
  crShutdown();  // drops the texture before the fixture checks for leaks
}

using Frames = CrFake;

// The fake clock in milliseconds. It lives outside the test because FakeTicks takes no arguments
// and can reach nothing local.
uint32_t gTicks = 0;
uint32_t FakeTicks() { return gTicks; }

// Depth is cleared in each row and stencil joins when the mode has stencil bits. The colour
// decides about the target: opaque black 0xFF000000 leaves it out, while 0x00000000 and 0x00102030
// clear it.
TEST_F(Frames, ClearTargetsFollowTheClearColourAndStencil) {
  struct {
    int stencil;
    uint32_t colour;
    uint32_t flags;
  } rows[] = {{8, 0xFF000000, clear::ZBuffer | clear::Stencil},
              {0, 0xFF000000, clear::ZBuffer},
              {0, 0x00000000, clear::ZBuffer | clear::Target},
              {8, 0x00102030, clear::ZBuffer | clear::Stencil | clear::Target}};
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << std::hex << r.colour << " stencil " << r.stencil);
    ASSERT_EQ(Open(640, 480, 1, 24, r.stencil), 0);
    // Marking the device lost sends the next crBeginFrame through recovery, which makes the
    // surfaces valid. Without valid surfaces and without this mark it would return -1 and clear
    // nothing.
    crDeviceLost = 1;
    crSetClearColor(r.colour);
    ASSERT_EQ(crBeginFrame(), 0);
    const Call* c = fake.Last("Device::Clear");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->args[1], r.flags);
    EXPECT_EQ(c->args[2], r.colour);
    EXPECT_EQ(crEndFrame(true), 0);
  }
}

TEST_F(Frames, FrameRateWindow) {
  ASSERT_EQ(Open(), 0);
  crSetTickSource(FakeTicks);
  gTicks = 100000;
  crBeginFrame();  // closes whatever window was open
  for (int i = 0; i < 50; ++i) {
    gTicks = 100000 + uint32_t(i) * 20;
    crBeginFrame();
    crEndFrame(false);
  }
  // The window opened at 100000 and 50 frames began in it, at 100000 to 100980. This frame comes
  // 1001 ms after the opening and closes it: 50 / 1.001 = 49.95, which the whole-number getter
  // reports as 50.
  gTicks = 101001;
  crBeginFrame();
  crEndFrame(false);
  EXPECT_NEAR(crGetFpsExact(), 49.95f, 0.01f);
  EXPECT_EQ(crGetFps(), 50);
  // The tick source outlives the test, so the frozen clock is taken out again.
  crSetTickSource(nullptr);
}

// The codes follow the stages of a loss: -3 when the loss is first noticed, -2 while the device
// cannot be restored, 0 once recovery has worked. Recovery also has to create the one vertex
// buffer again with its old capacity of 3000.
TEST_F(Frames, LostDeviceIsRecoveredWithItsVertexBuffers) {
  OpenWithBuffer();
  ASSERT_EQ(crBeginFrame(), 0);
  ASSERT_EQ(crEndFrame(true), 0);
  EXPECT_EQ(crSurfacesValid, 1);

  fake.LoseDevice(false);
  EXPECT_EQ(crBeginFrame(), -3);
  EXPECT_EQ(crSurfacesValid, 0);
  EXPECT_EQ(crDeviceLost, 1);
  EXPECT_EQ(crEndFrame(true), 0);  // nothing while invalid
  EXPECT_EQ(crBeginFrame(), -2);   // cannot restore yet
  fake.AllowRestore(true);
  fake.ClearCalls();
  EXPECT_EQ(crBeginFrame(), 0);
  EXPECT_EQ(fake.Count("Direct3D::CreateVertexBuffer"), 1u);
  EXPECT_EQ(crGetVertexBufferCapacity(0), 3000);
  EXPECT_EQ(crEndFrame(true), 0);

  // A deactivated application draws nothing until activation marks the device lost.
  crSurfacesValid = 0;
  EXPECT_EQ(crBeginFrame(), -1);
  // Invalid surfaces alone do not start a recovery; crDeviceLost does. That is why the call above
  // gave -1 and the next one succeeds.
  crDeviceLost = 1;
  EXPECT_EQ(crBeginFrame(), 0);
  crEndFrame(true);
}

// OpenWithBuffer leaves the device marked lost, so the first crBeginFrame already restores the
// surfaces. When that fails the mark must stay set, or the next frame would not try again. The
// injected failure covers a single call, so the second attempt succeeds.
TEST_F(Frames, FailedRestoreReturnsMinusOne) {
  OpenWithBuffer();
  fake.FailNext("DirectDraw::RestoreAllSurfaces");
  EXPECT_EQ(crBeginFrame(), -1);
  EXPECT_EQ(crDeviceLost, 1);
  EXPECT_EQ(crBeginFrame(), 0);
  crEndFrame(false);
}

TEST_F(Frames, StatisticsTextNeedsBothQueries) {
  OpenWithBuffer();
  crShowTextureStats(1);
  ASSERT_EQ(crBeginFrame(), 0);
  // One failed query has to leave the text empty, not half filled. The text is made in crEndFrame,
  // so the failure is armed just before it.
  fake.FailNext("Device::GetInfo", kErrUnsupported);
  crEndFrame(true);
  EXPECT_STREQ(crGetStatsText(), "");
  ASSERT_EQ(crBeginFrame(), 0);
  crEndFrame(true);
  // Searching backwards from position 0 can match only at the start, which makes this a test for
  // the prefix.
  EXPECT_EQ(std::string(crGetStatsText()).rfind("NumEvicts:", 0), 0u);
  EXPECT_NE(std::strstr(crGetStatsText(), "\n\nNumLoads:"), nullptr);
  crShowTextureStats(0);
}

// The table falls from 255 to 0. With 1 the fall is a straight line, so the middle entry is 127.
// With 2 the distance is squared: half way, about a quarter is lost, and 255 - 64 = 191.
TEST(CrFog, TableEnds) {
  crBuildFogTable(1.0f);
  EXPECT_EQ(crFadeTable[0], 255);
  EXPECT_EQ(crFadeTable[128], 127);
  EXPECT_EQ(crFadeTable[255], 0);
  crBuildFogTable(2.0f);
  EXPECT_EQ(crFadeTable[128], 191);
}

using StateBlocks = CrFake;

// Handles are table indices, and a new block takes the lowest free one. A handle that is out of
// range or already deleted gives -1, while a failure of the device itself gives -2.
TEST_F(StateBlocks, CreateApplyDelete) {
  ASSERT_EQ(Open(), 0);
  int a = crCreateStateBlock();
  int b = crCreateStateBlock();
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 1);
  EXPECT_EQ(crApplyStateBlock(a), 0);
  EXPECT_EQ(crDeleteStateBlock(a), 0);
  EXPECT_EQ(crApplyStateBlock(a), -1);
  EXPECT_EQ(crDeleteStateBlock(1024), -1);
  EXPECT_EQ(crApplyStateBlock(-1), -1);
  EXPECT_EQ(crCreateStateBlock(), 0);  // entry 0 is free again
  fake.FailNext("Device::ApplyStateBlock");
  EXPECT_EQ(crApplyStateBlock(b), -2);
  fake.FailNext("Device::CreateStateBlock");
  EXPECT_EQ(crCreateStateBlock(), -2);
  // An applied block changed states behind the caches: the next set goes through.
  crSetRenderState(rs::FogEnable, 1);
  EXPECT_EQ(crApplyStateBlock(b), 0);
  fake.ClearCalls();
  // This is the value set before the block was applied. A cache that still remembered it would
  // swallow the call and the count would be 0.
  crSetRenderState(rs::FogEnable, 1);
  EXPECT_EQ(fake.Count("Device::SetRenderState"), 1u);
  // Entry 0 is in use again, by the block created after a was deleted, so it needs its own delete.
  crDeleteStateBlock(0);
  crDeleteStateBlock(b);
}

// A fresh mode gives a viewport covering the whole screen, and a viewport set later is returned as
// it was given.
TEST_F(StateBlocks, ViewportAndClipPlanes) {
  ASSERT_EQ(Open(800, 600), 0);
  int x, y, w, h;
  crGetViewport(&x, &y, &w, &h);
  EXPECT_EQ(w, 800);
  EXPECT_EQ(h, 600);
  EXPECT_EQ(crSetViewport(10, 20, 100, 50), 0);
  crGetViewport(&x, &y, &w, &h);
  EXPECT_EQ(x, 10);
  EXPECT_EQ(h, 50);
  EXPECT_EQ(crSetClipPlane(0, 0, 1, 0, -5), 0);
  fake.ClearCalls();
  EXPECT_EQ(crEnableClipPlanes(1), 0);
  EXPECT_EQ(crEnableClipPlanes(1), 0);
  EXPECT_EQ(fake.Count("Device::SetRenderState"), 2u);  // the cache is bypassed
}

}  // namespace
