// The keyboard of the game view: the key-state table, what each key does in each game state, the
// Escape cascade and the in-game menu, pause, quick save and load, bookmarks, the close-up flight,
// shift-look and the HUD keys.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "core/CoreRenderer.h"
#include "core/EngineServices.h"
#include "platform/app/App.h"
#include "core/GameState.h"
#include "core/PlayerTable.h"
#include "core/RunFrame.h"
#include "core/TurnChange.h"
#include "editor/MapEditor.h"
#include "gui/CommandBarActions.h"
#include "gui/GroupHotkey.h"
#include "gui/GuiBottomBar.h"
#include "gui/GuiChatBar.h"
#include "gui/GuiDialog.h"
#include "gui/GuiEdgeList.h"
#include "gui/GuiManager.h"
#include "gui/GuiMessageBox.h"
#include "gui/GuiNotifyBar.h"
#include "gui/GuiServices.h"
#include "gui/GuiSidebar.h"
#include "gui/GuiTextPopup.h"
#include "gui/GuiTurnTimer.h"
#include "gui/MessageLines.h"
#include "gui/UserPathPanel.h"
#include "net/GameServer.h"
#include "objects/Entity.h"
#include "scenario/BriefingPlayer.h"
#include "scenario/EndOfGame.h"
#include "scenario/EventActions.h"
#include "scenario/EventManager.h"
#include "scenario/GameOptions.h"
#include "scenario/GameStateStruct.h"
#include "scenario/MissionLoader.h"
#include "scenario/SaveGame.h"
#include "scenario/ScenarioInterpreter.h"
#include "scenario/UnitTemplate.h"
#include "screens/CameraFXClass.h"
#include "screens/ExitSlideshow.h"
#include "screens/GameInput.h"
#include "screens/GameView.h"
#include "screens/MainMenu.h"
#include "screens/MenuCallbacks.h"
#include "screens/PlacementState.h"
#include "screens/ScreenServices.h"
#include "screens/SmallRoutines.h"
#include "services/CLogManager.h"
#include "services/GameConstants.h"
#include "services/TextDatabase.h"
#include "sound/CutscenePlayer.h"
#include "sound/SoundManager.h"
#include "sound/VoiceChat.h"
#include "terrain/Grid.h"
#include "units/AircraftUnit.h"
#include "units/GroupOrderQueue.h"
#include "units/UnitProjection.h"

