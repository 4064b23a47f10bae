#include "screens/GameInput.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/GameState.h"
#include "core/PlayerTable.h"
#include "core/RunFrame.h"
#include "core/TurnChange.h"
#include "editor/MapEditor.h"
#include "gui/GuiManager.h"
#include "gui/GuiMinimap.h"
#include "gui/GuiNotifyBar.h"
#include "gui/GuiQuickIconBar.h"
#include "gui/GuiServices.h"
#include "gui/GuiSidebar.h"
#include "gui/GuiTextPopup.h"
#include "gui/GuiUnitSidebar.h"
#include "gui/GuiWindow.h"
#include "gui/UserPathPanel.h"
#include "objects/Entity.h"
#include "buildings/BuildingBase.h"
#include "platform/app/App.h"
#include "net/GameServer.h"
#include "scenario/BriefingPlayer.h"
#include "scenario/EndOfGame.h"
#include "scenario/EventActions.h"
#include "scenario/EventManager.h"
#include "scenario/GameOptions.h"
#include "scenario/GameStateStruct.h"
#include "scenario/SaveGame.h"
#include "screens/CameraFXClass.h"
#include "screens/ExitSlideshow.h"
#include "screens/GameView.h"
#include "screens/MenuCallbacks.h"
#include "screens/PlacementState.h"
#include "screens/ScreenServices.h"
#include "screens/SmallRoutines.h"
#include "screens/UserPathTool.h"
#include "sound/SoundManager.h"
#include "terrain/Grid.h"

