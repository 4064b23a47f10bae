#include "net/GameRoom.h"

#include "core/GameState.h"
#include "net/GameServer.h"
#include "screens/ScreenServices.h"
#include "services/CLogManager.h"

namespace {

std::unique_ptr<GameRoom>& Room() {
  static std::unique_ptr<GameRoom> room;
  return room;
}

}  // namespace

GameRoom* theGameRoom() { return Room().get(); }

GameRoom* CreateGameRoom(int expectedPlayers) {
  Room() = std::make_unique<GameRoom>(expectedPlayers);
  return Room().get();
}

void DeleteGameRoom() { Room().reset(); }

// STUB: joining a network game shows the room's window here and runs it from the network pump;
// until then no room can be shown, and the session that was opened for it is closed again.
void GameRoom::Open() {
  opened = true;
  LogNet("\nWS: no game room in this build; the session ends (expected players %d, alliance %d%s)", expectedPlayers,
         ownAlliance, resumed ? ", resumed" : "");
  GameServer& server = theGameServer();
  server.EndSession();
  server.DestroyTransport();
  server.NetworkGameActive = 0;
  theGameState = GS_MainMenu;
  ShowMainMenu();
  ShowNetMessageBox(10);
}

// STUB: joining a network game adds the host's own row here.
void GameRoom::RegisterHostPlayer() { hostRegistered = true; }
