/*
 * Gives the core's tests a known start: SetUp swaps in the recording renderer and overwrites the
 * core's globals, TearDown takes the renderer out again, and Trace filters the call log that the
 * code under test fills in between.
 */
#include "CoreTestSupport.h"

#include <cstring>

#include "core/CGameApp.h"
#include "core/PlayerTable.h"
#include "core/RunFrame.h"
#include "gui/GuiServices.h"
#include "net/GameServer.h"
#include "scenario/GameStateStruct.h"
#include "scenario/MissionServices.h"
#include "screens/GameView.h"
#include "terrain/Grid.h"
#include "units/GroupOrderQueue.h"

// The two modes differ on purpose: depth or refresh index 1 exists for 640x480 but lies past the
// end for 800x600.
std::vector<DriverView> StandardDevices() {
  D3DDeviceView dev;
  dev.name = "Direct3D HAL";
  dev.description = "Hardware";
  dev.zFormats = {{16, 0}, {24, 8}};
  dev.modes = {{640, 480, {16, 32}, {60, 75}}, {800, 600, {32}, {60}}};
  DriverView drv;
  drv.name = "display";
  drv.description = "Primary Display Driver";
  drv.devices = {dev};
  return {drv};
}

// The trace is cleared a second time at the end, so calls recorded by the resets themselves do not
// show up in a test's trace.
void CoreTest::SetUp() {
  SetCoreRenderer(&renderer);
  CallTraceEnable(true);
  CallTraceClear();
  theGameState = GS_MainMenu;
  theFrameClock() = FrameClock();
  theFrameDriver() = FrameDriverState();
  theFrameRequests() = FrameRequests();
  thePickResults() = PickResults();
  theViewGlobals() = ViewGlobals();
  theGameView() = GameView();
  theGameStateStruct() = GameStateStruct();
  theMissionLoader() = MissionLoaderState();
  PlayerTable& players = thePlayerTable();
  players.Create();  // the data release of an earlier test may have destroyed them
  for (int i = 0; i < players.count; ++i) {
    players.records[i].Reset();
    players.records[i].visibility_mask = 0;
  }
  players.local_player = 0;
  theHud().ForgetAll();
  theGuiManager().RemoveAllWindows();
  theGuiManager().SetMousePos(320, 240);
  theGameServer().NetworkGameActive = false;
  DeleteQueuedOrders(theLocalGroupOrders());
  DeleteQueuedOrders(theAutoMoveOrders());
  theStatusMessageLines().Clear();
  theD3DReady = false;
  theExitPageShown = false;
  theFramePumpActive = false;
  theGrid = nullptr;
  SetClockOverride(0.0f, 0.0f);
  CallTraceClear();
}

void CoreTest::TearDown() {
  SetClockOverride(-1.0f, -1.0f);
  CallTraceEnable(false);
  SetCoreRenderer(nullptr);
  // A test may have pointed this at a grid of its own, which does not outlive the test.
  theGrid = nullptr;
}

// With no prefixes every line is kept; `rfind(p, 0) == 0` matches only at the start of a line.
std::vector<std::string> CoreTest::Trace(std::initializer_list<const char*> prefixes) const {
  std::vector<std::string> out;
  for (const std::string& line : CallTraceLog()) {
    bool keep = prefixes.size() == 0;
    for (const char* p : prefixes) keep = keep || line.rfind(p, 0) == 0;
    if (keep) out.push_back(line);
  }
  return out;
}
