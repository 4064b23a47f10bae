#include "screens/ScreenServices.h"

#include <vector>

#include "core/RunFrame.h"
#include "core/StubTrace.h"
#include "gui/GuiManager.h"
#include "gui/MessageLines.h"
#include "objects/Entity.h"
#include "render/cr.h"
#include "screens/CursorSet.h"
#include "services/CLogManager.h"

namespace {
// A black frame with the interface over it: the windows, then the cursor and the tooltip, then
// the message lines.
void PresentEmptyFrame() {
  if (crBeginFrame() != 0) return;
  GuiManager& gui = theGuiManager();
  gui.Draw();
  gui.DrawCursor(theFrameClock().realDelta);
  DrawMessageLines(theFrameClock().gameTime);
  crEndFrame(true);
}
}  // namespace

// STUB: the screens, menus, camera and input subsystem replaces everything below. Until then the
// screens draw an empty frame and the main menu is empty.
int GraphInit() {
  StubTrace("GraphInit");
  LogGeneral("GraphInit: no screen layouts in this build\n");
  // The menu's cursor choice loads the set it remembers; until then the default set.
  if (LoadCursorSet("data\\layout\\cursors\\default") != 0) LogGeneral("GraphInit: no cursor set\n");
  return 0;
}
void InitMainMenu() { StubTrace("InitMainMenu"); }
void ShowMainMenu() { StubTrace("ShowMainMenu"); }
void BuildMainMenuHidden() { StubTrace("BuildMainMenuHidden"); }
void LoadStartupLogos() { StubTrace("LoadStartupLogos"); }
void ShowPrecachingScreen(float progress) { StubTrace("ShowPrecachingScreen %.4f", static_cast<double>(progress)); }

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
namespace {
// STUB: the marker ring the in-game view fills while it draws object markers; the screens
// subsystem replaces it.
std::vector<MapMarker>& MapMarkers() {
  static std::vector<MapMarker> markers;
  return markers;
}
}  // namespace

void ClearMapMarkers() {
  StubTrace("ClearMapMarkers");
  MapMarkers().clear();
}
int GetMapMarkerCount() { return static_cast<int>(MapMarkers().size()); }
bool GetMapMarker(int index, MapMarker* out) {
  if (index < 0 || index >= GetMapMarkerCount() || !out) return false;
  *out = MapMarkers()[index];
  return true;
}
void ClearMapMarkersOf(const Entity* entity) {
  for (MapMarker& m : MapMarkers())
    if (m.entity == entity) m.entity = nullptr;
}
// STUB: the screen boxes of the in-game view hold no entities yet.
void ClearScreenBoxesOf(const Entity* entity) { StubTrace("ClearScreenBoxesOf %08x", entity ? entity->props.id : 0); }
void AddMapMarker(int x, int y, Entity* entity) {
  MapMarker m;
  m.x = static_cast<int16_t>(x);
  m.y = static_cast<int16_t>(y);
  m.entity = entity;
  MapMarkers().push_back(m);
}

void CameraRecorderStep() { StubTrace("CameraRecorderStep"); }
void CenterCameraOnUnit(Entity* unit, int follow) {
  StubTrace("CenterCameraOnUnit %08x %d", unit ? unit->props.id : 0, follow);
}
void CameraController(float) { StubTrace("CameraController"); }
bool CameraFXIsActive() { return false; }
void RefreshHudPanels() { StubTrace("RefreshHudPanels"); }
void UserPathStep(float, float, float) { StubTrace("UserPathStep"); }
