// One root entity per demo unit template, created and placed as a mission places them, standing
// on the demo isle and tilted to its slopes, drawn by the world frame on headless OpenGL. The
// picture goes to build/test-output/objects/units_on_isle.png.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/PlayerTable.h"
#include "IsleScene.h"
#include "objects/Entity.h"
#include "platform/d3d7/GlSystem.h"
#include "platform/d3d7/RecordingSystem.h"
#include "platform/fs/Fs.h"
#include "render/ConstAnim.h"
#include "render/ConstMesh.h"
#include "render/CrTexture.h"
#include "render/cr.h"
#include "scenario/UnitCreation.h"
#include "scenario/UnitTemplate.h"
#include "screens/GameView.h"
#include "services/FileLibrary.h"
#include "support/DemoDevice.h"
#include "support/PngWriter.h"
#include "support/TestSupport.h"
#include "terrain/Grid.h"
#include "tools/mkdemo/IsleGen.h"

using namespace d3d7;

namespace {

using objecttest::DrawIsleScene;
constexpr int kW = objecttest::kSceneW, kH = objecttest::kSceneH;

TEST(UnitsOnIsle, EveryUnitTemplateStandsOnTheDemoIsle) {
  GlInfo info;
  ASSERT_TRUE(QueryGlInfo(GlMode::Headless, &info)) << "no headless OpenGL context";
  const std::string oldDir = pfs::ProgramDir();
  pfs::SetProgramDir(KORV_RUN_DIR);
  ASSERT_TRUE(testsupport::MountDemoArchive()) << "run `make build` first";
  {
    ScopedSystem use(GlSystem(GlMode::Headless));
    const int buffer = testsupport::StartDevice(kW, kH);
    ASSERT_GE(buffer, 0);
    PlayerTable& players = thePlayerTable();
    players.Create();
    players.records[0].Reset();
    players.records[0].isle_directory = kDemoIsleDir;
    players.records[0].visibility_mask = 1;
    players.local_player = 0;
    theGameView() = GameView();
    theGameView().cameraMode = 1;
    auto grid = std::make_unique<Grid>("data\\maps\\demo", "data\\maps\\demo", "default");
    theGrid = grid.get();
    crSelectVertexBuffer(buffer);

    LoadObjectDefinition("data\\units", TEMPLATE_UNIT, true);
    std::vector<std::string> names;
    for (UnitTemplate* t = theTemplateLists().heads[TEMPLATE_UNIT]; t; t = t->next) names.push_back(t->name);
    ASSERT_GE(names.size(), 40u);

    // Rows of units around the isle's middle, facing every direction in turn.
    const float cx = float((kDemoIsleX * 64 + 96) * 8 - 65536), cz = float((kDemoIsleY * 64 + 64) * 8 - 65536);
    const int columns = 8;
    std::vector<Entity*> placed;
    int tilted = 0;
    for (size_t i = 0; i < names.size(); ++i) {
      Entity* e = CreateUnit(names[i].c_str(), 0, kNoEntityId);
      ASSERT_NE(e, nullptr) << names[i];
      const int x = int(cx) + (int(i % columns) - columns / 2) * 48;
      const int y = int(cz) + (int(i / columns) - 3) * 48;
      e->SetPosition(x, y, int(grid->ground_height_at(float(x), float(y))), true, false);
      e->SetDirection(int(i), true);
      InitUnit(e);
      ASSERT_NE(e->props.mesh, nullptr) << names[i];
      const Quat& q = e->props.orientation;
      if (std::fabs(q.x) > 0.01f || std::fabs(q.z) > 0.01f) ++tilted;
      placed.push_back(e);
    }
    std::printf("%zu units, %d tilted to the slopes\n", placed.size(), tilted);
    EXPECT_GT(tilted, 0);

    const float gy = grid->height_at(cx, cz);
    const Vec3 eye = {cx, gy + 260.0f, cz - 360.0f}, target = {cx, gy, cz};
    const std::vector<uint32_t> pic = DrawIsleScene(grid.get(), eye, target, true, 3000.0f);
    testsupport::WritePng(testsupport::TestOutputDir("objects") + "/units_on_isle.png", kW, kH, pic.data());
    const std::vector<uint32_t> bare = DrawIsleScene(grid.get(), eye, target, false, 3000.0f);
    // The units cover a good part of the picture; the sky above the isle is untouched.
    int covered = 0;
    for (size_t k = 0; k < pic.size(); ++k)
      if ((pic[k] & 0xFFFFFFu) != (bare[k] & 0xFFFFFFu)) ++covered;
    std::printf("unit pixels %d\n", covered);
    EXPECT_GT(covered, 3000);
    EXPECT_EQ(pic[size_t(4) * kW + 4] & 0xFFFFFFu, bare[size_t(4) * kW + 4] & 0xFFFFFFu);
    // The middle of the picture shows a unit, not the ground alone.
    int middle = 0;
    for (int y = kH / 2 - 20; y < kH / 2 + 20; ++y)
      for (int x = kW / 2 - 20; x < kW / 2 + 20; ++x)
        if ((pic[size_t(y) * kW + size_t(x)] & 0xFFFFFFu) != (bare[size_t(y) * kW + size_t(x)] & 0xFFFFFFu)) ++middle;
    EXPECT_GT(middle, 40);
    EXPECT_GT(objecttest::Brightness(pic[size_t(kH / 2) * kW + kW / 2]), 0);

    for (Entity* e : placed) grid->remove_object(e);
    for (Entity* e = players.records[0].first_entity; e;) {
      Entity* next = e->next;
      delete e;
      e = next;
    }
    players.records[0].first_entity = nullptr;
    players.records[0].Reset();
    theGrid = nullptr;
    grid.reset();
    for (int k = 0; k < TemplateLists::kLists; ++k) theTemplateLists().Delete(k, false);
    ConstAnim::release_mission();
    ConstMesh::release_mission();
    crTFreeGroup(CR_TGROUP_MISSION);
    crFreeVertexBuffer(buffer);
    crShutdown();
    theGameView() = GameView();
  }
  theFileLibrary().UnmountAll();
  pfs::SetProgramDir(oldDir);
}

}  // namespace
