#include "screens/ScreenServices.h"

#include "core/StubTrace.h"
#include "render/cr.h"
#include "services/CLogManager.h"

namespace {
// An empty black frame, so that the window shows the running loop.
void PresentEmptyFrame() {
  if (crBeginFrame() == 0) crEndFrame(true);
}
}  // namespace

// STUB: the screens, menus, camera and input subsystem replaces everything below. Until then the
// screens draw an empty frame and the main menu is empty.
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

void DrawMenuBackground() {
  StubTrace("DrawMenuBackground");
  PresentEmptyFrame();
}
void RestartMenuBackground() { StubTrace("RestartMenuBackground"); }
void UpdateSoundListener() { StubTrace("UpdateSoundListener"); }
void DrawCutsceneScreen() {
  StubTrace("DrawCutsceneScreen");
  PresentEmptyFrame();
}
void DrawStatisticsScreen() {
  StubTrace("DrawStatisticsScreen");
  PresentEmptyFrame();
}
void DrawConnectingScreen() {
  StubTrace("DrawConnectingScreen");
  PresentEmptyFrame();
}
void DrawLoadingMissionScreen() {
  StubTrace("DrawLoadingMissionScreen");
  PresentEmptyFrame();
}
void DrawWaitingForPlayersScreen() {
  StubTrace("DrawWaitingForPlayersScreen");
  PresentEmptyFrame();
}
void DrawLobbyConnectScreen() {
  StubTrace("DrawLobbyConnectScreen");
  PresentEmptyFrame();
}
void DrawCreditsScreen() {
  StubTrace("DrawCreditsScreen");
  PresentEmptyFrame();
}
void RenderGameFrame() { StubTrace("RenderGameFrame"); }
void ClearScreenBoxes() { StubTrace("ClearScreenBoxes"); }
void ClearMapMarkers() { StubTrace("ClearMapMarkers"); }
int GetMapMarkerCount() { return 0; }

void CameraRecorderStep() { StubTrace("CameraRecorderStep"); }
void CameraController(float) { StubTrace("CameraController"); }
bool CameraFXIsActive() { return false; }
void RefreshHudPanels() { StubTrace("RefreshHudPanels"); }
void UserPathStep(float, float, float) { StubTrace("UserPathStep"); }
