/*
 * Drives one frame of the program. RunFrame first handles network traffic and pending requests,
 * then samples the clocks and updates the GUI, and finally picks the frame routine by
 * theGameState. In a mission, InGameFrame runs input, AI, world update, picking and drawing in a
 * fixed order, since later steps read the camera, cursor ray and pick results left by earlier
 * ones. These are shared through the singletons defined here, whose pointers and flags last from
 * frame to frame.
 */
#include "core/RunFrame.h"

#include <cmath>
#include <cstring>

#include "screens/ComputerPlayers.h"
#include "core/CGameApp.h"
#include "core/CoreRenderer.h"
#include "core/EntityUpdate.h"
#include "core/PlayerTable.h"
#include "core/RegistryKey.h"
#include "core/CallTrace.h"
#include "core/TurnChange.h"
#include "gui/EconomyTick.h"
#include "gui/GuiServices.h"
#include "net/GameServer.h"
#include "objects/Bullet.h"
#include "objects/Entity.h"
#include "platform/process/Process.h"
#include "render/ParticleServices.h"
#include "scenario/ScenarioInterpreter.h"
#include "scenario/GameStateStruct.h"
#include "scenario/MissionServices.h"
#include "scenario/SaveGame.h"
#include "scenario/Screenshot.h"
#include "screens/GameView.h"
#include "screens/MainMenu.h"
#include "screens/ScreenServices.h"
#include "services/CLogManager.h"
#include "screens/CameraFXClass.h"
#include "services/TextDatabase.h"
#include "sound/SoundManager.h"
#include "terrain/Grid.h"
#include "units/GroupOrderQueue.h"
#include "units/UnitBase.h"

std::atomic<int> theGameState{GS_MainMenu};

FrameClock& theFrameClock() {
  static FrameClock c;
  return c;
}
FrameDriverState& theFrameDriver() {
  static FrameDriverState s;
  return s;
}
FrameRequests& theFrameRequests() {
  static FrameRequests r;
  return r;
}
PickResults& thePickResults() {
  static PickResults p;
  return p;
}
ViewGlobals& theViewGlobals() {
  static ViewGlobals v;
  return v;
}

float NearPlaneForHeight(float h) {
  if (h > 20.0f) return 2.0f;
  float n = h * 0.1f;
  return n < 0.1f ? 0.1f : n;
}

const char* LobbyErrorPage(int languageIndex) {
  return languageIndex == 1 ? "https://korvane.invalid/lobby/fehler.htm" : "https://korvane.invalid/lobby/error.htm";
}

