// Player files of a saved game: whatever a file holds, the player keeps unique ids of its own,
// and what is written back reads again to the same text.
#include <cstdlib>
#include <deque>
#include <set>
#include <string>

#include "FuzzSupport.h"
#include "core/PlayerTable.h"
#include "core/RunFrame.h"
#include "net/GameServer.h"
#include "objects/Entity.h"
#include "scenario/ObjectLoader.h"
#include "scenario/UnitTemplate.h"
#include "screens/GameView.h"
#include "support/EntityLists.h"
#include "support/TemplateFixture.h"

namespace {

// The written file's ".p03" ending goes with this number, so change both together.
constexpr int kPlayer = 3;

void MakeTemplates() {
  // Static, so the templates outlive this call; a deque also leaves earlier elements in place as
  // more are added.
  static std::deque<UnitTemplate> store;
  auto make = [](const char* name, int kind, int type, int unitType) {
    testsupport::AddListedTemplate(store, name, kind, type, unitType).state_points = 100;
  };
  make("alligator", TEMPLATE_UNIT, 3, UNIT_HEAVY_GROUND);
  make("buggy", TEMPLATE_UNIT, 5, UNIT_LIGHT_GROUND);
  make("creator", TEMPLATE_UNIT, 10, UNIT_AIR);
  make("ironoremine", TEMPLATE_BUILDING, 48, 0);
  make("factory", TEMPLATE_BUILDING, 51, 0);
  make("economyhq", TEMPLATE_BUILDING, 62, 0);
  make("tree01", TEMPLATE_OBJECT, 78, 0);
}

// Overwrites the file that held the fuzz input, so a later load reads the writer's text instead.
std::string Written() {
  if (WritePlayerFiles(kPlayer, "save\\work", false) != 0) std::abort();
  const std::vector<uint8_t> bytes = fuzz::ReadFile("save/work/no_isle.p03");
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::SetUpObjectWorld(MakeTemplates);
  testsupport::ResetPlayers();
  theGameServer().ClearEntityIds();
  fuzz::WriteFile("save/work/no_isle.p03", data, size);
  // The result is not checked: a file that loads nothing must still pass the round trip below.
  LoadPlayerFiles("data", 0.0f);
  std::set<uint32_t> ids;
  // A second entity with an id already in the set makes insert return false, which aborts.
  for (Entity* e = thePlayerTable().records[kPlayer].first_entity; e; e = e->next)
    if (PlayerOfEntityId(e->props.id) != kPlayer || !ids.insert(e->props.id).second) std::abort();
  // Must run while the entities still exist, before the delete below.
  const std::string first = Written();
  testsupport::DeleteAllEntities();
  testsupport::ResetPlayers();
  LoadPlayerFiles("data", 0.0f);
  // Compared with the first written text, not the input, which may be damaged.
  if (Written() != first) std::abort();
  testsupport::DeleteAllEntities();
  return 0;
}
