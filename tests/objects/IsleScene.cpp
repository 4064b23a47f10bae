/*
 * Builds a headless OpenGL scene of the demo isle and turns frames of it into pixel vectors that
 * tests compare by colour. SetUp brings up the archive, the GL system, the device and the grid,
 * and TearDown starts with the entities and ends by unmounting the archive. The methods work on
 * global state (player table, frame clock, view input, theGrid), so one scene must be torn down
 * before the next is set up. Draw renders a complete frame and reads it back; DrawWithRange raises
 * a flag around one such call.
 */
#include "buildings/BuildingClasses.h"
#include "IsleScene.h"
#include "units/UnitClasses.h"

#include <algorithm>

#include "core/PlayerTable.h"
#include "core/RunFrame.h"
#include "objects/Entity.h"
#include "objects/ObjectClasses.h"
#include "platform/d3d7/GlSystem.h"
#include "platform/d3d7/RecordingSystem.h"
#include "render/ConstAnim.h"
#include "render/ConstMesh.h"
#include "render/CrTexture.h"
#include "render/DrawRecords.h"
#include "render/TransparentObject.h"
#include "render/cr.h"
#include "scenario/GameOptions.h"
#include "scenario/GameStateStruct.h"
#include "scenario/UnitCreation.h"
#include "scenario/UnitTemplate.h"
#include "scenario/WeaponDefinitions.h"
#include "screens/GameView.h"
#include "services/FileLibrary.h"
#include "services/GameRandom.h"
#include "support/DemoDevice.h"
#include "support/EntityLists.h"
#include "terrain/Grid.h"
#include "terrain/TerrainCamera.h"
#include "units/UnitBase.h"
#include "tools/mkdemo/IsleGen.h"

using namespace d3d7;

namespace objecttest {

// The mask drops the top byte, so alpha does not count as a difference. Comparison stops at the
// end of the shorter picture.
int Differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  int n = 0;
  for (size_t k = 0; k < a.size() && k < b.size(); ++k)
    if ((a[k] & 0xFFFFFFu) != (b[k] & 0xFFFFFFu)) ++n;
  return n;
}

// The box is clamped to the picture, so it may hang over an edge. Rows lie one after another: x
// 10, y 2 is index 2 * 480 + 10 = 970.
int DifferingIn(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = std::max(0, y0); y < std::min(kSceneH, y1); ++y)
    for (int x = std::max(0, x0); x < std::min(kSceneW, x1); ++x)
      if ((a[size_t(y) * kSceneW + x] & 0xFFFFFFu) != (b[size_t(y) * kSceneW + x] & 0xFFFFFFu)) ++n;
  return n;
}

// Red 255, green 160, blue 40 passes all the limits; white fails because its green is not below
// 230.
int FirePixels(const std::vector<uint32_t>& pic) {
  int n = 0;
  for (uint32_t p : pic) {
    const int r = int((p >> 16) & 0xFF), g = int((p >> 8) & 0xFF), b = int(p & 0xFF);
    if (r > 200 && g > 60 && g < 230 && b < 140 && r > b + 100) ++n;
  }
  return n;
}

IsleScene::IsleScene() = default;
IsleScene::~IsleScene() = default;

void IsleScene::TwoSides() {
  PlayerTable& players = thePlayerTable();
  players.records[0].control = PLAYER_HUMAN;
  players.records[1].control = PLAYER_COMPUTER;
  players.records[1].alliance = 1;
  GameStateStruct& gs = theGameStateStruct();
  // The whole state is replaced before the member lists are filled, so no alliance from an earlier
  // test remains.
  gs = GameStateStruct();
  gs.alliances[0].members[0] = 0;
  gs.alliances[0].count = 1;
  gs.alliances[1].members[0] = 1;
  gs.alliances[1].count = 1;
}

// An isle is 64 grid units wide, a grid unit is 8 world units, and the world's zero lies 65536
// units in. gx 96 is therefore 768 world units from the isle's corner.
int IsleScene::IsleX(int gx) { return (kDemoIsleX * 64 + gx) * 8 - 65536; }
int IsleScene::IsleY(int gy) { return (kDemoIsleY * 64 + gy) * 8 - 65536; }

void IsleScene::LoadDemoDefinitions() {
  LoadWeaponDefinitions();
  LoadObjectDefinition("data\\units", TEMPLATE_UNIT, true);
  LoadObjectDefinition("data\\objects", TEMPLATE_OBJECT, true);
}

bool IsleScene::SetUpWithDemoClasses(const std::function<void()>& registerClasses) {
  IsleScene::SetUp();
  // A failed ASSERT in SetUp returns from SetUp alone, so the failure has to be asked for here
  // before anything uses the grid.
  if (HasFatalFailure()) return false;
  TwoSides();
  RegisterObjectClasses();
  RegisterUnitClasses();
  RegisterBuildingClasses();
  // Calling an empty std::function throws, hence the test. The extra classes are registered before
  // the definitions load.
  if (registerClasses) registerClasses();
  LoadDemoDefinitions();
  return true;
}

