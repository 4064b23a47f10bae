#include "IsleScene.h"

#include <gtest/gtest.h>

#include "core/RunFrame.h"
#include "objects/Entity.h"
#include "render/DrawRecords.h"
#include "render/TransparentObject.h"
#include "render/cr.h"

using namespace d3d7;
#include "screens/GameView.h"
#include "services/GameRandom.h"
#include "support/DemoDevice.h"
#include "terrain/Grid.h"
#include "terrain/TerrainCamera.h"

namespace objecttest {

std::vector<uint32_t> DrawIsleScene(Grid* grid, const Vec3& eye, const Vec3& target, bool entities, float gameTime) {
  FrameClock& clk = theFrameClock();
  clk.gameTime = clk.realTime = gameTime;
  clk.gameDelta = 0.05f;
  terraintest::NoonLight();
  korv::srand(5);
  theGameView().cameraPos = eye;
  crSetClearColor(0x00000000);
  EXPECT_EQ(crBeginFrame(), 0);
  crSetViewport(0, 0, kSceneW, kSceneH);
  terraintest::SetTerrainCamera(eye, target, float(grid->get_view_distance()));
  grid->update_visible_set();
  grid->update_sky();
  EXPECT_EQ(grid->render_frame(), 0);
  // The terrain's last passes leave depth writes off; the models need them.
  crSetRenderState(rs::ZEnable, zbuf::True);
  crSetRenderState(rs::ZWriteEnable, 1);
  ClearTransparentObjects();
  for (Entity* e = grid->visible_objects(); entities && e; e = e->nextVisible) e->Render(0);
  FlushDrawRecords();
  FlushDrawRecordsEnv();
  grid->draw_water();
  DrawTransparentObjects();
  EXPECT_EQ(crEndFrame(false), 0);
  return testsupport::ReadBackBuffer(kSceneW, kSceneH);
}

}  // namespace objecttest