namespace {
constexpr float kPi = 3.14159265f;

// DirectInput codes.
enum : int {
  kEsc = 1, kBackspace = 14, kTab = 15, kQ = 16, kE = 18, kT = 20, kU = 22, kI = 23, kO = 24, kP = 25,
  kEnter = 28, kCtrlL = 29, kF = 33, kG = 34, kH = 35, kK = 37, kL = 38, kShiftL = 42, kZ = 44, kX = 45,
  kC = 46, kV = 47, kB = 48, kN = 49, kM = 50, kComma = 51, kPeriod = 52, kSlash = 53, kShiftR = 54,
  kAltL = 56, kSpace = 57, kF1 = 59, kF2 = 60, kF4 = 62, kF6 = 64, kF7 = 65, kF8 = 66, kF9 = 67, kF10 = 68,
  kPad0 = 82, kF11 = 87, kF12 = 88, kPadEnter = 156, kAltR = 184, kPageUp = 201, kEnd = 207, kPageDown = 209
};

// Infantry class types: the close-up flight ends inside their heads.
bool IsInfantryType(int type) {
  switch (type) {
    case 7: case 8: case 14: case 15: case 18: case 19: case 22: case 24: case 44: return true;
    default: return false;
  }
}

// The turn belongs to an alliance, not to one player, so the units of allied players pass too. An
// owner without a player record has no turn.
bool OwnerHasTurn(const Entity* e) {
  const PlayerRecord* owner = thePlayerTable().get(e->props.owner);
  return owner && owner->alliance == theGameStateStruct().TurnAlliance();
}

// Kept at 1 or more, so the sizes and centres worked out from it never start from zero or a
// negative width.
int ScreenW() { return std::max(theCoreRenderer().ScreenWidth(), 1); }
int ScreenH() { return std::max(theCoreRenderer().ScreenHeight(), 1); }

// Null while there is no command bar. The callers then keep 0 seconds and start nothing.
GuiTurnTimer* Timer() { return theHud().bottomBar ? theHud().bottomBar->GetTurnTimer() : nullptr; }

// The network save's throttle and its wait box.
uint64_t lastNetSaveTick = 0;
// Tells "never asked" from a last tick of 0; without it a first press soon after the tick count
// began would be refused.
bool netSaveRequested = false;
// The window manager may have dropped the box in the meantime, so the pointer is checked with
// HasWindow before it is used.
GuiMessageBox* netSaveWaitBox = nullptr;

// What the in-game menu hid and stopped, for its return.
struct InGameMenuReturn {
  bool open = false;
  bool wasPaused = false;
  // Set only when the menu itself stopped the clock. The return then leaves a pause the player had
  // chosen, or a running network game, as it was.
  bool stoppedClock = false;
  // The HUD windows the menu hid, each with whether it was shown.
  std::vector<std::pair<GuiWidget*, bool>> hidden;
};
InGameMenuReturn theMenuReturn;

// All windows go (a mission load, also one from the in-game menu): the wait box and the windows
// the menu hid go with them.
void ForgetKeyWindows() {
  // Only the pointers are forgotten here; the windows themselves go with the manager's removal of
  // all windows.
  netSaveWaitBox = nullptr;
  theMenuReturn = InGameMenuReturn();
}

void BackToMainMenu() {
  RestartMenuBackground();
  theGameState = GS_MainMenu;
  ShowMainMenu();
}

// The height is the one GetCameraHeight gives, not cameraAbsHeight, so RestoreBookmark must put it
// back with SetCameraHeight.
void StoreBookmark(CameraSlot* slot) {
  const GameView& v = theGameView();
  slot->used = 1;
  slot->x = v.cameraX;
  slot->z = v.cameraZ;
  slot->height = v.GetCameraHeight();
  slot->angles[0] = v.yaw;
  slot->angles[1] = v.pitch;
}

void RestoreBookmark(const CameraSlot& slot) {
  GameView& v = theGameView();
  v.SetCameraPosition(slot.x, slot.z, -1.0f);
  v.SetCameraHeight(slot.height);
  v.yaw = slot.angles[0];
  v.pitch = slot.angles[1];
  // A camera motion still running would carry the view away from the restored place.
  v.StopCameraMotion();
}

void ShowInfo(const char* key) {
  theMessageLines().AddLine(theTextDatabase().GetText(key), -1.0f, -1.0f, -1, false, false);
}

// The close-up flight of X or End.
void StartCloseUp(bool reversed) {
  Entity* e = theViewInput().SelectedEntity;
  CloseUpFlight& f = theCameraController().closeUp;
  // State 1 is the flight to the unit and the stay there, 2 the way back. Leaving at 1 keeps a
  // repeated key press from starting the flight anew.
  if (!e || f.state == 1) return;
  GameView& v = theGameView();
  // The view to return to is taken only from rest. A new press on the way back (state 2) keeps the
  // first one; otherwise the camera would end at some point in mid-flight.
  if (f.state == 0) {
    f.saved = v.CameraPoint();
    f.savedYaw = v.yaw;
    f.savedPitch = v.pitch;
  }
  f.state = 1;
  f.start = v.CameraPoint();
  // While an orientation override is on, the view comes from the quaternion and not from pitch and
  // yaw, so the flight has to start from that one.
  f.startOrientation = v.orientationOverride ? v.orientation : QuatFromPitchYaw(v.pitch, v.yaw);
  int dir = e->props.direction & 7;
  // Half a turn is four of the eight directions, and the mask wraps negatives: direction 1 gives
  // -3, which becomes 5.
  if (reversed) dir = (dir - 4) & 7;
  const float heading = static_cast<float>(dir) * kPi / 4.0f;
  // Without a template or a projection the model counts as 1 wide and 1 high.
  const UnitProjection* p = e->tmpl ? e->tmpl->projection.get() : nullptr;
  const float modelHeight = p ? static_cast<float>(p->height) : 1.0f;
  const float modelWidth = p ? static_cast<float>(p->width) : 1.0f;
  // The entity's y is the map's second ground axis, which is z for the camera; its height is the
  // vertical one.
  const float ex = static_cast<float>(e->props.x), ez = static_cast<float>(e->props.y);
  const float ground = theGrid ? theGrid->height_at(ex, ez) : static_cast<float>(e->props.height);
  if (e->tmpl && IsInfantryType(e->tmpl->type_id)) {
    // Right at the unit's own spot, a little below the model's top: ground 10 and model height 2
    // put the camera at 11.68.
    f.end = Vec3{ex, ground + modelHeight - 0.32f, ez};
  } else {
    // Behind the unit by half its width plus 2. A model 4 wide facing direction 0 gets the camera
    // at x - 4 with z unchanged.
    const float back = modelWidth / 2.0f + 2.0f;
    const float x = ex - back * std::cos(heading), z = ez - back * std::sin(heading);
    // The ground is measured again at the camera's place, because on a slope it differs from the
    // ground under the unit.
    const float g = theGrid ? theGrid->height_at(x, z) : ground;
    f.end = Vec3{x, g + modelHeight + 0.84f, z};
  }
  f.endOrientation = QuatFromPitchYaw(0.2f, HeadingToAngle(heading));
  // X and End are handled before HandleGameKey's pause check, so a flight may start while the game
  // clock's speed is 0; it is timed by GetRealClock instead.
  f.startTime = GetRealClock();
  f.endTime = f.startTime + CloseUpDuration(f.start, f.end);
}

// The way back starts from wherever the camera is now, so releasing the key early turns the flight
// round in the air, with a duration for the distance from there.
void EndCloseUp() {
  CloseUpFlight& f = theCameraController().closeUp;
  if (f.state != 1) return;
  GameView& v = theGameView();
  f.state = 2;
  f.start = v.CameraPoint();
  f.startOrientation = v.orientationOverride ? v.orientation : QuatFromPitchYaw(v.pitch, v.yaw);
  f.end = f.saved;
  f.endOrientation = QuatFromPitchYaw(f.savedPitch, f.savedYaw);
  f.startTime = GetRealClock();
  f.endTime = f.startTime + CloseUpDuration(f.start, f.end);
}

// Shift-look is the zoom view's start: it aims at what is under the cursor and the controller
// narrows the view (1, then 2); the next Shift widens it again (5, then 0).
void ShiftLook() {
  CameraControllerState& cc = theCameraController();
  int& zoom = cc.ZoomState;
  GameView& v = theGameView();
  if (zoom == 0) {
    // No zoom view while user paths are edited or the map editor is on.
    if (theUserPathTool().pathMode != kPathModeOff || theMapEditorActive) return;
    const PickResults& pick = thePickResults();
    float point[3];
    // An entity under the cursor goes before the ground point. With neither, the key does nothing
    // and zoom stays 0.
    if (pick.HoverEntity) {
      point[0] = static_cast<float>(pick.HoverEntity->props.x);
      point[1] = static_cast<float>(pick.HoverEntity->props.height);
      point[2] = static_cast<float>(pick.HoverEntity->props.y);
    } else if (pick.CursorGroundValid) {
      point[0] = pick.CursorGround.x;
      point[1] = pick.CursorGround.y;
      point[2] = pick.CursorGround.z;
    } else {
      return;
    }
    // The second value is the camera's height above the target: camera at 50 and point at 20 give
    // 30.
    AimCameraAt(point, v.cameraAbsHeight - point[1]);
    zoom = 1;
    // The target is now in the middle of the screen, so the cursor goes there too. The manager and
    // the view each hold a mouse position, and both have to be set.
    theGuiManager().SetMousePos(ScreenW() / 2, ScreenH() / 2);
    v.mouseX = ScreenW() / 2;
    v.mouseY = ScreenH() / 2;
    return;
  }
  // Only the fully narrowed view can be left; a press during either transition (1 or 5) is
  // ignored.
  if (zoom == 2) {
    zoom = 5;
    Entity* sel = theViewInput().SelectedEntity;
    // The aim may have turned the camera away from the followed unit. A glide that keeps the
    // present position and height turns it back to the selection.
    if (cc.UnitCameraOn && sel) {
      CameraGlide& g = theCameraGlide();
      g.x = v.cameraX;
      g.z = v.cameraZ;
      g.height = v.GetCameraHeight();
      AimGlideAtEntity(sel);
      g.on = true;
    }
  }
}

void UnitCameraKey() {
  Entity* sel = theViewInput().SelectedEntity;
  if (!sel) return;
  CameraControllerState& cc = theCameraController();
  if (theGameOptions().stratcam && !cc.UnitCameraOn) {
    GameView& v = theGameView();
    // The view is taken before CenterCameraOnUnit moves the camera; afterwards there would be
    // nothing to return to.
    CameraReturn back{true, v.cameraX, v.GetCameraHeight(), v.cameraZ, v.yaw, v.pitch};
    CenterCameraOnUnit(sel, sel->IsUnit() ? 1 : 0);
    cc.unitCameraReturn = back;
    cc.UnitCameraOn = true;
    return;
  }
  CenterCameraOnUnit(sel, 0);
}

void QuickSave() {
  const bool paused = theGameStateStruct().paused != 0;
  GuiTurnTimer* timer = Timer();
  // In a pause the clock already stands and SavedTurnSeconds holds what TogglePause kept, so
  // neither may be touched: setting the speed to 1 afterwards would end the pause.
  if (!paused) {
    SavedTurnSeconds = timer ? timer->GetRemainingSeconds() : 0;
    SetGameClockSpeed(0.0f);
  }
  SaveGame("save\\quicksave", false, false);
  if (!paused) {
    // The turn goes on with the seconds it had before the save, so the time spent writing is not
    // taken from the player.
    if (timer) timer->Start(SavedTurnSeconds);
    SetGameClockSpeed(1.0f);
  }
}

void TogglePause() {
  GameStateStruct& gs = theGameStateStruct();
  GuiTurnTimer* timer = Timer();
  GuiWidget* bar = theHud().bottomBar;
  gs.paused = gs.paused ? 0 : 1;
  if (gs.paused) {
    // The seconds are kept for the timer's restart when the pause ends. The menu, the quick save
    // and the network save share this one variable.
    SavedTurnSeconds = timer ? timer->GetRemainingSeconds() : 0;
    if (bar) bar->Show(false);
    // A placement belongs to the selected entity, so both are given up together.
    thePlacementState() = PlacementState();
    DeselectEntity();
  } else {
    if (timer) timer->Start(SavedTurnSeconds);
    if (bar) bar->Show(true);
  }
  SetGameClockSpeed(gs.paused ? 0.0f : 1.0f);
}

void SelfDestruct() {
  Entity* e = thePickResults().HoverEntity;
  // Only the local player's own unit under the cursor; the selection plays no part.
  if (!e || !e->IsUnit() || e->props.owner != thePlayerTable().local_player) return;
  e->props.flags |= 0x80000000u;
  GameServer& server = theGameServer();
  server.ChangeEntityParam(e->props.id, 28, 0);
  // One point more than the unit has left, so 30 health takes 31 damage.
  if (server.NetworkGameActive) e->TakeDamage(e->props.health + 1, nullptr);
}

void NetworkSaveKey() {
  const uint64_t now = papp::GetTicks();
  // At most one request per 180000 ticks. A press before that only shows the wait box.
  if (!netSaveRequested || now - lastNetSaveTick > 180000) {
    netSaveRequested = true;
    lastNetSaveTick = now;
    // From here on the mouse handlers drop their events, and of the keys Escape cancels the save.
    theGameState = GS_NetworkSave;
    GuiTurnTimer* timer = Timer();
    // Kept for RestartKeptTurnTimer, which starts the turn timer again with these seconds.
    SavedTurnSeconds = timer ? timer->GetRemainingSeconds() : 0;
    theGameServer().RequestNetSave();
    return;
  }
  GuiManager& gui = theGuiManager();
  gui.AddRemoveAllListener(ForgetKeyWindows);
  // A box from an earlier press is replaced, so repeated presses do not pile up windows.
  if (netSaveWaitBox && gui.HasWindow(netSaveWaitBox)) gui.RemoveWindow(netSaveWaitBox, 1);
  const int w = ScreenW(), h = ScreenH();
  // A copy cut to the buffer, at most 511 characters and the end mark.
  char text[512];
  std::snprintf(text, sizeof text, "%s", theTextDatabase().GetText("ni_wait"));
  netSaveWaitBox = new GuiMessageBox(
      GuiRect{static_cast<int>(0.2857f * w), static_cast<int>(0.2857f * h), static_cast<int>(0.7143f * w),
              static_cast<int>(0.7143f * h)},
      text);
  netSaveWaitBox->Show(true);
  gui.AddWindow(netSaveWaitBox);
  gui.BringToFront(netSaveWaitBox);
}

// The last step of the Escape cascade.
void EscapeCascade() {
  InputLocks& locks = theInputLocks();
  // The scenario's input locks are lifted before anything else, so each Escape that gets this far
  // gives the player the input back, whatever it closes afterwards.
  locks = InputLocks();
  EventManager& events = theEventManager();
  HudWindows& hud = theHud();
  FrameRequests& req = theFrameRequests();
  // From here each step that finds something to close uses up the key and returns, so one press
  // takes away one thing.
  if (events.GetMissionText()) {
    events.SetMissionText(nullptr);
    return;
  }
  if (req.attackCamera.pending) {
    req.attackCamera.pending = false;
    return;
  }
  if (GuiTextPopup* help = KeyHelpPopup(); help && theGuiManager().HasWindow(help) && help->IsShown()) {
    help->Show(false);
    return;
  }
  // True when a notice was removed: with three notices it takes three presses to get past this
  // step.
  if (hud.notifyBar && hud.notifyBar->RemoveOldest()) return;
  // Help mode ends without using up the key; the same press goes on to the next steps.
  if (theViewInput().helpTipEntity) HideObjectHelpWindow();
  theViewInput().helpMode = false;
  // With the dialog open, the command bar's own action closes it. The case below is auto-move
  // already requested without a dialog, where the queued orders have to be deleted.
  if (hud.autoMoveDialog) {
    CommandBarAutoMove(nullptr, nullptr);
    req.autoMove = false;
    return;
  }
  if (req.autoMove) {
    DeleteQueuedOrders(theAutoMoveOrders());
    req.autoMove = false;
    return;
  }
  if (BriefingPlayer::IsActive()) {
    BriefingPlayer::Stop();
    return;
  }
  if (CameraFXClass::IsActive()) {
    theCameraFX().StopEffect();
    return;
  }
  if (hud.goalsWindow && hud.goalsWindow->IsShown()) {
    hud.goalsWindow->Show(false);
    return;
  }
  if (hud.minimap && hud.minimap->IsShown()) {
    // With Alt held ToggleMinimap does nothing, but the key still counts as used.
    ToggleMinimap();
    return;
  }
  // Closing the path panel and dropping the edited path do not use up the key either, so the same
  // press can still close a chat bar or open the menu.
  ClosePathPointPanel();
  DeleteEditedUserPath();
  if (hud.chatBar && hud.chatBar->IsShown()) {
    hud.chatBar->Show(false);
    return;
  }
  if (hud.voiceChatBar && hud.voiceChatBar->IsShown()) {
    hud.voiceChatBar->Show(false);
    if (VoiceChat::IsRecording()) {
      VoiceChat::StopRecording();
      theStatusMessageLines().AddLine(theTextDatabase().GetText("vc_stoprec"), -1.0f, -1.0f, -1, false, false);
    }
    return;
  }
  OpenInGameMenu();
}

// The HUD windows the in-game menu hides: forecast, compass, command bar, object panel,
// notification bar, the four screen-edge lists and the quick icon bar.
std::vector<GuiWidget*> MenuHiddenHud() {
  // Read anew from the HUD at each call, and entries may be null. ReturnFromInGameMenu relies on
  // this to tell the windows that still exist.
  HudWindows& hud = theHud();
  return {hud.forecast,
          hud.compass,
          hud.bottomBar,
          hud.objectPanel,
          hud.notifyBar,
          hud.edgeLists[GuiEdgeList::kBottom],
          hud.edgeLists[GuiEdgeList::kLeft],
          hud.edgeLists[GuiEdgeList::kRight],
          hud.edgeLists[GuiEdgeList::kTop],
          hud.quickIconBar};
}

// Group hotkeys, the HUD keys and the direct commands of state 2.
void KeyTable(int code) {
  GameView& v = theGameView();
  const bool ctrl = v.IsCtrlHeld(), alt = v.IsAltHeld();
  HudWindows& hud = theHud();
  Entity* sel = theViewInput().SelectedEntity;
  GameServer& server = theGameServer();
  if (code >= 2 && code <= 11) {
    // The number row: code 2 is group 0, code 10 group 8 and code 11 group 9.
    GroupHotkey(code == 11 ? 9 : code - 2, ctrl, alt);
    return;
  }
  switch (code) {
    case kBackspace: CommandBarEndTurn(nullptr, nullptr); break;
    case kTab: ToggleMinimap(); break;
    case kQ: CommandBarQuickIcons(nullptr, nullptr); break;
    case kE: CommandBarHq(nullptr, nullptr); break;
    case kT:
      if (!sel) break;
      // A building carries out its command at once. A unit's command only becomes pending, and a
      // right click can still cancel it.
      if (sel->IsBuilding()) sel->OnCommand(53);
      else if (sel->IsUnit() && alt) ViewNextCargoUnit();
      else if (sel->IsUnit() && sel->HasCommand(3)) sel->pending_command = 3;
      break;
    case kI: CommandBarHelp(nullptr, nullptr); break;
    case kO:
      // Left Alt alone suppresses the key; with right Alt held as well it works again.
      if (!(v.IsKeyDown(kAltL) && !v.IsKeyDown(kAltR))) CommandBarObjectives(nullptr, nullptr);
      break;
    case kEnter:
    case kPadEnter:
      // The chat entry opens only in a network game, and not over the voice chat bar.
      if (server.NetworkGameActive && hud.chatBar && !hud.chatBar->IsShown() &&
          !(hud.voiceChatBar && hud.voiceChatBar->IsShown())) {
        hud.chatBar->Show(true);
        if (auto* bar = dynamic_cast<GuiChatBar*>(hud.chatBar)) bar->FocusEntry();
      }
      break;
    case kF: {
      int& bars = theGameOptions().unit_bars;
      // A switch between 0 and 2; a value of 1 goes to 2 first. The marker file is set for 2.
      bars = bars == 2 ? 0 : 2;
      SetMarkerFile("save\\config\\unit_bars", bars == 2);
      break;
    }
    case kG: ToggleForecastWindow(-1); break;
    case kH:
    case kF1: ShowKeyHelp(); break;
    case kK:
      if (ctrl) SelfDestruct();
      break;
    case kL:
      if (sel && sel->tmpl && sel->tmpl->unit_type == UNIT_AIR &&
          OwnerHasTurn(sel)) {
        auto* air = dynamic_cast<AircraftUnit*>(sel);
        // Landed, or not an AircraftUnit at all, gives command 11.
        sel->OnCommand(air && air->air_status == AircraftUnit::kInTheAir ? 10 : 11);
      }
      break;
    case kC:
      UnitCameraKey();
      break;
    case kV:
      // Ctrl only switches the display of all paths. The plain key goes between off and idle and
      // leaves any other path mode alone, so it cannot break off a path being worked on.
      if (ctrl) {
        ShowAllUserPaths = !ShowAllUserPaths;
      } else if (theUserPathTool().pathMode == kPathModeOff) {
        if (theGrid) theGrid->hide_range_overlay();
        theUserPathTool().pathMode = kPathModeIdle;
      } else if (theUserPathTool().pathMode == kPathModeIdle) {
        theUserPathTool().pathMode = kPathModeOff;
        theGameStateStruct().refreshBits |= 1u;
      }
      break;
    case kB:
      if (!alt) break;
      if (BriefingPlayer::IsActive()) BriefingPlayer::Stop();
      else BriefingPlayer::Start();
      break;
    case kN: ShowUnitLabels = !ShowUnitLabels; break;
    case kM:
      server.ShowVoiceChatBar();
      break;
    case kComma: CommandBarNextUnit(nullptr, nullptr); break;
    case kPeriod: CommandBarPrevUnit(nullptr, nullptr); break;
    case kSlash:
      if (theGrid) theGrid->slope_overlay = !theGrid->slope_overlay;
      break;
    case kSpace:
      // The camera kept for a notice is good for one return. Cleared here, the next Space switches
      // isles again.
      if (NotifyReturnCamera.used) {
        RestoreBookmark(NotifyReturnCamera);
        NotifyReturnCamera = CameraSlot();
      } else {
        CommandBarSwitchIsles(nullptr, nullptr);
      }
      break;
    case kF2: {
      bool& sec = theGameOptions().sec_camera;
      sec = !sec;
      SetMarkerFile("save\\config\\sec_camera", sec);
      // Centred again at once, so a followed unit is seen with the new setting right away.
      if (theCameraController().UnitCameraOn && sel) CenterCameraOnUnit(sel, sel->IsUnit() ? 1 : 0);
      break;
    }
    case kF4:
      if (ctrl || alt) break;
      AiFastForward = !AiFastForward;
      ShowInfo(AiFastForward ? "i_taiacc_on" : "i_taiacc_off");
      break;
    case kF6:
      // Network games are saved with Alt+F12 instead.
      if (!server.NetworkGameActive) QuickSave();
      break;
    case kF9:
    case kF10:
    case kF11:
    case kF12: {
      // Alt+F12 does not get here: HandleGameKey has taken it for the network save.
      const int slot = code == kF9 ? 0 : code == kF10 ? 1 : code == kF11 ? 2 : 3;
      CameraSlot& s = theCameraSlots()[static_cast<size_t>(slot)];
      if (ctrl) {
        StoreBookmark(&s);
        ShowInfo("i_camsaved");
      } else if (s.used) {
        RestoreBookmark(s);
      }
      break;
    }
    case kPageUp:
    case kPageDown: {
      PlacementState& place = thePlacementState();
      // Rotation has eight steps and turns by two. Adding 6 is two back without going negative: 0
      // becomes 6, and 6 plus 2 wraps to 0.
      if (place.kind) place.rotation = static_cast<uint8_t>((place.rotation + (code == kPageUp ? 2 : 6)) & 7);
      break;
    }
    default: break;
  }
}
}  // namespace