void IsleScene::SetUp() {
  GlInfo info;
  ASSERT_TRUE(QueryGlInfo(GlMode::Headless, &info)) << "no headless OpenGL context";
  ASSERT_TRUE(testsupport::MountDemoArchive()) << "run `make build` first";
  system = std::make_unique<ScopedSystem>(GlSystem(GlMode::Headless));
  buffer = testsupport::StartDevice(kSceneW, kSceneH);
  ASSERT_GE(buffer, 0);
  testsupport::ResetPlayers();
  RegisterUnitClasses();
  RegisterBuildingClasses();
  PlayerRecord& local = thePlayerTable().records[0];
  local.isle_directory = kDemoIsleDir;
  local.visibility_mask = 1;
  theGameView() = GameView();
  theGameOptions().cammode = 1;
  grid = std::make_unique<Grid>("data\\maps\\demo", "data\\maps\\demo", "default");
  // A borrowed pointer; the fixture's unique_ptr keeps ownership.
  theGrid = grid.get();
  crSelectVertexBuffer(buffer);
}

void IsleScene::TearDown() {
  // Entities go first, while the grid and the templates still exist. TearDown also runs after a
  // failed SetUp, so the steps below may meet a null grid or a buffer of -1.
  testsupport::DeleteAllEntities();
  PlayerTable& players = thePlayerTable();
  for (int p = 0; p < players.count; ++p) players.records[p].Reset();
  theGrid = nullptr;
  grid.reset();
  for (int k = 0; k < TemplateLists::kLists; ++k) theTemplateLists().Delete(k, false);
  ConstAnim::release_mission();
  ConstMesh::release_mission();
  crTFreeGroup(CR_TGROUP_MISSION);
  if (buffer >= 0) crFreeVertexBuffer(buffer);
  crShutdown();
  theGameView() = GameView();
  system.reset();
  theFileLibrary().UnmountAll();
}

Entity* IsleScene::PlaceOnIsle(const char* name, int player, int x, int y, int direction) {
  // EXPECT with an early return is used because gtest's ASSERT macros need a function returning
  // void.
  Entity* e = CreateUnit(name, player, kNoEntityId);
  EXPECT_NE(e, nullptr) << name;
  if (!e) return nullptr;
  e->SetPosition(x, y, int(grid->ground_height_at(float(x), float(y))), true, false);
  e->SetDirection(direction, true);
  InitUnit(e);
  return e;
}

std::vector<uint32_t> IsleScene::DrawWithRange(UnitBase* unit, const Vec3& eye, const Vec3& target,
                                             float gameTime) {
  unit->DrawMoveRange(grid->range_texture);
  grid->place_range_overlay(unit);
  // The selection and the overlay flag hold for this one frame; afterwards the selection is null,
  // whatever it was before.
  theViewInput().SelectedEntity = unit;
  range_overlay = true;
  std::vector<uint32_t> pic = Draw(eye, target, true, gameTime);
  range_overlay = false;
  theViewInput().SelectedEntity = nullptr;
  return pic;
}

std::vector<uint32_t> IsleScene::Draw(const Vec3& eye, const Vec3& target, bool entities, float gameTime) {
  FrameClock& clk = theFrameClock();
  clk.gameTime = clk.realTime = gameTime;
  clk.gameDelta = 0.05f;
  terraintest::NoonLight();
  // The same seed for each frame keeps random render effects from showing up as differences
  // between two pictures.
  korv::srand_render(5);
  theGameView().PlaceCamera(eye);
  crSetClearColor(0x00000000);
  EXPECT_EQ(crBeginFrame(), 0);
  crSetViewport(0, 0, kSceneW, kSceneH);
  terraintest::SetTerrainCamera(eye, target, float(grid->get_view_distance()));
  grid->update_visible_set();
  grid->update_sky();
  EXPECT_EQ(grid->render_frame(), 0);
  if (range_overlay) {
    // With the depth test off, the terrain already drawn cannot hide the overlay.
    crSetRenderState(rs::ZEnable, zbuf::False);
    grid->draw_range_overlay();
  }
  // The terrain's last passes leave depth writes off; the models need them.
  crSetRenderState(rs::ZEnable, zbuf::True);
  crSetRenderState(rs::ZWriteEnable, 1);
  ClearTransparentObjects();
  // With entities false the loop ends at once, which gives the bare picture to compare against.
  for (Entity* e = grid->visible_objects(); entities && e; e = e->nextVisible) e->Render(0);
  FlushDrawRecords();
  FlushDrawRecordsEnv();
  grid->draw_water();
  if (rays) grid->draw_rays();
  DrawTransparentObjects();
  EXPECT_EQ(crEndFrame(false), 0);
  return testsupport::ReadBackBuffer(kSceneW, kSceneH);
}

}  // namespace objecttest