namespace {
constexpr float kPi = 3.14159265f, kTwoPi = 6.2831853f;
constexpr int kKeyCtrlLeft = 29;
constexpr int kTypeCreator = 10, kTypeRocket = 45, kTypeScrap = 46;
// A press held this long on the pressed point lets a drag choose the arrival direction.
constexpr float kDirectionHoldSeconds = 0.24f;
constexpr float kWheelLevel = 44.0f;
constexpr int kWheelLevels = 10;  // (int)444 / 44

// Events of every handler are dropped during the network save, a briefing or a camera effect.
bool ViewTakesMouse() {
  return theGameState != GS_NetworkSave && !BriefingPlayer::IsActive() && !CameraFXClass::IsActive();
}

// The scenario may lock single buttons (bits 0-2) and the wheel (bit 3).
bool LockAllows(int bit) { return bit < 0 || bit > 3 || theInputLocks().MouseInputAllowed(bit); }

// All four bits locked also stops the mouse moving the hover.
bool MovesLocked() {
  const InputLocks& locks = theInputLocks();
  return locks.mouseLocked && theGameState == GS_InGame && (locks.lockedMouseButtons & 15) == 15;
}

bool Paused() { return theGameStateStruct().paused != 0; }

// A window dragged by its title bar, or the map dragged with the right button.
bool GuiWindowDragging() {
  if (auto* w = dynamic_cast<GuiWindow*>(theGuiManager().GetCapture()); w && w->IsDragging()) return true;
  auto* map = dynamic_cast<GuiMinimap*>(theHud().minimap);
  return map && (map->dragFlags & GuiMinimap::kDragging);
}

void CloseKeyHelp() {
  if (GuiTextPopup* help = KeyHelpPopup(); help && theGuiManager().HasWindow(help)) help->Show(false);
}

// What a widget used: the HUD's panels come to the front again over what it may have raised.
void RaiseHudAfterWidget() {
  GuiManager& gui = theGuiManager();
  HudWindows& hud = theHud();
  if (hud.objectPanel) gui.BringToFront(hud.objectPanel);
  if (hud.quickIconBar) gui.BringToFront(hud.quickIconBar);
  if (hud.notifyBar) gui.BringToFront(hud.notifyBar);
  gui.UpdateHover();
}

// The grid shows the move range of the selection with the cursor in it (a move preview exists).
bool CursorInMoveRange() {
  return theGrid && theGrid->range_overlay_on() && (theGrid->marker_flags & kGridMarkerShown) == kGridMarkerShown;
}

// The building being placed follows the cursor's ground point.
void TrackPlacementCursor() {
  PlacementState& place = thePlacementState();
  const PickResults& pick = thePickResults();
  if (!place.kind) return;
  place.on_terrain = pick.CursorGroundValid ? 1 : 0;
  if (!pick.CursorGroundValid) return;
  place.cursor[0] = pick.CursorGround.x;
  place.cursor[1] = pick.CursorGround.y;
  place.cursor[2] = pick.CursorGround.z;
}

void ReturnFromCredits() {
  RestartMenuBackground();
  theSoundManager().PlayEffect("m_in.wav", nullptr, nullptr, nullptr);
  theSoundManager().PlayMusic("main_menu.mp3", 4.0f, true);
  theGameState = theCreditsReturnState;
}

void CloseHelpTip() {
  HideObjectHelpWindow();
  theViewInput().helpMode = false;
}

// A release of the right button without a drag.
void RightClick() {
  ViewInput& in = theViewInput();
  HudWindows& hud = theHud();
  GuiManager& gui = theGuiManager();
  UserPathTool& tool = theUserPathTool();
  Entity* hover = thePickResults().HoverEntity;
  Entity* sel = in.SelectedEntity;
  bool handled = false;
  // 1. The path point panel.
  if (hud.pathPointPanel) ClosePathPointPanel();
  else if (tool.hoverPoint && tool.pathMode == kPathModeIdle) OpenPathPointPanel();
  // 2. The goals window and the command popup.
  if (hud.goalsWindow) hud.goalsWindow->Show(false);
  if (hud.actionPopup) hud.actionPopup->Show(false);
  in.PopupEntity = nullptr;
  if (!hover) {
    // 3. Over nothing the object panel goes.
    if (hud.objectPanel && hud.objectPanel->IsShown()) {
      handled = dynamic_cast<GuiUnitSidebar*>(hud.objectPanel) != nullptr;
      hud.objectPanel->Show(false);
    }
  } else if (hover->IsUnit() && !hover->props.BeingDestroyed() && hover->TypeId() != kTypeCreator &&
             hover->TypeId() != kTypeRocket && hover->TypeId() != kTypeScrap) {
    // 4. Any unit's panel: a selected building is let go without telling anyone.
    if (sel && sel->IsBuilding()) {
      ClearSelectionChain();
      int& zoom = theCameraController().ZoomState;
      if (zoom == 1 || zoom == 2) zoom = 5;
      sel = nullptr;
    }
    hover->BuildActionPanel();
    if (hud.objectPanel) hud.objectPanel->Show(true);
    handled = true;
  } else if (hover->IsBuilding() && hover->props.owner == thePlayerTable().local_player &&
             tool.pathMode == kPathModeOff && !(static_cast<BuildingBase*>(hover)->flags & kBuildingReadyMade)) {
    // 5. An own building is switched on or off; a finished one only when it may be.
    auto* b = static_cast<BuildingBase*>(hover);
    if (b->state != Working || b->CanTurnOnOff()) {
      b->props.work_state = b->props.work_state ? 0 : 1;
      b->props.flags ^= kEntityFlagSwitchedOn;
      theGameStateStruct().refreshBits |= 1u;
      handled = true;
    }
  }
  sel = in.SelectedEntity;
  // 6. Otherwise the click cancels, in this order: a placement, a pending command, the selection.
  if (sel && !handled) {
    PlacementState& place = thePlacementState();
    if (place.kind) {
      place.kind = 0;
      sel->pending_command = 0;
    } else if (sel->pending_command) {
      sel->pending_command = 0;
    } else {
      DeselectEntity();
    }
  }
  // 7. The quick icon bar.
  if (!handled && hud.quickIconBar) {
    gui.RemoveWindow(hud.quickIconBar, 1);
    hud.quickIconBar = nullptr;
  }
  // 8.
  CloseHelpTip();
}

void RightButton(bool down) {
  GameView& view = theGameView();
  ViewInput& in = theViewInput();
  if (down) {
    in.boxPending = false;
    if (!view.buttonStates[0]) in.cameraDragActive = false;
    in.cameraDragArmed = true;
    in.dragAnchor[0] = view.mouseX;
    in.dragAnchor[1] = view.mouseY;
    CloseKeyHelp();
    return;
  }
  if (GuiWindowDragging()) return;
  if (in.cameraDragActive) {
    // The cursor comes back where the drag began, the system's pointer too.
    theGuiManager().SetMousePos(in.dragAnchor[0], in.dragAnchor[1]);
    papp::WarpMouse(in.dragAnchor[0], in.dragAnchor[1]);
    view.mouseX = in.dragAnchor[0];
    view.mouseY = in.dragAnchor[1];
    if (!view.buttonStates[0]) {
      theGuiManager().ShowCursor(true);
      in.cameraDragActive = false;
      in.cameraDragArmed = false;
    }
    return;
  }
  in.cameraDragArmed = false;
  RightClick();
}

void LeftButton(bool down) {
  ViewInput& in = theViewInput();
  const PickResults& pick = thePickResults();
  const bool directionChosen = in.directionMode;
  in.directionMode = false;
  in.pressInRange = false;
  if (in.boxActive) return;
  if (down) {
    Entity* hover = pick.HoverEntity;
    Entity* sel = in.SelectedEntity;
    if (in.helpMode) {
      if (hover && (hover->IsBuilding() || hover->IsUnit())) {
        HideObjectHelpWindow();
        if (hover->ShowHelpTip()) in.helpTipEntity = hover;
      }
    } else if (sel && !sel->next_selected && pick.CursorGroundValid && CursorInMoveRange()) {
      in.pressInRange = true;
      in.pressPoint[0] = pick.CursorGround.x;
      in.pressPoint[1] = pick.CursorGround.z;
    }
    CloseKeyHelp();
    return;
  }
  if (in.helpMode || !in.leftClickArmed || in.cameraDragActive) return;
  if (!in.SelectedEntity) {
    SelectEntity(theGameOptions().cam_center == 0, nullptr);
    return;
  }
  ResolveLeftClick(directionChosen);
}

// The camera drag of a mouse move; dx and dy are the move.
void DragCamera(int dx, int dy) {
  GameView& view = theGameView();
  ViewInput& in = theViewInput();
  CameraControllerState& cc = theCameraController();
  const GameOptions& o = theGameOptions();
  int held = 0;
  if (view.buttonStates[0] && LockAllows(kMouseBitLeft)) held |= 1;
  if (view.buttonStates[1] && LockAllows(kMouseBitRight)) held |= 2;
  if (view.buttonStates[2] && LockAllows(kMouseBitMiddle)) held |= 4;
  if (!in.cameraDragArmed || (theGrid && (theGrid->rose_flags & Grid::kRoseShown))) return;
  bool dragged = false;
  if ((held & 3) == 3) {
    view.SetCameraHeight(view.GetCameraHeight() + static_cast<float>(dy) * 0.25f);
    if (dy > 0) EventManager::OnCameraUp();
    else EventManager::OnCameraDown();
    dragged = true;
  } else if ((held & 3) == 2 && !GuiWindowDragging()) {
    const int vertical = o.mouse_yax ? -dy : dy;
    if (o.cammode == 1) {
      RotateCameraByMouse(dx, vertical);
    } else {
      if (cc.UnitCameraOn && in.SelectedEntity) {
        if (o.stratcam) ToggleUnitCamera();
        DeselectEntity();
        theCameraGlide().on = false;
      }
      PanCameraByMouse(dx, vertical);
    }
    dragged = true;
  }
  if (dragged) {
    in.boxPending = false;
    in.boxActive = false;
    view.StopCameraMotion();
    if (!in.cameraDragActive) theGuiManager().ShowCursor(false);
    in.cameraDragActive = true;
  } else if (!held && in.cameraDragActive) {
    in.cameraDragActive = false;
    in.cameraDragArmed = false;
    theGuiManager().ShowCursor(true);
  }
}

// The wheel's zoom in levels of 44 above the ground, with the pitch that suits the level.
void WheelZoom(float delta) {
  GameView& view = theGameView();
  CameraControllerState& cc = theCameraController();
  if (delta > 0.0f) EventManager::OnCameraUp();
  else EventManager::OnCameraDown();
  const float h = cc.heightTarget >= 0.0f ? cc.heightTarget : view.GetCameraHeight();
  // A height between two levels goes to the nearer level in the wheel's direction first.
  int level = delta < 0.0f ? static_cast<int>(std::ceil((h - 1.0f) / kWheelLevel)) : static_cast<int>(h + 1.0f) / 44;
  level = std::clamp(level + static_cast<int>(delta), 0, kWheelLevels);
  const bool ctrl = view.IsKeyDown(kKeyCtrlLeft);
  if (ctrl != (theGameOptions().wheelup != 0)) {
    float pitch = kPi / 10.0f + 2.0f * (kPi / 2.2f - kPi / 10.0f) * static_cast<float>(level) / 10.0f;
    if (delta > 0.0f) pitch = std::max(pitch, view.pitch);
    else pitch = std::min(pitch, view.pitch);
    cc.pitchTarget = std::min(pitch, kPi / 2.8f);
    cc.pitchAnimating = true;
  }
  cc.heightTarget = std::clamp(static_cast<float>(level) * kWheelLevel, 1.44f, 444.0f);
  theCameraGlide().on = false;
}

}  // namespace