int StatisticsPage = 0;

void OpenInGameMenu() {
  // Only over a running mission.
  if (theGameState != GS_InGame) return;
  GameStateStruct& gs = theGameStateStruct();
  HudWindows& hud = theHud();
  InGameMenuReturn& r = theMenuReturn;
  r = InGameMenuReturn();
  theGuiManager().AddRemoveAllListener(ForgetKeyWindows);
  r.open = true;
  r.wasPaused = gs.paused != 0;
  // A network game runs on behind the menu, and a game already paused keeps its saved turn
  // seconds.
  if (!theGameServer().NetworkGameActive && !gs.paused) {
    gs.paused = 1;
    SetGameClockSpeed(0.0f);
    GuiTurnTimer* timer = Timer();
    SavedTurnSeconds = timer ? timer->GetRemainingSeconds() : 0;
    ClearSelectionChain();
    r.stoppedClock = true;
  }
  RestartMenuBackground();
  theGameState = GS_MenuWeather;
  ShowMainMenu();
  for (GuiWidget* w : MenuHiddenHud()) {
    if (!w) continue;
    // Whether it was shown has to be noted before the window is hidden.
    r.hidden.emplace_back(w, w->IsShown());
    w->Show(false);
  }
  // Not in the hidden list, so the return does not bring this popup back.
  if (hud.actionPopup) hud.actionPopup->Show(false);
}

