// Received game messages: one message with its SafeID tail, from a chosen sender, through the
// validation and the receivers built so far, on a small world (a few entities of the demo's
// templates, an eight-player table) with no network. Nothing may crash or read outside the message.
// Input: a selector byte (bits 0-2: the sender's game id; bit 3: received on the server; bit 4: in a
// running network mission, whose server is player 1 on a client), then the
// message and its 4-byte SafeID. A u32 1-5 at +4 names the world's entity of that number (1 a buggy,
// 2 a tank inside 4, 3 a factory, 4 a carrier, 5 a tube centre); so do +8 and +12 of the carrier
// messages (19, 34, 35) and the entity of every record of a parameter list (30).
#include <deque>
#include <vector>

#include "FuzzSupport.h"
#include "buildings/BuildingClasses.h"
#include "core/GameState.h"
#include "core/PlayerTable.h"
#include "gui/GuiManager.h"
#include "net/GameServer.h"
#include "net/NetDatagram.h"
#include "objects/Entity.h"
#include "objects/ObjectClasses.h"
#include "scenario/UnitTemplate.h"
#include "support/EntityLists.h"
#include "support/TemplateFixture.h"
#include "units/UnitClasses.h"

namespace {

void MakeTemplates() {
  RegisterObjectClasses();
  RegisterUnitClasses();
  RegisterBuildingClasses();
  static std::deque<UnitTemplate> store;
  testsupport::AddListedTemplate(store, "buggy", TEMPLATE_UNIT, 5, UNIT_LIGHT_GROUND).state_points = 100;
  testsupport::AddListedTemplate(store, "demo_tank", TEMPLATE_UNIT, 26, UNIT_HEAVY_GROUND).state_points = 300;
  testsupport::AddListedTemplate(store, "demo_factory", TEMPLATE_BUILDING, 51, 0).state_points = 1500;
  testsupport::AddListedTemplate(store, "demo_carrier", TEMPLATE_UNIT, 27, UNIT_HEAVY_GROUND).cargo[0] = 60;
  testsupport::AddListedTemplate(store, "TubeCenter", TEMPLATE_BUILDING, 72, 0).state_points = 100;
}

Entity* Make(const char* name, int owner, int x) {
  EntityCreateParams r;
  r.class_name = name;
  r.owner = owner;
  r.x = x;
  r.y = 2000;
  return theGameServer().CreateEntity(r);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::SetUpObjectWorld(MakeTemplates);
  if (size < 1 || size > 4096) return 0;
  static CNetDriver::Roster roster = [] {
    CNetDriver::Roster r;
    r.ownId = 0;
    for (int id = 0; id < CNetDriver::kGameIds; ++id) {
      r.names[id] = "player";
      r.connected[id] = true;
    }
    return r;
  }();
  GameServer& server = theGameServer();
  server.roster = &roster;
  server.Session().log = [](const char*) {};
  fuzz::Input in{data, size};
  const uint8_t selector = in.Byte();
  std::vector<uint8_t> m = in.Rest();
  // The driver takes the SafeID off; what is shorter than one never reaches the layer.
  if (m.size() <= 4) return 0;
  m.resize(m.size() - 4);
  testsupport::ResetPlayers();
  Entity* world[5] = {Make("buggy", 1, 1000), Make("demo_tank", 2, 1400), Make("demo_factory", 3, 3000),
                      Make("demo_carrier", 2, 1600), Make("TubeCenter", 1, 1800)};
  if (world[1] && world[3]) world[1]->GoInside(static_cast<int>(world[3]->props.id), false);
  auto name = [&](size_t at) {
    if (m.size() < at + 4) return;
    const uint32_t k = GetNetU32(&m[at]);
    if (k >= 1 && k <= 5 && world[k - 1]) PutNetU32(&m[at], world[k - 1]->props.id);
  };
  if (m[0] != 28 && m[0] != 29 && m[0] != 30) name(4);
  if (m[0] == 19 || m[0] == 34 || m[0] == 35) {
    name(8);
    name(12);
  }
  if (m[0] == 30)
    for (size_t at = 12; at + 12 <= m.size(); at += 12) name(at);
  server.SetServer(selector & 8);
  // Bit 4: inside a running network mission (the loads of types 0 and 7 stay out: they would load
  // a mission and wait for peers that do not exist).
  const bool network = (selector & 16) && m[0] != 0 && m[0] != 7;
  server.NetworkGameActive = network ? 1 : 0;
  server.missionRunning = network ? 1 : 0;
  roster.serverId = selector & 8 ? 0 : 1;
  if (network) server.BuildTurnManager();
  server.DispatchMessage(m.data(), int(m.size()), selector & 7);
  // A save the message began or cancelled ends with the input (its boxes too).
  server.savePhase = 0;
  server.saveInProgress = 0;
  server.saveChecksumFrom = 0;
  theGameState = GS_MainMenu;
  theGuiManager().RemoveAllWindows();
  server.NetworkGameActive = 0;
  server.missionRunning = 0;
  server.turnManager.reset();
  server.SetServer(false);
  testsupport::DeleteAllEntities();
  server.ClearEntityIds();
  return 0;
}