void HandleGameMouseMove(int x, int y, int dx, int dy) {
  if (!ViewTakesMouse() || MovesLocked()) return;
  GameView& view = theGameView();
  ViewInput& in = theViewInput();
  view.mouseX = x;
  view.mouseY = y;
  theGuiManager().OnMouseMove(x, y);
  if (theGameState != GS_InGame) return;
  const PickResults& pick = thePickResults();
  // 2. A press held too long without the range shown no longer moves to its point.
  if (in.pressInRange && !in.directionMode && view.IsButtonHeld(0, kDirectionHoldSeconds)) in.pressInRange = false;
  // 3. Dragging from the pressed point chooses the arrival direction.
  if (in.directionMode && pick.CursorGroundValid) {
    float angle = std::atan2(pick.CursorGround.z - in.pressPoint[1], pick.CursorGround.x - in.pressPoint[0]);
    if (angle < 0.0f) angle += kTwoPi;
    // As the original: 2pi/16 (0.39 of a sector) is added, not half a sector.
    const int dir = static_cast<int>(angle * 8.0f / kTwoPi + kTwoPi / 16.0f);
    in.arrivalDirection = (in.arrivalDirection & ~7) | (dir & 7);
  }
  // 4.
  if (pick.CursorGroundValid) UpdateTubeLine();
  TrackPlacementCursor();
  // 5.
  DragCamera(dx, dy);
}

