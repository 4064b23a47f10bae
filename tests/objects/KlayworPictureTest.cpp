// A Klaywor carrying the military relay post unfolds it on the demo isle: the selected vehicle with
// the folded load on its back, then, after the transform command and one pass of the entity
// update, the relay post standing in its place and the vehicle gone. The pictures go to
// build/test-output/units/klaywor_before.png and klaywor_after.png.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "IsleScene.h"
#include "core/EngineServices.h"
#include "core/EntityUpdate.h"
#include "core/ObjectFactory.h"
#include "core/PlayerTable.h"
#include "core/RunFrame.h"
#include "objects/Entity.h"
#include "objects/ObjectClasses.h"
#include "scenario/GameStateStruct.h"
#include "scenario/UnitCreation.h"
#include "scenario/UnitTemplate.h"
#include "screens/GameView.h"
#include "support/PngWriter.h"
#include "support/TestSupport.h"
#include "terrain/Grid.h"
#include "units/UnitKlaywor.h"

namespace {

using objecttest::DifferingIn;
using objecttest::kSceneH;
using objecttest::kSceneW;

constexpr int kRelayPost = 79;

class KlayworPicture : public objecttest::IsleScene {
 protected:
  void SetUp() override {
    if (!SetUpWithDemoClasses(RegisterKlaywor)) return;
    LoadObjectDefinition("data\\buildings", TEMPLATE_BUILDING, true);
    // As a mission start does: the carried building is found by its type id.
    LoadTemplateList(TEMPLATE_BUILDING);
  }
  void TearDown() override {
    theViewInput().SelectedEntity = nullptr;
    IsleScene::TearDown();
    theEngineServices().FreeSoundRegistry();
    theGameStateStruct() = GameStateStruct();
  }
};

TEST_F(KlayworPicture, TheKlayworUnfoldsIntoTheRelayPostItCarries) {
  const int x = IsleX(96), y = IsleY(56);
  const float start = 3000.0f;
  theFrameClock().gameTime = start;
  auto* klaywor = dynamic_cast<UnitKlaywor*>(PlaceOnIsle("klaywor", 0, x, y, 1));
  ASSERT_NE(klaywor, nullptr);
  ASSERT_EQ(klaywor->inside_type, kRelayPost);
  klaywor->props.seen_mask = ~0u;
  theViewInput().SelectedEntity = klaywor;

  const Vec3 target = {float(x), grid->height_at(float(x), float(y)) + 10.0f, float(y)};
  const Vec3 eye = {target.x + 60.0f, target.y + 70.0f, target.z - 110.0f};
  const std::string out = testsupport::TestOutputDir("units");
  const std::vector<uint32_t> bare = Draw(eye, target, false, start);
  const std::vector<uint32_t> before = Draw(eye, target, true, start);
  ASSERT_TRUE(testsupport::WritePng(out + "/klaywor_before.png", kSceneW, kSceneH, before.data()));

  klaywor->OnCommand(UnitKlaywor::kCommandTransform);
  EXPECT_EQ(theViewInput().SelectedEntity, nullptr);
  Entity* post = nullptr;
  for (Entity* e = thePlayerTable().records[0].first_entity; e; e = e->next)
    if (e->TypeId() == kRelayPost) post = e;
  ASSERT_NE(post, nullptr);
  EXPECT_EQ(post->props.x, klaywor->props.x);
  EXPECT_EQ(post->props.y, klaywor->props.y);
  post->props.seen_mask = ~0u;
  // The post's first update removes the vehicle at its place.
  const float now = start + 0.5f;
  theFrameClock().gameTime = now;
  UpdateEntities(now);
  bool vehicleLeft = false;
  for (Entity* e = thePlayerTable().records[0].first_entity; e; e = e->next)
    if (e == klaywor && klaywor->props.alive) vehicleLeft = true;
  EXPECT_FALSE(vehicleLeft);
  const std::vector<uint32_t> after = Draw(eye, target, true, now);
  ASSERT_TRUE(testsupport::WritePng(out + "/klaywor_after.png", kSceneW, kSceneH, after.data()));

  // The middle of the picture: the vehicle before, the post after, and the two differ.
  const int x0 = kSceneW / 2 - 80, y0 = kSceneH / 2 - 80, x1 = kSceneW / 2 + 80, y1 = kSceneH / 2 + 80;
  const int vehicle = DifferingIn(before, bare, x0, y0, x1, y1), building = DifferingIn(after, bare, x0, y0, x1, y1);
  const int changed = DifferingIn(after, before, x0, y0, x1, y1);
  std::printf("vehicle pixels %d, building pixels %d, changed %d\n", vehicle, building, changed);
  EXPECT_GT(vehicle, 2000);
  EXPECT_GT(building, 500);
  EXPECT_GT(changed, 1000);
  // The sky in the top corner stays as it was.
  EXPECT_EQ(after[size_t(4) * kSceneW + 4] & 0xFFFFFFu, bare[size_t(4) * kSceneW + 4] & 0xFFFFFFu);
}

}  // namespace