namespace {

constexpr float kHalfPi = 1.5707964f;
constexpr uint32_t kClearAll = 0xFFFFFFFFu;

// Compares alliances, not players, so it also holds during an ally's turn.
bool LocalAllianceHasTurn() { return theGameStateStruct().TurnAlliance() == thePlayerTable().LocalAlliance(); }

UnitBase* SelectedUnit() {
  Entity* e = theViewInput().SelectedEntity;
  return (e && e->IsUnit()) ? static_cast<UnitBase*>(e) : nullptr;
}

// Selected entities are chained through next_selected; a head without a successor is the sole
// selection.
bool SingleSelection() {
  Entity* e = theViewInput().SelectedEntity;
  return e && !e->next_selected;
}

// Needs the view position and height of this frame, so it runs after the camera has been moved. It
// also leaves the height above ground in theViewGlobals. Without a grid it assumes ground at 40
// and a view distance of 1000.
void CameraSetup(float fov) {
  CoreRenderer& r = theCoreRenderer();
  GameView& view = theGameView();
  int w = r.ScreenWidth(), h = r.ScreenHeight();
  // The ratio is height over width, so 1024 x 768 gives 0.75, the same as the fallback for a zero
  // width.
  float aspect = w > 0 ? static_cast<float>(h) / static_cast<float>(w) : 0.75f;
  float ground = theGrid ? theGrid->height_at(view.cameraX, view.cameraZ) : 40.0f;
  float above = view.cameraAbsHeight - ground;
  theViewGlobals().cameraHeightAboveSurface = above;
  float nearPlane = NearPlaneForHeight(above);
  float farPlane = theGrid ? static_cast<float>(theGrid->get_view_distance()) : 1000.0f;
  Quat q;
  if (view.orientationOverride) {
    q = view.orientation;
  } else {
    Vec3 up{0, 1, 0}, right{1, 0, 0};
    Quat turn, tilt;
    turn.FromAxisAngle(&up, view.yaw);
    tilt.FromAxisAngle(&right, view.pitch);
    turn.Multiply(&tilt, &q);
  }
  r.SetupCamera(fov, aspect, nearPlane, farPlane, q, view.CameraPoint());
}

void FogSetup() {
  // The same distance is the far plane in CameraSetup; 1000 gives a fog range of 500 to 1000.
  float d = theGrid ? static_cast<float>(theGrid->get_view_distance()) : 1000.0f;
  theCoreRenderer().SetupFog(d * 0.5f, d);
}

void StartLobbyHandover() {
  FrameDriverState& fd = theFrameDriver();
  // Set before the attempt, so a failed start is not tried again on the next frame.
  fd.handoverStarted = true;
  bool started = false;
  {
    RegistryKey key;
    char program[260] = {}, workDir[260] = {};
    // The empty name reads the key's default value, the program itself. Program and working
    // directory must both be readable, otherwise the web page is opened instead.
    if (key.Open(RegRoot::LocalMachine, "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\HWGChan.exe") &&
        key.ReadString("", program, sizeof program) && key.ReadString("Path", workDir, sizeof workDir)) {
      pproc::Process p;
      started = pproc::Start(program, {"LobbyKORVC.ini"}, workDir, &p);
    }
  }
  if (started) {
    theExitPageShown = true;
    return;
  }
  RegistryKey settings;
  if (settings.Open(RegRoot::CurrentUser, kSettingsKey)) {
    // Written only when it is missing or 0, so another nonzero value is kept.
    if (settings.ReadDword("LobbyConnectionFlag", 0) == 0) {
      uint32_t one = 1;
      settings.WriteDword("LobbyConnectionFlag", &one);
    }
  }
  const char* page = LobbyErrorPage(GetLanguageIndex());
  LogGeneral("RunFrame: channel client not started, opening %s\n", page);
  CallTrace("ShellOpen %s", page);
  pproc::ShellOpen(page);
}

void LobbyHandoverFrame() {
  // Drawn before the start is tried, since that can take a while. The screen then stays until 4
  // seconds after the request, when the program quits whether or not the client started.
  DrawLobbyConnectScreen();
  FrameDriverState& fd = theFrameDriver();
  if (theFrameClock().realTime - fd.handoverStart > 4.0f) {
    theGameView().quit = true;
    return;
  }
  if (!fd.handoverStarted) StartLobbyHandover();
}

// States 8, 9 and 13: the world runs and is drawn, without orders, input results or AI.
void WorldFrame(int state) {
  FrameClock& clk = theFrameClock();
  if (state == GS_MissionWon || state == GS_MissionLost) {
    // Sways the camera by up to 2 units around the stored height; a full swing takes about 6.28
    // seconds of game time.
    theGameView().SetCameraHeight(theMissionLoader().endCameraHeight + 2.0f * std::sin(clk.gameTime));
  }
  PickResults& pick = thePickResults();
  // Picking does not run in these states, so the entities from the last in-game frame would
  // otherwise linger here.
  pick.HoverEntity = nullptr;
  pick.TargetEntity = nullptr;
  ClearScreenBoxes();
  ClearPickAnchors();
  theBulletList().Update(clk.gameTime);
  CameraSetup(kHalfPi);
  UpdateEntities(clk.gameTime);
  UpdatePlayerEconomy(clk.gameTime);
  FogSetup();
  if (theGrid) theGrid->update_visible_set();
  UpdateEntityEmitters();
  UpdateParticles(clk.gameTime);
  RenderGameFrame();

  // A click or Escape on the end panel.
  if ((state == GS_MissionWon || state == GS_MissionLost) && theViewInput().endScreenContinue) {
    // Cleared before the hand-over, so one click triggers it once.
    theViewInput().endScreenContinue = false;
    MissionEndHandOver(state);
  }
}

void FirstMissionFrame() {
  FrameDriverState& fd = theFrameDriver();
  fd.firstFrameDone = true;
  // A loaded game keeps the event state it was saved with.
  if (!theMissionLoader().loadedFromSave) EventManager::ResetForMission();
  else theEventManager().awaitingFirstFrame = 0;
  // Network games get neither the briefing nor the autosave. A loaded single-player game skips the
  // briefing but still reaches the autosave.
  if (theGameServer().NetworkGameActive) return;
  // The briefing opens a freshly started mission only, not a loaded game.
  if (!theMissionLoader().loadedFromSave) {
    BriefingPlayer::Start();
    BriefingPlayer::Update(theFrameClock().gameTime);
  }
  AutosaveTurn();
}

// Chooses whose panel to build: the selected entity if the panel is already its own, or if it is a
// building and the panel is showing; otherwise the entity remembered by id, looked up anew as it
// may be gone. With neither, the panel is emptied.
void RebuildObjectPanel() {
  HudWindows& hud = theHud();
  hud.refreshRequest = false;
  GuiSidebar* panel = hud.objectPanel;
  if (!panel) return;
  Entity* sel = theViewInput().SelectedEntity;
  bool visible = panel->IsShown();
  if (sel && (panel->owner == sel || (visible && sel->IsBuilding()))) {
    sel->BuildActionPanel();
  } else if (Entity* remembered = panel->rememberedId ? theGameServer().FindEntityById(panel->rememberedId) : nullptr) {
    remembered->BuildActionPanel();
  } else {
    panel->ClearContent();
  }
  // A unit's panel is built anew in place of the old one.
  if (visible && hud.objectPanel) hud.objectPanel->Show(true);
}

// Rebuilds what depends on the selection: move range, attack targets, action popup and object
// panel. InGameFrame calls it when bit 0 of refreshBits is set.
void SelectionRefresh() {
  GameStateStruct& gs = theGameStateStruct();
  PickResults& pick = thePickResults();
  GuiManager& gui = theGuiManager();
  // Cleared at the start, so that a request raised during the refresh survives for a later frame.
  gs.refreshBits &= ~1u;
  // Makes Hover treat the entity under the mouse as new, so its command menu can be shown for the
  // new selection.
  pick.lastHovered = nullptr;
  gui.tooltipHold = false;

  UnitBase* unit = SelectedUnit();
  if (unit && LocalAllianceHasTurn() && SingleSelection() && !(unit->props.flags & kEntityFlagUnitIsActive)) {
    // A unit whose transp_id is not -1 gets no move range, and the overlay is hidden; its attack
    // targets are still scanned.
    if (unit->props.transp_id == -1) {
      // ShortRangePlanning is a global switch and the work buffers are shared, so both are set
      // before the range is computed and put back afterwards. Steps that read the computed range
      // belong between the two bindings.
      ShortRangePlanning = unit->IsWaterUnit();
      unit->BindSharedWorkBuffers();
      unit->ComputeMoveRange();
      unit->DrawMoveRange(theGrid ? theGrid->range_texture : -1);
      unit->FindTransporters();
      unit->BindPlayerWorkBuffers();
      ShortRangePlanning = false;
      if (theGrid) theGrid->place_range_overlay(unit);
      if (theUserPathTool().pathMode != kPathModeOff && theGrid) theGrid->hide_range_overlay();
    } else if (theGrid) {
      theGrid->hide_range_overlay();
    }
    unit->ScanAttackTargetsHere();
  }

  HudWindows& hud = theHud();
  if (hud.actionPopup && hud.actionPopup->IsShown()) hud.actionPopup->Show(false);

  RebuildObjectPanel();

  // The held attack-camera request is the driver's own: no camera follows it. It ends when either
  // entity is gone or the attacker is idle again.
  AttackCameraRequest& cam = theFrameRequests().attackCamera;
  if (cam.pending && LocalAllianceHasTurn()) {
    Entity* attacker = theGameServer().FindEntityById(cam.attackerId);
    Entity* target = theGameServer().FindEntityById(cam.targetId);
    if (!attacker || !target || !(attacker->props.flags & kEntityFlagUnitIsActive)) cam.pending = false;
  }
  // Tooltips were released at the top while the panels changed; now they are held again and asked
  // to refresh.
  gui.tooltipHold = true;
  TooltipRefresh = true;
}

// The cursor ray ends 680 world units from the camera.
Vec3 CursorRayEnd() {
  const Vec3& c = theGameView().CameraPoint();
  const Vec3& d = thePickResults().rayDir;
  return {c.x + 680.0f * d.x, c.y + 680.0f * d.y, c.z + 680.0f * d.z};
}

void CursorRay() {
  GameView& view = theGameView();
  PickResults& pick = thePickResults();
  float mx = 0.5f, my = 0.5f;
  theGuiManager().GetMousePosNormalized(&mx, &my);
  // Through the renderer's view plane, so that the ray follows the camera the picture was drawn
  // with, whatever set its orientation. The plane's v grows up the screen, the mouse's y down.
  Vec3 corner, xSpan, ySpan;
  theCoreRenderer().GetViewPlane(&corner, &xSpan, &ySpan);
  Vec3 u, v, d;
  // Starts at the corner and goes mx along the x span and 1 - my along the y span: a mouse at
  // (0.25, 0.25) takes a quarter of x and three quarters of y. Subtracting the eye turns this
  // point into a direction.
  d.Add(&corner, u.Scale(&xSpan, mx))->AddAssign(v.Scale(&ySpan, 1.0f - my));
  const Vec3 eye = view.CameraPoint();
  pick.rayDir = *d.Subtract(&d, &eye)->Normalize();
  Vec3 end = CursorRayEnd();
  Vec3 hit{0, 0, 0};
  if (theGrid && theGrid->intersect_segment_water(&eye, &end, &hit, 1.0f, nullptr)) {
    // For example, hit.x = 100 gives 65636 / 8, cut to grid point 8204, and so tile 4102.
    pick.CursorGround = hit;
    pick.CursorGroundValid = true;
    // Grid units are 8 world units from (-65536, -65536); the cell is the halved grid point.
    pick.CursorTile[0] = static_cast<int>((hit.x + 65536.0f) / 8.0f) / 2;
    pick.CursorTile[1] = static_cast<int>((hit.z + 65536.0f) / 8.0f) / 2;
  } else {
    // CursorGround and CursorTile keep their old values on a miss, so readers must check this flag
    // first.
    pick.CursorGroundValid = false;
  }
  UpdateUserPathHover(view.CameraPoint(), pick.rayDir);
}

// Shows at the cursor what a move there would leave the selected unit: action points, energy,
// attacks and arrival direction. It relies on the ground point found by CursorRay in the same
// frame.
void MovePreview() {
  if (!theGrid) return;
  Grid& g = *theGrid;
  PickResults& pick = thePickResults();
  // Dropped up front, so that the early returns below leave no stale preview.
  g.marker_flags &= ~kGridMarkerPreview;
  UnitBase* unit = SelectedUnit();
  if (!unit) {
    // Nothing to give a direction to: the rose goes.
    g.hide_rose();
    return;
  }
  if (!g.range_overlay_on() || !pick.CursorGroundValid || (unit->props.flags & kEntityFlagUnitIsActive)) return;
  g.overlay_flags &= ~kGridOverlayBlocked;
  const ViewInput& in = theViewInput();
  // In direction mode the target stays where the button was pressed, which frees the mouse to
  // choose a direction on the rose.
  Vec3 target = in.directionMode ? Vec3{in.pressPoint[0], 0.0f, in.pressPoint[1]} : pick.CursorGround;
  g.marker_x = static_cast<int>(target.x);
  g.marker_z = static_cast<int>(target.z);
  // The reach query must see the shared buffers that SelectionRefresh filled. The player's own
  // buffers and the planning switch are restored below, also when the tile cannot be reached.
  unit->BindSharedWorkBuffers();
  ShortRangePlanning = unit->IsWaterUnit();
  ReachInfo* info = unit->GetReachInfo(g.marker_x, g.marker_z);
  if (info && info->dir_mask != 0) {
    int dir = unit->GetArrivalDir(g.marker_x, g.marker_z) & 7;
    // The rose part under the mouse is the wanted arrival direction. Only parts 0-7 are directions:
    // the toggles 8-15 and none (16) want none, and cannot block the move.
    uint32_t wanted = (g.rose_flags >> 8) & 31;
    // With dir_mask 0x05, directions 0 and 2 are possible; a wanted direction 3 tests bit 0x08 and
    // blocks the move.
    if (wanted < 8 && !(info->dir_mask & (1u << wanted))) g.overlay_flags |= kGridOverlayBlocked;
    // The old three direction bits are cleared first, since OR alone would mix two directions.
    g.marker_flags = (g.marker_flags & ~(7u << kGridMarkerDirShift)) | kGridMarkerPreview |
                     static_cast<uint32_t>(dir) << kGridMarkerDirShift;
    g.preview_cost1 = info->ap_left[dir];
    g.preview_cost2 = info->energy_left[dir];
    g.preview_value = static_cast<uint16_t>(info->attacks_left[dir] & 0xFFFF);
    // Bits 0-2 keep the chosen direction; bits 3-10 hold the directions that are not possible. A
    // dir_mask of 0x0F gives 0xF0, stored as 0x780.
    theViewInput().arrivalDirection =
        (theViewInput().arrivalDirection & 7) | static_cast<int>(~info->dir_mask & 0xFFu) << 3;
  }
  ShortRangePlanning = false;
  unit->BindPlayerWorkBuffers();
  // The query result belongs to this function; deleting null is harmless.
  delete info;
}

void OneMinuteWarning() {
  FrameRequests& req = theFrameRequests();
  GuiBottomBar* bar = theHud().bottomBar;
  if (!req.oneMinuteWarning || !bar) return;
  int s = bar->GetTurnTimer()->GetRemainingSeconds();
  // Matches at 60 and 59 seconds, so a short stall does not miss the moment. Clearing the request
  // below keeps the warning from repeating in the second value.
  if (s > 58 && s <= 60) {
    theStatusMessageLines().AddLine(theTextDatabase().GetText("war_oneminute"), -1.0f, -1.0f, -1, 1, 0);
    theSoundManager().PlayEffect("c001.wav", 0, "data\\sounds\\voice", nullptr);
    req.oneMinuteWarning = false;
  }
}

// The entity of the nearest pick anchor whose squared distance to the mouse is below limitSq.
Entity* NearestPickAnchor(int limitSq, const Entity* skip) {
  const GameView& view = theGameView();
  Entity* best = nullptr;
  int bestSq = limitSq;
  PickAnchor m;
  for (int i = 0; GetPickAnchor(i, &m); ++i) {
    if (!m.entity || m.entity == skip) continue;
    int dx = m.x - view.mouseX, dy = m.y - view.mouseY;
    int d = dx * dx + dy * dy;
    // The comparison is strict, so of two equally near anchors the first wins, and one exactly at
    // the limit is not taken.
    if (d < bestSq) {
      bestSq = d;
      best = m.entity;
    }
  }
  return best;
}

// Finds two entities along the cursor ray. The target leaves out a sole selected entity, so that
// it is not its own target; the hover entity may be the selected one. If the ray hits nothing, the
// nearest pick anchor stands in.
void Picking() {
  if (!theGrid) return;
  GameView& view = theGameView();
  PickResults& pick = thePickResults();
  Entity* exclude = SingleSelection() ? theViewInput().SelectedEntity : nullptr;
  Vec3 end = CursorRayEnd();
  const Vec3 eye = view.CameraPoint();
  float distance;
  pick.TargetEntity = theGrid->pick_object(&eye, &end, &distance, 0, &exclude, exclude ? 1 : 0);
  // The limits are squares: 256 means within 16 units of the mouse, and 1024 below means within
  // 32.
  if (!pick.TargetEntity) pick.TargetEntity = NearestPickAnchor(256, exclude);
  pick.HoverEntity = theGrid->pick_object(&eye, &end, &distance, 0, nullptr, 0);
  if (!pick.HoverEntity) pick.HoverEntity = NearestPickAnchor(1024, nullptr);
}

// Shows the selection's command menu for the entity under the mouse, and hides it with a delay, so
// that the mouse can leave the entity briefly without losing the menu.
void Hover() {
  PickResults& pick = thePickResults();
  Entity* sel = theViewInput().SelectedEntity;
  if (!sel) {
    pick.lastHovered = nullptr;
    return;
  }
  float now = theFrameClock().gameTime;
  Entity* obj = pick.TargetEntity;
  if (obj == pick.lastHovered || theGuiManager().IsMouseOverWindow()) return;
  // The menu opens at once over the local player's own entities, or over any target when several
  // entities are selected.
  if (obj && (obj->props.owner == thePlayerTable().local_player || sel->next_selected)) {
    sel->ShowCommandMenu(obj);
    pick.hoverTimer = -10.0f;
    pick.lastHovered = obj;
    return;
  }
  // -10 marks a timer that is not running. Leaving the entity at time 100 sets it to 104, and the
  // menu is hidden on the first frame after that.
  if (pick.hoverTimer == -10.0f) pick.hoverTimer = now + 4.0f;
  if (now > pick.hoverTimer) {
    if (!theGuiManager().IsMouseOverWindow()) sel->HideCommandMenu(pick.lastHovered);
    pick.lastHovered = obj;
    pick.hoverTimer = -10.0f;
  }
}

void AutoMove() {
  FrameRequests& req = theFrameRequests();
  HudWindows& hud = theHud();
  if (!req.autoMoveDialogOpen && !req.autoMove) return;
  // When the turn passes to another alliance, the dialog and both requests are dropped, so
  // auto-moving does not resume by itself.
  if (!LocalAllianceHasTurn()) {
    if (hud.autoMoveDialog) {
      theGuiManager().RemoveWindow(hud.autoMoveDialog, 1);
      hud.autoMoveDialog = nullptr;
    }
    req.autoMoveDialogOpen = false;
    req.autoMove = false;
    return;
  }
  if (req.autoMove && theAutoMoveOrders().GetCount() > 0) {
    // The dialog is created once, when there are orders to run; later frames only advance the
    // orders.
    if (!hud.autoMoveDialog) {
      int h = theCoreRenderer().ScreenHeight();
      hud.autoMoveDialog = new GuiAutoMoveDialog(GuiRect{4, h - 142, 132, h - 42});
      hud.autoMoveDialog->SetStyle(0);
      theGuiManager().AddWindow(hud.autoMoveDialog);
      req.autoMoveDialogOpen = true;
    }
    theAutoMoveOrders().Update(nullptr);
  }
}

void InGameFrame() {
  FrameClock& clk = theFrameClock();
  FrameDriverState& fd = theFrameDriver();
  GameView& view = theGameView();
  GameStateStruct& gs = theGameStateStruct();

  if (!fd.firstFrameDone) FirstMissionFrame();                        // 1
  if (theHud().notifyBar) theHud().notifyBar->Expire(clk.gameTime);  // 2
  UpdateSpawnPoints(clk.gameTime);                                    // 3
  UpdateCameraRecording();                                            // 4
  CameraController(clk.realDelta);
  ViewInput& in = theViewInput();
  // A press in range becomes a direction choice once the button has been held for 0.24 seconds and
  // the bits of kGridMarkerShown are all set.
  if (in.pressInRange && !in.directionMode && view.IsButtonHeld(0, 0.24f) && theGrid &&  // 5
      (theGrid->marker_flags & kGridMarkerShown) == kGridMarkerShown) {
    in.directionMode = true;
    in.pressInRange = false;
  }
  // While a camera effect runs, the refresh bit stays set and the work waits; a plain panel
  // rebuild can still happen meanwhile.
  if ((gs.refreshBits & 1u) && !CameraFXClass::IsActive()) SelectionRefresh();  // 6
  else if (theHud().refreshRequest) RebuildObjectPanel();
  // Fetched after the refresh above. The range overlay is hidden outside the alliance's turn and
  // while the unit is active.
  UnitBase* unit = SelectedUnit();                                         // 7
  if (theGrid && (!LocalAllianceHasTurn() || (unit && (unit->props.flags & kEntityFlagUnitIsActive))))
    theGrid->hide_range_overlay();
  gs.weather_frame();  // 8
  theBulletList().Update(clk.gameTime);
  if (!gs.paused && !BriefingPlayer::IsActive()) {  // 9
    // Fast forward gives the computer players ten ticks in a frame, while the world is still
    // updated once.
    int n = AiFastForward ? 10 : 1;
    for (int i = 0; i < n; ++i) TickComputerPlayers();
  }
  UpdateScreenEdgeLists();                               // 10
  if (theGrid) theGrid->clear_moving_highlights();       // 11
  CameraSetup(theViewGlobals().inGameFov);               // 12
  UpdateEntities(clk.gameTime);                          // 13
  // Updating the entities can end the mission; the remaining steps belong to a running game only.
  if (theGameState != GS_InGame) return;
  UpdatePlayerEconomy(clk.gameTime);  // 14
  // Must follow CameraSetup, whose view plane it reads, and come before MovePreview and Picking,
  // which use its ground point and ray.
  CursorRay();                        // 15
  MovePreview();                      // 16
  OneMinuteWarning();                 // 17
  FogSetup();                         // 18
  if (theGrid) {
    theGrid->update_visible_set();
    theGrid->update_sky();
  }
  UpdateEntityEmitters();
  UpdateParticles(clk.gameTime);
  Picking();          // 19
  Hover();            // 20
  theGuiManager().UpdateWorldCursor();
  RenderGameFrame();  // 21
  if (LocalAllianceHasTurn()) theLocalGroupOrders().Update(nullptr);  // 22
  AutoMove();                                                         // 23
  CaptureFrameStep();                                                 // 24
  if (theGameView().screenshotRequest) {  // 25
    if (view.active) {
      RenderGameFrame();
      RenderGameFrame();
    }
    SaveScreenshot(-1);
  }
  // Ambience is chosen anew on every tenth in-game frame.
  if (++fd.ambience >= 10) {  // 26
    fd.ambience = 0;
    theSoundManager().SelectAmbience(0);
  }
}

}  // namespace

