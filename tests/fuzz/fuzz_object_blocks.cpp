// Object text blocks (player and scenario object files): what loads writes its blocks again into
// a text that reads.
#include <cstdlib>
#include <deque>
#include <string>

#include "FuzzSupport.h"
#include "core/PlayerTable.h"
#include "core/RunFrame.h"
#include "net/GameServer.h"
#include "objects/Entity.h"
#include "scenario/ObjectLoader.h"
#include "scenario/UnitTemplate.h"
#include "screens/GameView.h"
#include "services/DefFileParser.h"
#include "support/EntityLists.h"
#include "support/TemplateFixture.h"

namespace {

// The templates the fixture's blocks name.
void MakeTemplates() {
  static std::deque<UnitTemplate> store;
  auto make = [](const char* name, int kind, int type, int unitType, int health) -> UnitTemplate& {
    UnitTemplate& t = testsupport::AddListedTemplate(store, name, kind, type, unitType);
    t.state_points = health;
    return t;
  };
  make("xodom", TEMPLATE_UNIT, 42, UNIT_HEAVY_GROUND, 450).cargo[0] = 120;
  make("buggy", TEMPLATE_UNIT, 5, UNIT_LIGHT_GROUND, 100).cargo[1] = 25;
  make("demo_tank", TEMPLATE_UNIT, 26, UNIT_HEAVY_GROUND, 300);
  make("demo_factory", TEMPLATE_BUILDING, 51, 0, 1500);
  make("tube_centre", TEMPLATE_BUILDING, 72, 0, 100);
  make("economy_hq", TEMPLATE_BUILDING, 62, 0, 1000);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::SetUpObjectWorld(MakeTemplates);
  testsupport::ResetPlayers();
  if (LoadObjectsFromText(reinterpret_cast<const char*>(data), size, 0) != 0) std::abort();
  std::string again;
  for (Entity* e = thePlayerTable().records[0].first_entity; e; e = e->next) e->WriteObjectBlock(&again);
  DefFileParser parser;
  parser.UseSavedObjectGrammar();
  if (parser.LoadText(again.c_str(), again.size()) != 0 || parser.CheckStructure() != 0) std::abort();
  testsupport::DeleteAllEntities();
  return 0;
}