void HandleGameMouseWheel(float delta) {
  if (!ViewTakesMouse()) return;
  if (!LockAllows(kMouseBitWheel)) return;
  if (theGuiManager().OnMouseWheel(delta)) return;
  if (theGameState != GS_InGame) return;
  if (theMapEditorActive) {
    theMapEditor().OnWheelHook(static_cast<int>(delta));
    return;
  }
  GameView& view = theGameView();
  ViewInput& in = theViewInput();
  CameraControllerState& cc = theCameraController();
  Entity* sel = in.SelectedEntity;
  // 2. Ctrl turns the building being placed.
  PlacementState& place = thePlacementState();
  if (place.kind && view.IsCtrlHeld()) {
    place.rotation = static_cast<uint8_t>((place.rotation + (delta > 0.0f ? 2 : 6)) & 7);
    return;
  }
  // 3. Alt walks through the cargo of the only selected carrier.
  if (sel && !sel->next_selected && !sel->props.cargo.empty() && view.IsAltHeld()) {
    if (delta > 0.0f) ViewNextCargoUnit();
    else ViewPrevCargoUnit();
    return;
  }
  // 4. The unit camera comes closer or goes further along its line to the selection.
  if (theGameOptions().cammode == 0 && cc.UnitCameraOn && sel) {
    float p[3];
    FollowZoomPosition(delta * -12.0f, sel, p);
    view.SetCameraPosition(p[0], p[2], p[1]);
    CameraAngleToEntity(sel, nullptr, nullptr);
    theCameraGlide().on = false;
    if (delta > 0.0f) EventManager::OnCameraForward();
    else EventManager::OnCameraBack();
    return;
  }
  WheelZoom(delta);
}

