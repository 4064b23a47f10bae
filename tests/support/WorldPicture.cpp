/*
 * Draws the running mission's world through the game's own renderers, either into a frame the
 * caller has begun (DrawViewWorld) or as a whole frame whose pixels are returned (DrawWorld). Both
 * set the camera and frustum first, then update the visible set, then draw terrain, objects and
 * water. Both need a loaded grid, and a failed check is recorded without stopping the drawing.
 */
#include "support/WorldPicture.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/EntityUpdate.h"
#include "core/RunFrame.h"
#include "objects/Entity.h"
#include "render/DrawRecords.h"
#include "render/LensFlares.h"
#include "render/MapEnvironment.h"
#include "render/ObjectMeshRenderer.h"
#include "render/Particle.h"
#include "render/ParticleServices.h"
#include "render/TransparentObject.h"
#include "render/cr.h"
#include "screens/GameView.h"
#include "services/GameRandom.h"
#include "support/DemoDevice.h"
#include "terrain/Grid.h"

using namespace d3d7;

namespace testsupport {

void DrawViewWorld(int width, int height) {
  Grid& grid = *theGrid;
  const GameView& view = theGameView();
  crSetViewport(0, 0, width, height);
  const Vec3 eye = view.CameraPoint();
  const float yaw = view.yaw, pitch = view.pitch;
  // The target lies one unit from the eye: yaw 0 and pitch 0 look along +z, and a positive pitch
  // looks down.
  const Vec3 target{eye.x + std::sin(yaw) * std::cos(pitch), eye.y - std::sin(pitch),
                    eye.z + std::cos(yaw) * std::cos(pitch)};
  LookFromTo(eye, target, theCameraController().fieldOfView, 2.0f, float(grid.get_view_distance()));
  crBuildFrustum(Frustum);
  grid.sky().reset = 1;
  grid.update_visible_set();
  grid.update_sky();
  EXPECT_EQ(grid.render_frame(), 0);
  crSetRenderState(rs::ZEnable, zbuf::True);
  for (Entity* e = grid.visible_objects(); e; e = e->nextVisible)
    if (e->renderer) e->renderer->draw();
  FlushDrawRecords();
  FlushDrawRecordsEnv();
  grid.draw_water();
}

std::vector<uint32_t> DrawWorld(int width, int height, const Vec3& eye, const Vec3& target, WorldLayers layers) {
  Grid& grid = *theGrid;
  MapEnvironment& env = theMapEnvironment();
  // One reading of the game time serves both the daylight and the particles, so they show the same
  // moment.
  const float time = theFrameClock().gameTime;
  // The render generator starts from the same seed in each call, so its draws do not depend on
  // earlier pictures.
  korv::srand_render(5);
  env.update_daytime(time);
  // The game view's camera is not put back afterwards.
  theGameView().PlaceCamera(eye);
  grid.sky().reset = 1;

  crSetClearColor(0x00000000);
  EXPECT_EQ(crBeginFrame(), 0);
  crSetViewport(0, 0, width, height);
  LookFromTo(eye, target, theCameraController().fieldOfView, 2.0f, float(grid.get_view_distance()));
  crBuildFrustum(Frustum);
  crSetRenderState(rs::FogColor, env.far_rgb);
  crSetRenderState(rs::FogTableMode, fogmode::None);

  grid.update_visible_set();
  grid.update_sky();
  UpdateEntityEmitters();
  UpdateParticles(time);

  EXPECT_EQ(grid.render_frame(), 0);
  crSetRenderState(rs::ZEnable, zbuf::True);
  ClearTransparentObjects();
  // With layers.objects off the loop ends at once. Buildings drawn by state go through Render even
  // without a renderer; the other entities need one.
  for (Entity* e = grid.visible_objects(); layers.objects && e; e = e->nextVisible)
    if (layers.buildingsByState && e->IsBuilding())
      e->Render(0);
    else if (e->renderer)
      e->renderer->draw();
  FlushDrawRecords();
  FlushDrawRecordsEnv();
  grid.draw_water();
  if (layers.rays) grid.draw_rays();
  DrawTransparentObjects();
  DrawParticles();
  if (layers.weather) grid.draw_precipitation();
  DrawLensFlares();
  EXPECT_EQ(crEndFrame(false), 0);
  // The pixels are read only after the frame has ended, when all layers are in the buffer.
  return ReadBackBuffer(width, height);
}

}  // namespace testsupport
