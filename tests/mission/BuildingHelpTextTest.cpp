// Help mode over a card of a building (the academy's research, a producer's line): the demo's
// texts give every building of the demo set its help line, and every word of its tooltip.
#include <gtest/gtest.h>

#include <string>

#include "core/EntityLookups.h"
#include "core/PlayerTable.h"
#include "objects/Entity.h"
#include "scenario/UnitTemplate.h"
#include "services/TextDatabase.h"
#include "support/DemoMission.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"

namespace {

TEST(BuildingHelpText, EveryDemoBuildingHasItsHelpLine) {
  testsupport::TempProgramDir dir;
  ASSERT_TRUE(testsupport::MountDemoArchive()) << "run `make build` first";
  std::string log;
  testsupport::DemoMission mission(testsupport::DemoMissionOptions(), &log);
  ASSERT_TRUE(mission.started) << log;
  Entity* hq = FindEconomyHQ(thePlayerTable().local_player);
  ASSERT_NE(hq, nullptr);
  // The mission of the tests runs without the texts: the game's own, as start-up reads them.
  ASSERT_EQ(theTextDatabase().LoadTextFile("data\\texts\\game.eng"), 1);
  testsupport::LogCapture capture;
  int buildings = 0;
  for (const UnitTemplate* t = theTemplateLists().heads[TEMPLATE_BUILDING]; t; t = t->next) {
    if (t->info_id.empty()) continue;
    SCOPED_TRACE(t->name);
    ++buildings;
    std::string text, help;
    hq->GetProductionTooltip(t, &text, &help, -1);
    EXPECT_FALSE(help.empty()) << text;
    EXPECT_NE(help, TextDatabase::MissingText());
  }
  EXPECT_GE(buildings, 11);
  // Nor does any text of the tooltips miss, their needed items' kind words among them.
  EXPECT_EQ(capture.text.find("Missing key"), std::string::npos) << capture.text;
  theTextDatabase().Clear();
}

}  // namespace
