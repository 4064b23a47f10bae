// Object text blocks (player and scenario object files): what loads goes through the loader's
// get-in pass (every unit sits in at most one carrier, and no carrier sits in a unit it holds) and
// writes its blocks again into a text that reads.
#include <cstdlib>
#include <deque>
#include <map>
#include <string>

#include "FuzzSupport.h"
#include "core/PlayerTable.h"
#include "core/RunFrame.h"
#include "net/GameServer.h"
#include "objects/Entity.h"
#include "scenario/MissionLoader.h"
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
  PutCarriedUnitsInside();
  std::map<const Entity*, int> carriers;
  int count = 0;
  for (Entity* e = thePlayerTable().records[0].first_entity; e; e = e->next, ++count)
    for (const Entity* u : e->props.cargo)
      if (u->props.transp_id != static_cast<int>(e->props.id) || ++carriers[u] > 1) std::abort();
  for (Entity* e = thePlayerTable().records[0].first_entity; e; e = e->next) {
    int depth = 0;
    for (const Entity* c = e->Carrier(); c; c = c->Carrier())
      if (++depth > count) std::abort();
    // A carrier moves its cargo along: a loop would never end.
    e->SetPosition(e->props.x, e->props.y, e->props.height, true, false);
  }
  std::string again;
  for (Entity* e = thePlayerTable().records[0].first_entity; e; e = e->next) e->WriteObjectBlock(&again);
  DefFileParser parser;
  parser.UseSavedObjectGrammar();
  if (parser.LoadText(again.c_str(), again.size()) != 0 || parser.CheckStructure() != 0) std::abort();
  testsupport::DeleteAllEntities();
  return 0;
}