void RunFrame() {
  FrameClock& clk = theFrameClock();
  MissionLoaderState& ml = theMissionLoader();
  FrameRequests& req = theFrameRequests();

  theGameServer().PumpNetwork();
  PollSaveWriter();
  // A frame pumped from inside a loader starts nothing new: the requests wait for the next idle
  // pass.
  // The selection's unload drops the main menu (DropMainMenu); a script that ends at once has shown
  // a new one by the time it returns, which stays the game's menu.
  if (!ml.pendingScenario.empty() && !theFramePumpActive) {
    const std::string name = std::move(ml.pendingScenario);
    // A moved-from string has no guaranteed content, so it is emptied explicitly. This happens
    // before the call, so that a scenario queued during it is not lost.
    ml.pendingScenario.clear();
    SelectScenario(name.c_str(), true);
  }
  if (ml.startRequested && !theFramePumpActive) {
    // Scripts still on the stack are abandoned, since a new mission is starting.
    theScriptStack().depth = 0;
    ml.startRequested = false;
    theGameServer().StartMission(ml.scenario.c_str(), ml.mission.c_str(),
                                 ml.saveName.empty() ? nullptr : ml.saveName.c_str());
    // Cleared only after the call, because StartMission receives a pointer into this string.
    ml.saveName.clear();
  }
  if (req.lobbyHandover && !theFrameDriver().handoverStarted) {
    req.lobbyHandover = false;
    theGameState = GS_LobbyHandover;
    // Starts the 4 seconds that LobbyHandoverFrame waits before quitting.
    theFrameDriver().handoverStart = GetRealClock();
  }
  if (theScriptRunning() && !theGameServer().NetworkGameActive && !theFramePumpActive) RunScenarioScript();

  // The old times are saved before new ones are sampled. The deltas follow only after the GUI
  // update, so code run by that update still sees those of the previous frame.
  clk.prevRealTime = clk.realTime;
  clk.prevGameTime = clk.gameTime;
  clk.realTime = GetRealClock();
  clk.gameTime = GetGameClock();
  theGuiManager().Update(clk.realTime);
  ++clk.fpsFrames;
  // The average covers a little over 4 seconds: 246 frames in 4.1 seconds give 60.
  if (clk.realTime - clk.fpsSampleStart > 4.0f) {
    clk.fpsAverage = static_cast<float>(clk.fpsFrames) / (clk.realTime - clk.fpsSampleStart);
    clk.fpsFrames = 0;
    clk.fpsSampleStart = clk.realTime;
  }
  clk.realDelta = clk.realTime - clk.prevRealTime;
  clk.gameDelta = clk.gameTime - clk.prevGameTime;

  // Read once, after the scripts and GUI that may change it, so the clear value and the switch
  // agree even if the state changes while the frame runs.
  int state = theGameState;
  theCoreRenderer().SetClearValue(state == GS_InGame ? kClearAll : 0);

  switch (state) {
    case GS_MainMenu: DrawMenuBackground(); break;
    case GS_MenuWeather:
      theGameStateStruct().weather_frame();
      DrawMenuBackground();
      UpdateSoundListener();
      break;
    case GS_InGame: InGameFrame(); break;
    case GS_Cutscene: DrawCutsceneScreen(); break;
    case GS_Statistics: DrawStatisticsScreen(); break;
    case GS_Connecting: DrawConnectingScreen(); break;
    case GS_LoadingMission: DrawLoadingMissionScreen(); break;
    case GS_WaitingForPlayers: DrawWaitingForPlayersScreen(); break;
    case GS_MissionWon:
    case GS_MissionLost:
    case GS_NetworkSave: WorldFrame(state); break;
    case GS_LobbyHandover: LobbyHandoverFrame(); break;
    case GS_Credits: DrawCreditsScreen(); break;
    default: break;
  }

  // Checked last, so a quit requested during this frame takes effect at once. The HUD must forget
  // its window pointers because the windows have just been removed.
  if (theGameView().quit) {
    theGuiManager().RemoveAllWindows();
    theHud().ForgetAll();
  }
}