void CloseInGameMenu() {
  // One item at a time: a page open over the menu first, wherever the mouse is (a page under the
  // mouse has taken the key already).
  if (GuiDialog* page = GuiDialog::OpenOver(theMainMenu); page && page->escapeCloses) {
    page->Close();
    return;
  }
  HideMainMenu();
}

void ReturnFromInGameMenu() {
  InGameMenuReturn& r = theMenuReturn;
  // Only the menu's own stop is undone, in the reverse order: pause flag, timer, clock.
  if (r.stoppedClock) {
    theGameStateStruct().paused = 0;
    if (GuiTurnTimer* timer = Timer()) timer->Start(SavedTurnSeconds);
    SetGameClockSpeed(1.0f);
  }
  // Only the windows the menu hid, and only those that were shown; a mission loaded from the menu
  // has windows of its own.
  const std::vector<GuiWidget*> now = MenuHiddenHud();
  // A remembered pointer is compared with the present HUD before it is used, since its window may
  // be gone by now.
  for (const auto& [w, shown] : r.hidden)
    if (shown && std::find(now.begin(), now.end(), w) != now.end()) w->Show(true);
  r = InGameMenuReturn();
  theGameState = GS_InGame;
}

void ToggleMinimap() {
  GuiWidget* map = theHud().minimap;
  // Alt+Tab is the system's window switch and must not open the map.
  if (theGameView().IsAltHeld() || !map) return;
  if (map->IsShown()) {
    map->Show(false);
    return;
  }
  if (theGrid) {
    for (int i = 0; i < theGrid->get_isle_count(); ++i) {
      theGrid->render_isle_texture(i);
      // Drawing all isles can take a while, so the network is served after each one.
      theGameServer().PumpNetwork();
    }
  }
  map->Show(true);
  theGuiManager().BringToFront(map);
}

