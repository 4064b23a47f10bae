// One root entity per demo unit template, created and placed as a mission places them, standing
// on the demo isle and tilted to its slopes, drawn by the world frame on headless OpenGL. The
// picture goes to build/test-output/objects/units_on_isle.png.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "IsleScene.h"
#include "objects/Entity.h"
#include "scenario/UnitCreation.h"
#include "scenario/UnitTemplate.h"
#include "support/PngWriter.h"
#include "support/TestSupport.h"
#include "terrain/Grid.h"

namespace {

using objecttest::kSceneH;
using objecttest::kSceneW;
constexpr int kW = kSceneW, kH = kSceneH;

using UnitsOnIsle = objecttest::IsleScene;

TEST_F(UnitsOnIsle, EveryUnitTemplateStandsOnTheDemoIsle) {
  LoadObjectDefinition("data\\units", TEMPLATE_UNIT, true);
  std::vector<std::string> names;
  for (UnitTemplate* t = theTemplateLists().heads[TEMPLATE_UNIT]; t; t = t->next) names.push_back(t->name);
  ASSERT_GE(names.size(), 40u);

  // Rows of units around the isle's middle, facing every direction in turn.
  const float cx = float(IsleX(96)), cz = float(IsleY(64));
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
  const std::vector<uint32_t> pic = Draw(eye, target, true, 3000.0f);
  testsupport::WritePng(testsupport::TestOutputDir("objects") + "/units_on_isle.png", kW, kH, pic.data());
  const std::vector<uint32_t> bare = Draw(eye, target, false, 3000.0f);
  // The units cover a good part of the picture; the sky above the isle is untouched.
  const int covered = objecttest::Differing(pic, bare);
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
}

}  // namespace
