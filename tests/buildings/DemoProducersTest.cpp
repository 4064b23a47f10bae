// The demo data of the factories and the shipyard: the nodes their code looks up and the launch
// animations of the demo's ship templates.
#include <gtest/gtest.h>

#include <string>

#include "DemoDefinitions.h"
#include "render/ConstAnim.h"
#include "scenario/UnitTemplate.h"
#include "units/UnitProjection.h"

namespace {

bool HasNode(const ConstAnim* a, const char* name) { return a && a->find_node(name) >= 0; }

TEST(DemoProducers, ModelsCarryTheNodesAndLaunchAnimationsTheirCodeUses) {
  DemoDefinitions demo;
  ASSERT_TRUE(demo.mounted) << "run `make build` first";

  const UnitTemplate* light = GetUnitTemplate("lightweaponfactory", true);
  const UnitTemplate* airplane = GetUnitTemplate("airplanefactory", true);
  ASSERT_TRUE(light && airplane);
  EXPECT_TRUE(HasNode(light->FirstModel(), "Smoke") && HasNode(light->FirstModel(), "Smoke01"));
  EXPECT_TRUE(HasNode(airplane->FirstModel(), "Smoke01") && HasNode(airplane->FirstModel(), "Smoke02"));

  const UnitTemplate* yard = GetUnitTemplate("shipyard", true);
  ASSERT_NE(yard, nullptr);
  const ConstAnim* model = yard->FirstModel();
  ASSERT_TRUE(HasNode(model, "Center"));
  const int buoys = model->find_node("bojkynebojtesa");
  ASSERT_GE(buoys, 0);
  EXPECT_GE(model->child_count(buoys), 2);
  UnitProjection second;
  EXPECT_EQ(second.load(yard->def_dir.c_str(), true), 0);

  // Each demo ship that the launch table names has its animation, opening over several frames.
  for (const char* ship : {"spider_h2", "wrecker"}) EXPECT_NE(GetUnitTemplate(ship, false), nullptr) << ship;
  const std::string create = yard->def_dir + "\\create";
  for (const char* file : {"A_Shipyard_spider.ani", "A_Shipyard_wrecker.ani"}) {
    const ConstAnim* launch = ConstAnim::get_mission(create.c_str(), file);
    ASSERT_NE(launch, nullptr) << file;
    EXPECT_GT(launch->frame_count(), 1);
    EXPECT_TRUE(HasNode(launch, "Center"));
    EXPECT_GE(launch->child_count(launch->find_node("bojkynebojtesa")), 2);
  }
}

}  // namespace