namespace {
int cargoIndex = 0;
void ViewCargo(int step) {
  Entity* sel = theViewInput().SelectedEntity;
  if (!sel || sel->next_selected) return;
  const int n = static_cast<int>(sel->props.cargo.size());
  if (n <= 0) return;
  // Wraps both ways, also when the index is left over from a larger cargo: index 0 with step -1
  // and three units gives 2.
  cargoIndex = ((cargoIndex + step) % n + n) % n;
  CenterCameraOnUnit(sel->props.cargo[static_cast<size_t>(cargoIndex)], 0);
}
}  // namespace

void ViewNextCargoUnit() { ViewCargo(1); }
void ViewPrevCargoUnit() { ViewCargo(-1); }
void ResetCargoView() { cargoIndex = 0; }

void ToggleObjectPanel() {
  HudWindows& hud = theHud();
  GuiWidget* panel = hud.objectPanel;
  if (!panel) return;
  Entity* sel = theViewInput().SelectedEntity;
  // Shown only for a single selection, with the map closed and no widget holding the input. In
  // every other case the panel is hidden.
  if (!panel->IsShown() && sel && !sel->next_selected && !(hud.minimap && hud.minimap->IsShown()) &&
      !theGuiManager().GetCapture())
    panel->Show(true);
  else
    panel->Show(false);
}

