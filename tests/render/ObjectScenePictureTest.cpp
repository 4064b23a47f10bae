// Demo vehicles and the demo factory on the demo isle with their smoke, fire and sparks, drawn
// through the object renderer, the draw-record flush, the transparent list and the particle pass
// on headless OpenGL. The picture goes to build/test-output/render.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "core/PlayerTable.h"
#include "objects/Entity.h"
#include "platform/d3d7/D3d7Types.h"
#include "platform/d3d7/GlSystem.h"
#include "platform/d3d7/RecordingSystem.h"
#include "platform/fs/Fs.h"
#include "render/ConstAnim.h"
#include "render/ConstMesh.h"
#include "render/Cr2D.h"
#include "render/CrTexture.h"
#include "render/DrawRecords.h"
#include "render/MapEnvironment.h"
#include "render/ObjectMeshRenderer.h"
#include "render/Particle.h"
#include "render/ParticleEmitter.h"
#include "render/TransparentObject.h"
#include "render/cr.h"
#include "scenario/UnitTemplate.h"
#include "services/FileLibrary.h"
#include "screens/EntityRendering.h"
#include "services/GameRandom.h"
#include "support/PngWriter.h"
#include "support/DemoDevice.h"
#include "support/TestSupport.h"
#include "terrain/Grid.h"
#include "tools/mkdemo/IsleGen.h"

using namespace d3d7;

