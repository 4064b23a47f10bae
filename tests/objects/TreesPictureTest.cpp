// The demo trees and scenery objects on the demo isle, created and placed as a mission places
// them and drawn by the world frame on headless OpenGL: the trees through their own drawing in the
// pass of see-through objects, swaying in a breeze, the windmill with its sails turned on by its
// update. The pictures go to build/test-output/objects/trees_noon.png and trees_snow.png.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "IsleScene.h"
#include "core/PlayerTable.h"
#include "objects/Entity.h"
#include "objects/ObjectClasses.h"
#include "scenario/GameStateStruct.h"
#include "scenario/UnitCreation.h"
#include "scenario/UnitTemplate.h"
#include "services/GameRandom.h"
#include "support/DemoDevice.h"
#include "support/PngWriter.h"
#include "support/TestSupport.h"
#include "terrain/Grid.h"
#include "units/UnitClasses.h"

namespace {

using objecttest::kSceneH;
using objecttest::kSceneW;
constexpr int kW = kSceneW, kH = kSceneH;

int Red(uint32_t p) { return int((p >> 16) & 0xFF); }
int Green(uint32_t p) { return int((p >> 8) & 0xFF); }
int Blue(uint32_t p) { return int(p & 0xFF); }

class TreesPicture : public objecttest::IsleScene {
 protected:
  void SetUp() override {
    // The trees' size factors are drawn as their template loads: the same draw whatever ran before.
    korv::srand(1);
    IsleScene::SetUp();
    if (HasFatalFailure()) return;
    RegisterObjectClasses();
    RegisterUnitClasses();
    LoadObjectDefinition("data\\objects", TEMPLATE_OBJECT, true);
    theGameStateStruct().currentWeather.windStrength = 6.0f;
  }
  void TearDown() override {
    theGameStateStruct() = GameStateStruct();
    IsleScene::TearDown();
  }
  Entity* Place(const char* name, int x, int y, int direction) {
    return PlaceOnIsle(name, kNeutralPlayer, x, y, direction);
  }
};

TEST_F(TreesPicture, DemoTreesAndSceneryAtNoonAndUnderSnow) {
  const int cx = IsleX(96), cy = IsleY(64);
  // Two loose rows of both trees, the windmill, the crates and the marker in front of them.
  std::vector<Entity*> trees;
  for (int i = 0; i < 10; ++i) {
    const int x = cx - 150 + i * 32 + (i % 3) * 5, y = cy + 40 + (i % 2) * 34;
    trees.push_back(Place(i % 2 ? "tree02" : "tree01", x, y, i));
  }
  Entity* windmill = Place("windmill01", cx + 70, cy - 20, 2);
  Place("crates01", cx - 40, cy - 30, 1);
  Entity* marker = Place("marker", cx - 90, cy - 10, 0);
  for (Entity* e : trees) ASSERT_NE(e, nullptr);
  ASSERT_NE(windmill, nullptr);
  ASSERT_NE(marker, nullptr);
  ASSERT_NE(windmill->props.mesh, nullptr);

  const float t = 3000.0f;
  windmill->Update(t);
  marker->Update(t);
  EXPECT_NE(windmill->props.frame, 0u);  // the sails turn

  const float gy = grid->height_at(float(cx), float(cy));
  const Vec3 eye = {float(cx), gy + 150.0f, float(cy) - 280.0f}, target = {float(cx), gy + 10.0f, float(cy) + 20.0f};
  // The tree the pixels are taken from: the first fir, its trunk near the ground and its crown at
  // mid-height on its axis (every fin passes through the axis).
  const Entity* fir = trees[4];
  const Vec3 base = fir->props.anim_position;
  const float height = fir->tmpl->tree.tree_height;
  const Vec3 trunk = {base.x, base.y + 2.0f, base.z}, crown = {base.x, base.y + 0.55f * height, base.z};

  struct Shot {
    const char* file;
    bool snow;
  } shots[] = {{"trees_noon.png", false}, {"trees_snow.png", true}};
  for (const Shot& s : shots) {
    SCOPED_TRACE(s.file);
    grid->set_snow_textures(s.snow);
    const std::vector<uint32_t> bare = Draw(eye, target, false, t);
    const std::vector<uint32_t> pic = Draw(eye, target, true, t);
    testsupport::WritePng(testsupport::TestOutputDir("objects") + "/" + s.file, kW, kH, pic.data());
    int tx = 0, ty = 0, kx = 0, ky = 0;
    ASSERT_TRUE(testsupport::ScreenPoint(trunk, kW, kH, &tx, &ty));
    ASSERT_TRUE(testsupport::ScreenPoint(crown, kW, kH, &kx, &ky));
    const uint32_t bark = pic[size_t(ty) * kW + size_t(tx)], leaves = pic[size_t(ky) * kW + size_t(kx)];
    std::printf("%s: trunk (%d,%d) %06x, crown (%d,%d) %06x, %d pixels of objects\n", s.file, tx, ty,
                bark & 0xFFFFFFu, kx, ky, leaves & 0xFFFFFFu, objecttest::Differing(pic, bare));
    EXPECT_NE(bark & 0xFFFFFFu, bare[size_t(ty) * kW + size_t(tx)] & 0xFFFFFFu);
    EXPECT_NE(leaves & 0xFFFFFFu, bare[size_t(ky) * kW + size_t(kx)] & 0xFFFFFFu);
    // Bark: more red than green and clearly more red than blue, also in the snow's blue light.
    EXPECT_GT(Red(bark), Green(bark));
    EXPECT_GT(Red(bark), Blue(bark) + 15);
    if (s.snow) {
      // Snow on the crown: bright, blue above the others.
      EXPECT_GT(objecttest::Brightness(leaves), 360);
      EXPECT_GE(Blue(leaves), Red(leaves));
    } else {
      EXPECT_GT(Green(leaves), Red(leaves) + 40);
      EXPECT_GT(Green(leaves), Blue(leaves) + 40);
    }
    EXPECT_GT(objecttest::Differing(pic, bare), 4000);
  }
}

}  // namespace