void HandleGameKey(int code, int down) {
  GameView& view = theGameView();
  // Read once, so the steps below judge by the state the key arrived in, even when one of them
  // changes it.
  const int state = theGameState;
  // 1-4. The states whose keys are not the game's.
  if (state == GS_ExitSlideshow) {
    if (down && !ShowNextSlide()) view.quit = true;
    return;
  }
  if (state == GS_Credits && !down) {
    theGameState = theCreditsReturnState;
    ShowMainMenu();
    return;
  }
  if (state == GS_Cutscene && code == kEsc && down) {
    // The script is set running again when the video is cut short. No return: the key still goes
    // into the table below.
    OnCloseVideo();
    theScriptRunning() = true;
  }
  if (state == GS_MissionWon || state == GS_MissionLost) {
    // Press and release both count, and keys on the end screens do not reach the key-state table.
    if (code == kEsc) theViewInput().endScreenContinue = true;
    return;
  }
  // 5. The key-state table (a release in the credits is not written).
  if (code >= 0 && code < 256 && !(state == GS_Credits && !down)) view.keyStates[code] = down ? 1 : 0;
  // 6. Escape goes to a dialog first.
  GuiManager& gui = theGuiManager();
  if (code == kEsc && down && gui.OnChar(27)) return;
  // 7. Enter also types a new line.
  if ((code == kEnter || code == kPadEnter) && down) LogTypedChar(10);
  // 8. A widget with the input capture takes the keys.
  if (gui.GetCapture()) return;
  // Reached only when no widget holds the input, so typing into an entry field leaves the tooltip
  // alone.
  gui.HideTooltip();
  // 9. The camera keys that also act on release.
  if (state == GS_InGame) {
    // The unit camera switches on release; with the stratcam option this key does nothing.
    if ((code == kZ || code == kPad0) && !down && !theGameOptions().stratcam && !BriefingPlayer::IsActive() &&
        !CameraFXClass::IsActive())
      ToggleUnitCamera();
    if (code == kX || code == kEnd) {
      // The close-up lasts as long as the key is held. Ctrl matters only at the press and looks at
      // the unit from the other side.
      if (down) StartCloseUp(view.IsCtrlHeld());
      else EndCloseUp();
    }
    if ((code == kShiftL || code == kShiftR) && down && !CameraFXClass::IsActive()) ShiftLook();
  }
  // 10. Presses only from here on.
  if (!down) return;
  // Sent before the pause check, so the scenario hears Enter and Space during a pause too.
  if (code == kEnter) EventManager::OnEnterPressed();
  if (code == kSpace) EventManager::OnSpacePressed();
  // 11.
  if (code == kU && theHud().objectPanel) ToggleObjectPanel();
  // 12. Escape by state.
  if (code == kEsc) {
    // States without a case fall through to the later steps; the network save takes its Escape
    // there.
    switch (state) {
      case GS_MenuWeather: CloseInGameMenu(); return;
      case GS_InGame: EscapeCascade(); return;
      case GS_Statistics:
        UnloadMission(true);
        BackToMainMenu();
        return;
      case GS_Connecting:
        // The goodbye has to go out while the transport still exists.
        theGameServer().SendSessionClose();
        theGameServer().DestroyTransport();
        theFrameRequests().lobbyHandover = false;
        BackToMainMenu();
        return;
      default: break;
    }
  }
  // 13.
  if (code == kSpace && state == GS_Statistics) StatisticsPage ^= 1;
  // The comparison relies on the order of the state values between the main menu and the running
  // game.
  if (code == kF7 && state >= GS_MainMenu && state <= GS_InGame) LoadGame("save\\quicksave");
  if (code == kF8) view.screenshotRequest = true;
  // 14. The cheat keys.
  if (CheatMissionEnd(code, down)) return;
  // 15. The network save.
  if (state == GS_NetworkSave) {
    if (code == kEsc) theGameServer().CancelNetSave();
    return;
  }
  if (state == GS_InGame && code == kF12 && view.IsAltHeld()) {
    // Before the pause check and KeyTable, so it works in a pause and F12 does not also restore a
    // bookmark.
    NetworkSaveKey();
    return;
  }
  // 16-18.
  if (state != GS_InGame) return;
  // Asked before the pause check below; otherwise a pause could not be ended with the same key.
  if (code == kP && !theGameServer().NetworkGameActive && !BriefingPlayer::IsActive()) {
    TogglePause();
    return;
  }
  if (theGameStateStruct().paused || BriefingPlayer::IsActive() || CameraFXClass::IsActive()) {
    // The briefing's own key still reaches it.
    if (code == kB && view.IsAltHeld() && BriefingPlayer::IsActive()) BriefingPlayer::Stop();
    return;
  }
  // 19.
  KeyTable(code);
}