namespace {

constexpr int kW = 640, kH = 400;

struct SceneObject {
  Entity entity;
  ObjectMeshRenderer renderer;
};

// The ground under the view as flat-shaded cells: sand, grass and rock by height, sea below 40.
void DrawTerrain(const Grid& grid) {
  crSetRenderMode(0);
  crSetRenderState(rs::CullMode, cull::None);
  crTBind(-1, 0);
  crMatrixMode(CR_MATRIX_WORLD);
  crLoadIdentity();
  const float x0 = 200, z0 = 150, step = 8;
  const int n = 100;
  auto colour = [](float h, float shade) {
    uint32_t r, g, b;
    if (h <= 40.5f) r = 40, g = 90, b = 170;
    else if (h < 48) r = 190, g = 175, b = 120;
    else if (h < 100) r = 80, g = 140, b = 60;
    else r = 140, g = 135, b = 130;
    auto s = [shade](uint32_t c) { return std::min(255u, uint32_t(float(c) * shade)); };
    return 0xFF000000u | s(r) << 16 | s(g) << 8 | s(b);
  };
  for (int row = 0; row < n; ++row) {
    crBeginPrimitive(n * 6, prim::TriangleList);
    ASSERT_NE(crVertexPtr, nullptr);
    for (int col = 0; col < n; ++col) {
      float x = x0 + float(col) * step, z = z0 + float(row) * step;
      float h[4] = {grid.height_at(x, z), grid.height_at(x + step, z), grid.height_at(x + step, z + step),
                    grid.height_at(x, z + step)};
      float shade = std::clamp(0.85f + (h[0] - h[1]) * 0.04f + (h[0] - h[3]) * 0.03f, 0.5f, 1.2f);
      uint32_t c = colour((h[0] + h[2]) * 0.5f, shade);
      const float px[4] = {x, x + step, x + step, x}, pz[4] = {z, z, z + step, z + step};
      for (int k : {0, 1, 2, 0, 2, 3}) {
        StdVertex v = {px[k], h[k], pz[k], c, 0xFF000000u, 0, 0};
        std::memcpy(crVertexPtr, &v, sizeof v);
        crVertexPtr += sizeof v;
      }
    }
    crEndPrimitive(false);
  }
}

std::vector<uint32_t> ReadBack() {
  return testsupport::ReadBackBuffer(kW, kH);
}

std::vector<uint32_t> DrawScene(const Grid& grid, std::vector<std::unique_ptr<SceneObject>>& objects, bool particles) {
  crSetClearColor(0x0080A8D0);
  EXPECT_EQ(crBeginFrame(), 0);
  crSetRenderState(rs::ZEnable, zbuf::True);
  crSetRenderState(rs::ZWriteEnable, 1);
  crSetRenderState(rs::FogEnable, 0);
  Vec3 eye = {430, 230, 260}, target = {680, 55, 520}, up = {0, 1, 0};
  crMatrixMode(CR_MATRIX_VIEW);
  crLoadIdentity();
  crLookAt(&eye, &target, &up);
  crMatrixMode(CR_MATRIX_PROJECTION);
  crLoadIdentity();
  crPerspective(float(M_PI) / 3.0f, float(kH) / float(kW), 2.0f, 3000.0f);
  crUpdateCamera();
  DrawTerrain(grid);

  ClearTransparentObjects();
  crSetRenderMode(0);
  crSetRenderState(rs::CullMode, cull::CW);
  for (auto& o : objects) o->renderer.draw();
  FlushDrawRecords();
  DrawTransparentObjects();
  if (particles) DrawParticles();
  EXPECT_EQ(crEndFrame(false), 0);
  return ReadBack();
}

TEST(ObjectScenePicture, VehiclesWithSmokeAndFireOnTheDemoIsle) {
  GlInfo info;
  ASSERT_TRUE(QueryGlInfo(GlMode::Headless, &info)) << "no headless OpenGL context";
  testsupport::TempProgramDir dir;  // what the renderer writes (its device cache) stays out of the tree
  ASSERT_TRUE(testsupport::MountDemoArchive()) << "run `make build` first";
  ScopedSystem use(GlSystem(GlMode::Headless));
  ASSERT_GE(testsupport::StartDevice(kW, kH), 0);
  crBuildFogTable(4.0f);
  crFadeRange = 4096.0f;
  crFadeScale = 256.0f / 4096.0f;
  MapEnvironment& env = theMapEnvironment();
  env.set_defaults();
  env.times_to_seconds();
  env.update_daytime(3600.0f);  // early afternoon

  PlayerTable& players = thePlayerTable();
  players.records[0].Reset();
  players.records[0].isle_directory = kDemoIsleDir;
  auto grid = std::make_unique<Grid>("data\\maps\\demo", "data\\maps\\demo", "default");
  theGrid = grid.get();
  SetParticleDir("data\\particles\\");
  EXPECT_STREQ(GetParticleDir(), "data\\particles");
  korv::srand(12345);

  ConstAnim* tank = ConstAnim::get_mission("data\\units\\demo_tank", "demo_tank.ani");
  ConstAnim* factory = ConstAnim::get_mission("data\\buildings\\demo_factory", "demo_factory.ani");
  ASSERT_TRUE(tank && factory);
  ASSERT_GE(tank->find_node("fire_engine"), 0);
  ASSERT_NE(tank->node_emitter(tank->find_node("smoke_exhaust")), nullptr);
  UnitTemplate unitTmpl, buildingTmpl;
  unitTmpl.footprint.size = 40;
  buildingTmpl.footprint.size = 70;
  struct Place {
    ConstAnim* anim;
    float x, z, turn;
  } places[] = {{tank, 640, 470, 0.5f}, {tank, 720, 430, 2.2f}, {tank, 575, 540, -0.7f}, {factory, 780, 580, 0.3f}};
  std::vector<std::unique_ptr<SceneObject>> objects;
  for (const Place& p : places) {
    auto o = std::make_unique<SceneObject>();
    Entity& e = o->entity;
    e.tmpl = p.anim == tank ? &unitTmpl : &buildingTmpl;
    e.props.mesh = p.anim;
    e.props.anim_position.x = p.x;
    e.props.anim_position.z = p.z;
    e.props.anim_position.y = grid->height_at(p.x, p.z);
    Vec3 yAxis = {0, 1, 0};
    e.props.orientation.FromAxisAngle(&yAxis, p.turn);
    e.props.cell_x0 = int(p.x - 48 + 65536) / 64, e.props.cell_x1 = int(p.x + 48 + 65536) / 64;
    e.props.cell_y0 = int(p.z - 48 + 65536) / 64, e.props.cell_y1 = int(p.z + 48 + 65536) / 64;
    e.props.node_effects.assign(size_t(p.anim->node_count()), -1);
    StartEntityEmitters(&e, 0.0f);
    objects.push_back(std::move(o));
  }
  ASSERT_GE(objects[0]->entity.props.node_effects[size_t(tank->find_node("smoke_exhaust"))], 1);
  // Three seconds of effects; then the objects bind their renderers, lit with the flames' lights.
  for (int k = 0; k <= 30; ++k) {
    for (auto& o : objects) PlaceEntityEmitters(&o->entity);
    MoveParticlesWithEmitters();
    UpdateParticles(float(k) * 0.1f);
  }
  EXPECT_GT(GetParticleCount(), 100);
  for (auto& o : objects) o->renderer.bind(&o->entity);

  std::vector<uint32_t> plain = DrawScene(*grid, objects, false);
  std::vector<uint32_t> smoky = DrawScene(*grid, objects, true);
  std::string out = testsupport::TestOutputDir("render");
  testsupport::WritePng(out + "/demo_isle_objects.png", kW, kH, plain.data());
  testsupport::WritePng(out + "/demo_isle_smoke_fire.png", kW, kH, smoky.data());

  // The sky shows in the top corner; the effects change a good part of the picture, with flames
  // brighter and redder than anything of the plain scene around them.
  EXPECT_EQ(smoky[2 * kW + 2] & 0xFFFFFFu, 0x80A8D0u);
  int changed = 0, fiery = 0;
  for (size_t i = 0; i < smoky.size(); ++i) {
    if (smoky[i] != plain[i]) ++changed;
    int r = int(smoky[i] >> 16 & 0xFF), g = int(smoky[i] >> 8 & 0xFF), b = int(smoky[i] & 0xFF);
    if (r > 200 && r > b + 80 && g > 60) ++fiery;
  }
  EXPECT_GT(changed, 2000);
  EXPECT_GT(fiery, 30);
  EXPECT_GT(GetDrawRecordCount() + ResetDrawRecords(), 0);

  DestroyAllParticleEmitters();
  for (auto& o : objects) o->renderer.free();
  theGrid = nullptr;
  grid.reset();
  players.records[0].Reset();
  ConstAnim::release_mission();
  ConstMesh::release_mission();
  crTFreeGroup(CR_TGROUP_MISSION);
  crFreeVertexBuffer(crGetVertexBuffer());
  crShutdown();
  theFileLibrary().UnmountAll();
}

}  // namespace
