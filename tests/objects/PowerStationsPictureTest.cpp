// The power plant's beams and the solar plant's tilted panel on the demo isle, where m1's player
// file puts them (pictures under test-output/economy/).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "buildings/BProducers.h"
#include "objects/IsleScene.h"
#include "render/MapEnvironment.h"
#include "scenario/UnitTemplate.h"
#include "support/BeamLight.h"
#include "support/PngWriter.h"
#include "units/UnitClasses.h"

namespace {

using objecttest::kSceneH;
using objecttest::kSceneW;

class PowerStationsPicture : public objecttest::IsleScene {
 protected:
  void SetUp() override {
    if (!SetUpWithDemoClasses(RegisterUnitClasses)) return;
    LoadObjectDefinition("data\\buildings", TEMPLATE_BUILDING, true);
  }
  // Built, switched on and joined to the headquarters.
  template <typename T>
  T* PlaceWorking(const char* name, int x, int z) {
    Entity* e = PlaceOnIsle(name, 0, x, z, 0);
    T* b = dynamic_cast<T*>(e);
    EXPECT_NE(b, nullptr) << name;
    if (!b) return nullptr;
    b->state = ::Working;
    b->props.work_state = b->props.tube_connected = 1;
    b->props.seen_mask = ~0u;
    return b;
  }
};

TEST_F(PowerStationsPicture, BeamsOverThePlantAndThePanelTurnedToNoon) {
  auto* plant = PlaceWorking<BPowerPlant>("powerplant", 560, 352);
  auto* solar = PlaceWorking<BSolarPowerPlant>("solarpowerplant", 624, 352);
  ASSERT_TRUE(plant && solar);
  const Vec3 target = {592.0f, 70.0f, 352.0f};
  const Vec3 eye = {target.x, target.y + 120.0f, target.z + 170.0f};
  const std::string out = testsupport::TestOutputDir("economy");

  rays = true;
  const std::vector<uint32_t> flat = Draw(eye, target, true, 10.0f);
  MapEnvironment& env = theMapEnvironment();
  const MapEnvironment saved = env;
  if (!(env.day_length > 0.0f)) env.day_length = 100.0f;
  env.time_of_day = 0.5f * env.day_length;
  plant->Update(10.0f);
  solar->Update(10.0f);
  ASSERT_EQ(plant->beams_present, 1);
  const std::vector<uint32_t> working = Draw(eye, target, true, 10.0f);
  rays = false;
  const std::vector<uint32_t> noBeams = Draw(eye, target, true, 10.0f);
  env = saved;
  EXPECT_TRUE(testsupport::WritePng(out + "/power_stations_idle.png", kSceneW, kSceneH, flat.data()));
  EXPECT_TRUE(testsupport::WritePng(out + "/power_stations_working.png", kSceneW, kSceneH, working.data()));

  // The beams add light over the plant.
  EXPECT_GT(testsupport::MeasureBeamLight(working, working, noBeams).pixels, 40);
  // The panel tilted and lowered toward noon: the view changes even without the beams.
  EXPECT_GT(objecttest::Differing(flat, noBeams), 40);
}

}  // namespace