void HandleGameMouseButton(int button, int down) {
  GameView& view = theGameView();
  ViewInput& in = theViewInput();
  GuiManager& gui = theGuiManager();
  const int state = theGameState;
  // 1. The exit slideshow.
  if (state == GS_ExitSlideshow) {
    if (down && !ShowNextSlide()) view.quit = true;
    return;
  }
  // 2. A release leaves the credits.
  if (state == GS_Credits && !down) {
    ReturnFromCredits();
    return;
  }
  // 3.
  BeginSelectionBox(button, down);
  if (!ViewTakesMouse() || !LockAllows(button)) return;
  // 4, 5.
  if (button == 0 && down) in.leftClickArmed = false;
  if (button >= 0 && button < 16) {
    view.buttonStates[button] = down ? 1 : 0;
    view.buttonPressTimes[button] = theFrameClock().realTime;
  }
  // 6. Paused, only the right button drags the camera.
  if (Paused() && state == GS_InGame) {
    if (button == 1) {
      if (down) {
        in.boxPending = false;
        if (!view.buttonStates[0]) in.cameraDragActive = false;
        in.cameraDragArmed = true;
        in.dragAnchor[0] = view.mouseX;
        in.dragAnchor[1] = view.mouseY;
      } else {
        gui.ShowCursor(true);
      }
    }
    return;
  }
  // 7. The interface first.
  if (gui.OnMouseButton(button, down)) {
    in.boxPending = false;
    in.boxActive = false;
    RaiseHudAfterWidget();
    return;
  }
  // 8.
  gui.UpdateHover();
  if ((state == GS_MissionWon || state == GS_MissionLost) && button == 0 && down) in.endScreenContinue = true;
  if (state != GS_InGame) return;
  // 9.
  if (button == 0 && down) in.leftClickArmed = true;
  if (theMapEditorActive && theMapEditor().OnClickHook(button, down)) return;
  // 10.
  if ((button == 0 || button == 1) && HandleUserPathClick(button, down != 0)) return;
  // 11. The tube line being drawn.
  TrackPlacementCursor();
  if (thePickResults().CursorGroundValid && down) {
    if (button == 1) CancelTubeLine();
    else if (button == 0) BuildTubeLine();
  }
  // 12.
  if (button == 1) RightButton(down != 0);
  else if (button == 0) LeftButton(down != 0);
}

void HandleGameDoubleClick(int button) {
  if (!ViewTakesMouse() || !LockAllows(button) || theMapEditorActive || Paused()) return;
  GuiManager& gui = theGuiManager();
  if (gui.OnMouseButton(button, 1)) {
    RaiseHudAfterWidget();
    return;
  }
  gui.UpdateHover();
  int mx = 0, my = 0;
  gui.GetMousePos(&mx, &my);
  if (gui.WindowAtPoint(GuiPoint{mx, my})) return;
  if (theGameState != GS_InGame) return;
  const PickResults& pick = thePickResults();
  if (pick.TargetEntity) {
    SelectEntity(theGameOptions().cam_center == 1, nullptr);
    return;
  }
  if (!pick.CursorGroundValid) return;
  // The camera glides to look at the ground point from where it stands, at the same height.
  GameView& view = theGameView();
  const Vec3& g = pick.CursorGround;
  float yaw = std::atan2(g.z - view.cameraZ, -(g.x - view.cameraX)) - kPi / 2.0f;
  yaw = std::fmod(yaw, kTwoPi);
  if (yaw < 0.0f) yaw += kTwoPi;
  const float a = HeadingToAngle(yaw);
  const float h = view.GetCameraHeight();
  CameraGlide& glide = theCameraGlide();
  glide.x = g.x - std::cos(a) * 32.0f * (h / 44.0f);
  glide.z = g.z - std::sin(a) * 32.0f * (h / 44.0f);
  glide.height = h;
  glide.yaw = yaw;
  glide.pitch = kPi / 4.0f;
  glide.on = true;
  theCameraController().heightTarget = -1.0f;
  theCameraController().pitchAnimating = false;
}
