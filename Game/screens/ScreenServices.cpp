#include "screens/ScreenServices.h"

#include "core/StubTrace.h"
#include "services/CLogManager.h"

// STUB: the screens, menus, camera and input subsystem replaces everything below. Until then the
// screens draw nothing and the main menu is empty.
int GraphInit() {
  StubTrace("GraphInit");
  LogGeneral("\nGraphInit: no screen layouts in this build");
  return 0;
}
void InitMainMenu() { StubTrace("InitMainMenu"); }
void ShowMainMenu() { StubTrace("ShowMainMenu"); }
void BuildMainMenuHidden() { StubTrace("BuildMainMenuHidden"); }
void LoadStartupLogos() { StubTrace("LoadStartupLogos"); }
void ShowPrecachingScreen(int n) { StubTrace("ShowPrecachingScreen %d", n); }

void DrawMenuBackground() { StubTrace("DrawMenuBackground"); }
void RestartMenuBackground() { StubTrace("RestartMenuBackground"); }
void UpdateSoundListener() { StubTrace("UpdateSoundListener"); }
void DrawCutsceneScreen() { StubTrace("DrawCutsceneScreen"); }
void DrawStatisticsScreen() { StubTrace("DrawStatisticsScreen"); }
void DrawConnectingScreen() { StubTrace("DrawConnectingScreen"); }
void DrawLoadingMissionScreen() { StubTrace("DrawLoadingMissionScreen"); }
void DrawWaitingForPlayersScreen() { StubTrace("DrawWaitingForPlayersScreen"); }
void DrawLobbyConnectScreen() { StubTrace("DrawLobbyConnectScreen"); }
void DrawCreditsScreen() { StubTrace("DrawCreditsScreen"); }
void RenderGameFrame() { StubTrace("RenderGameFrame"); }
void ClearScreenBoxes() { StubTrace("ClearScreenBoxes"); }
void ClearMapMarkers() { StubTrace("ClearMapMarkers"); }
int GetMapMarkerCount() { return 0; }

void CameraRecorderStep() { StubTrace("CameraRecorderStep"); }
void CameraController(float) { StubTrace("CameraController"); }
bool CameraFXIsActive() { return false; }
void RefreshHudPanels() { StubTrace("RefreshHudPanels"); }
void UserPathStep(float, float, float) { StubTrace("UserPathStep"); }
