#include "screens/ScreenServices.h"

#include <vector>

#include "core/RunFrame.h"
#include "core/StubTrace.h"
#include "gui/GuiDraw.h"
#include "gui/GuiManager.h"
#include "gui/MessageLines.h"
#include "objects/Entity.h"
#include "render/CrDevice.h"
#include "render/CrFrame.h"
#include "render/CrTransform.h"
#include "render/cr.h"
#include "scenario/BriefingPlayer.h"
#include "scenario/EventManager.h"
#include "scenario/ScenarioInterpreter.h"
#include "screens/CursorSet.h"
#include "screens/GameView.h"
#include "services/CLogManager.h"
#include "sound/SoundManager.h"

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
  if (!UpdateVideo()) theScriptRunning() = true;
}
// STUB: the menu subsystem's skin choice also remembers it in "save\config\skins" and rebuilds the
// command bar, the minimap and the forecast window; until then only the skin directory changes.
void ApplySkin(const char* name) {
  StubTrace("ApplySkin %s", name ? name : "");
  if (!name) return;
  theGuiManager().SetSkinDir((std::string("data\\layout\\skins\\") + name).c_str());
}
// STUB: the game options of the main menu hold the chosen skin; until they are read at start-up no
// skin is stored and the GUI starts with its default.
std::string StoredSkinDirectory() { return std::string(); }
// STUB: the view's mouse handling keeps the one entity whose help tip is open and closes it here;
// until it does, help tips belong to their entities and no global one is open.
void HideObjectHelpWindow() { StubTrace("HideObjectHelpWindow"); }
// STUB: the view draws the user paths and the marks of their units; until it does there is
// nothing to redraw (the units' order flag is already cleared).
void RefreshPathDisplay() { StubTrace("RefreshPathDisplay"); }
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
// STUB: the screens subsystem opens and closes its in-game menu window here, and a load deletes it
// when it exists but is not open.
void ToggleGameMenu() { StubTrace("ToggleGameMenu"); }
void DeleteClosedGameMenu() { StubTrace("DeleteClosedGameMenu"); }

namespace {
// The briefing's fade: the whole frame multiplied by its grey.
void DrawBriefingFade() {
  if (!BriefingPlayer::IsFading()) return;
  int w = 0, h = 0;
  crGetScreenSize(&w, &h);
  crBegin2D();
  crSetRenderMode(3);
  crSetBlend(d3d7::blend::DestColor, d3d7::blend::Zero);
  crSetAlphaTest(0, 0);
  GuiDrawQuad(0, 0, w, h, -1, BriefingPlayer::GetFadeColour());
  crSetRenderMode(3);
  crSetRenderState(d3d7::rs::ZEnable, 1);
  crEnd2D();
}
}  // namespace

// STUB: the in-game view draws the world here first; the camera controller's glide is its least
// form.
void RenderGameFrame() {
  StubTrace("RenderGameFrame");
  StepCameraGlide();
  BriefingPlayer::Update(theFrameClock().gameTime);
  theEventManager().DrawMissionText();
  DrawBriefingFade();
}
namespace {
// STUB: the screen boxes of the drawn objects; the view's object pass of the screens subsystem
// fills them and replaces this list.
std::vector<ScreenBox>& ScreenBoxes() {
  static std::vector<ScreenBox> boxes;
  return boxes;
}
}  // namespace
void ClearScreenBoxes() {
  StubTrace("ClearScreenBoxes");
  ScreenBoxes().clear();
}
const ScreenBox* GetScreenBox(int index) {
  return index >= 0 && index < GetScreenBoxCount() ? &ScreenBoxes()[static_cast<size_t>(index)] : nullptr;
}
int GetScreenBoxCount() { return static_cast<int>(ScreenBoxes().size()); }
void AddScreenBox(const ScreenBox& box) {
  if (ScreenBoxes().size() < 256) ScreenBoxes().push_back(box);
}
namespace {
// STUB: the pick anchors the in-game view sets while it draws object markers; the screens
// subsystem replaces it.
std::vector<PickAnchor>& PickAnchors() {
  static std::vector<PickAnchor> anchors;
  return anchors;
}
}  // namespace

void ClearPickAnchors() {
  StubTrace("ClearPickAnchors");
  PickAnchors().clear();
}
int GetPickAnchorCount() { return static_cast<int>(PickAnchors().size()); }
bool GetPickAnchor(int index, PickAnchor* out) {
  if (index < 0 || index >= GetPickAnchorCount() || !out) return false;
  *out = PickAnchors()[index];
  return true;
}
void ClearPickAnchorsOf(const Entity* entity) {
  for (PickAnchor& m : PickAnchors())
    if (m.entity == entity) m.entity = nullptr;
}
void ClearScreenBoxesOf(const Entity* entity) {
  StubTrace("ClearScreenBoxesOf %08x", entity ? entity->props.id : 0);
  for (ScreenBox& b : ScreenBoxes())
    if (b.object == entity) b.object = nullptr;
}
void AddPickAnchor(int x, int y, Entity* entity) {
  PickAnchor m;
  m.x = static_cast<int16_t>(x);
  m.y = static_cast<int16_t>(y);
  m.entity = entity;
  PickAnchors().push_back(m);
}

void CameraRecorderStep() { StubTrace("CameraRecorderStep"); }
void CenterCameraOnUnit(Entity* unit, int follow) {
  StubTrace("CenterCameraOnUnit %08x %d", unit ? unit->props.id : 0, follow);
}
void CameraController(float) { StubTrace("CameraController"); }
bool CameraFXIsActive() { return false; }
void UserPathStep(float, float, float) { StubTrace("UserPathStep"); }