void LogTypedChar(int ch) {
  // Scripted runs may ask to see what the interface is offered.
  static const bool echo = std::getenv("KORVANE_ECHO_CHARS") && !std::strcmp(std::getenv("KORVANE_ECHO_CHARS"), "1");
  if (echo) std::fprintf(stderr, "GuiManager::OnChar %d\n", ch);
  // What goes into an entry field (a chat line, a password) stays out of the log.
  if (!theGuiManager().GetCapture())
    LogGeneral("OnChar: %x %s\n", static_cast<unsigned>(ch), ch >= 256 ? "(unicode)" : "");
  // Cheat input sees the character first, and what it takes does not reach the interface.
  if (CheatKeyInput(ch)) return;
  // HandleGameKey has already offered Escape to the interface; passing it on here could close a
  // second window.
  if (ch == 27) return;
  theGuiManager().OnChar(ch);
}

void KeepTurnTimerSeconds() {
  GuiTurnTimer* timer = Timer();
  SavedTurnSeconds = timer ? timer->GetRemainingSeconds() : 0;
}

void RestartKeptTurnTimer() {
  if (GuiTurnTimer* timer = Timer()) timer->Start(SavedTurnSeconds);
}

void CloseNetSaveWindow() {
  GuiManager& gui = theGuiManager();
  if (netSaveWaitBox && gui.HasWindow(netSaveWaitBox)) gui.RemoveWindow(netSaveWaitBox, 1);
  // Cleared even when the manager no longer had the box, so no old pointer stays behind.
  netSaveWaitBox = nullptr;
}

void ShowNetSaveCancelled() {
  GuiManager& gui = theGuiManager();
  const int w = ScreenW(), h = ScreenH();
  // From two sevenths to five sevenths of the screen: 1400 by 700 gives 400 to 1000 across and 200
  // to 500 down. The box is not kept in netSaveWaitBox, so CloseNetSaveWindow leaves it open.
  auto* box = new GuiMessageBox(GuiRect{2 * w / 7, 2 * h / 7, 5 * w / 7, 5 * h / 7},
                                theTextDatabase().GetText("ni_savecancel"));
  box->Show(true);
  gui.AddWindow(box);
  gui.BringToFront(box);
}
