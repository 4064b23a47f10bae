/*
 * Runs the actions behind the command bar's buttons and creates several of the HUD windows.
 * OnButtonPressed maps a widget's id to an action through GetCommandBarAction; the action first
 * asks Press, which checks the button lock and informs the scenario, and only then acts. The
 * actions share the selection chain, the window pointers in theHud() and the two remembered isle
 * views. A window pointer there is null while its window is closed, and the toggling buttons rely
 * on that to decide between opening and closing.
 */
#include "gui/CommandBarActions.h"

#include <cmath>

#include "core/EntityLookups.h"
#include "core/PlayerTable.h"
#include "core/RunFrame.h"
#include "core/CallTrace.h"
#include "gui/GuiCompass.h"
#include "gui/GuiForecast.h"
#include "gui/GuiManager.h"
#include "gui/GuiMinimap.h"
#include "gui/GuiServices.h"
#include "gui/GuiGoalsWindow.h"
#include "gui/MissionHud.h"
#include "gui/UserPathPanel.h"
#include "net/GameServer.h"
#include "objects/DirectionTables.h"
#include "objects/Entity.h"
#include "objects/Headings.h"
#include "objects/StaticObject.h"
#include "scenario/EventActions.h"
#include "scenario/EventManager.h"
#include "scenario/GameOptions.h"
#include "scenario/GameStateStruct.h"
#include "scenario/UnitTemplate.h"
#include "screens/GameView.h"
#include "services/GoalList.h"
#include "terrain/Grid.h"

namespace {

constexpr int kTypeEconomyHQ = 62, kTypeAcademy = 63;
constexpr int kNeutralIsle = 10;
constexpr float kNextUnitDistance = 32.0f;

// The isle-switch views; a new command bar forgets them.
struct IsleViews {
  // A view counts only while its flag is set; the flag, not the contents, says whether it may be
  // restored.
  CameraState home, away;
  bool homeSaved = false, awaySaved = false;
};

IsleViews& Views() {
  static IsleViews v;
  return v;
}

// The button lock first, then the trigger; false when the action must not run.
bool Press(int buttonId) {
  // A locked button returns before the event manager hears of it, so a scenario trigger cannot
  // fire on a press that had no effect.
  if (!theInputLocks().ButtonAllowed(buttonId)) return false;
  EventManager::OnButtonPressed(buttonId);
  return true;
}

int LocalPlayer() { return thePlayerTable().local_player; }

bool LocalAllianceHasTurn() {
  const PlayerRecord* rec = thePlayerTable().get(LocalPlayer());
  // Alliances are compared, not players, so the turn of an ally counts too. A missing player
  // record means no turn.
  return rec && rec->alliance == theGameStateStruct().TurnAlliance();
}

void SelectOnly(Entity* e) {
  // The old chain is cleared while its head is still in place; then e, which must not be null,
  // becomes a chain of one.
  ClearSelectionChain();
  theViewInput().SelectedEntity = e;
  e->next_selected = nullptr;
}

void MarkSelectionChanged() { theGameStateStruct().refreshBits |= 1u; }

void RemoveHudWindow(GuiWidget** window) {
  if (*window) theGuiManager().RemoveWindow(*window, 1);
  *window = nullptr;
}

// The panel goes and the scenario hears that the selected object was deselected.
void CloseObjectPanelDeselecting() {
  // Must run before the chain is cleared, since afterwards the head is no longer known. Only the
  // head is reported, not the other selected objects.
  if (Entity* head = theViewInput().SelectedEntity) EventManager::OnObjectDeselected(head);
  ClearSelectionChain();
  GuiSidebar::CloseObjectPanel(nullptr);
}

void CloseQuickIconBar() {
  HudWindows& hud = theHud();
  if (hud.quickIconBar) theGuiManager().RemoveWindow(hud.quickIconBar, 1);
  hud.quickIconBar = nullptr;
}

void CloseAutoMoveDialog() {
  HudWindows& hud = theHud();
  if (hud.autoMoveDialog) theGuiManager().RemoveWindow(hud.autoMoveDialog, 1);
  hud.autoMoveDialog = nullptr;
  // The frame request flag mirrors the dialog, so both are reset together, even when no dialog was
  // open.
  theFrameRequests().autoMoveDialogOpen = false;
}

int ScreenHeight() {
  int w = 0, h = 0;
  GuiManager::ScreenSize(&w, &h);
  return h;
}

int IsleUnderCamera() {
  if (!theGrid) return kNoIsle;
  const Vec3& c = theGameView().CameraPoint();
  int gx, gy;
  theGrid->world_to_grid_round(c.x, c.z, &gx, &gy);
  const GridCluster* cluster = theGrid->get_cluster(static_cast<unsigned>(gx), static_cast<unsigned>(gy));
  // A missing grid or a point without a cluster gives kNoIsle, which the isle switch treats as a
  // view not worth remembering.
  return cluster ? cluster->isle_id : kNoIsle;
}

// A view over a world point at the current height above the terrain, with the current angles.
CameraState ViewOver(const Vec3& p) {
  // The height is added to the point's own y, so a point at y 12 with a camera height of 30 gives
  // a view at y 42.
  const GameView& view = theGameView();
  return CameraState{p.x, p.y + view.GetCameraHeight(), p.z, view.yaw, view.pitch};
}

bool PassesUnitFilters(const Entity* e) {
  if (!e->tmpl || e->tmpl->kind != TEMPLATE_UNIT) return false;
  const GameOptions& o = theGameOptions();
  const int type = e->tmpl->unit_type;
  if (o.airUnitFilter && type != UNIT_AIR) return false;
  if (o.waterUnitFilter && type != UNIT_WATER && type != UNIT_DEEP_WATER) return false;
  // Besides being selectable, a unit must have a transp_id of -1; with any other value the
  // stepping skips it.
  return e->IsSelectable() && e->props.transp_id == -1;
}

// The next unit after start in the local list, wrapping, start itself last; or with previous the
// last one before start, else the last one from start on (the last of all without a start).
Entity* FindUnit(Entity* head, Entity* start, bool previous) {
  if (!head) return nullptr;
  if (previous) {
    // With passing units A, B, C: from B the result is A; from A nothing comes before, so it wraps
    // to the last, C; without a start no entity ever matches and beforeStart ends as C.
    Entity* beforeStart = nullptr;
    Entity* last = nullptr;
    bool passedStart = false;
    for (Entity* e = head; e; e = e->next) {
      if (e == start) passedStart = true;
      if (!PassesUnitFilters(e)) continue;
      if (!passedStart) beforeStart = e;
      last = e;
    }
    return beforeStart ? beforeStart : last;
  }
  // The selection may name an entity that left the list: the walk is bounded by the list.
  int n = 0;
  // The count limits the walk below to n + 1 steps. It needs a non-null start, which StepUnit
  // supplies by falling back to the first entity.
  for (Entity* e = head; e; e = e->next) ++n;
  Entity* e = start;
  for (int i = 0; i <= n; ++i) {
    // Steps before testing, so start is tried last: with A, B, C and start A the order is B, C, A.
    // A lone passing unit therefore finds itself again, and the loop stops once start has been
    // tested.
    e = e->next ? e->next : head;
    if (PassesUnitFilters(e)) return e;
    if (e == start) break;
  }
  return nullptr;
}

int StepUnit(bool previous) {
  // While a path is edited and its point panel is open, the two unit buttons step through path
  // points instead and leave the selection alone.
  if (theUserPathTool().pathMode != kPathModeOff && theHud().pathPointPanel) {
    // Next passes the walking direction and previous its inverse: presses go back and forth.
    const bool backwards = theUserPathTool().walkBackwards;
    StepPathPoint(previous ? !backwards : backwards);
    return 1;
  }
  PlayerRecord* rec = thePlayerTable().get(LocalPlayer());
  if (!rec) return 1;
  Entity* selected = theViewInput().SelectedEntity;
  // A selected object of another player is no starting point, because the walk runs through the
  // local player's list.
  Entity* start = selected && selected->props.owner == LocalPlayer() ? selected : nullptr;
  if (!start && !previous) start = rec->first_entity;
  Entity* unit = FindUnit(rec->first_entity, start, previous);
  if (!unit) return 1;
  SelectOnly(unit);
  AimCameraBehind(unit, kNextUnitDistance, -1.0f);
  unit->BuildActionPanel();
  MarkSelectionChanged();
  return 1;
}

}  // namespace

int CommandBarHq(GuiWidget*, void*) {
  if (!Press(kBarButtonHq)) return 1;
  // A second press, with the headquarters already at the head of the selection, deselects it.
  if (theViewInput().SelectedEntity && theViewInput().SelectedEntity->TypeId() == kTypeEconomyHQ) {
    DeselectEntity();
    return 1;
  }
  GuiSidebar::CloseObjectPanel(nullptr);
  Entity* hq = FindEconomyHQ(LocalPlayer());
  if (!hq) return 1;
  if (theGrid) theGrid->hide_range_overlay();
  SelectOnly(hq);
  hq->BuildActionPanel();
  theCameraController().UnitCameraOn = false;
  MarkSelectionChanged();
  return 1;
}

int CommandBarQuickIcons(GuiWidget*, void*) {
  if (!Press(kBarButtonQuickIcons)) return 1;
  HudWindows& hud = theHud();
  if (hud.quickIconBar) {
    CloseQuickIconBar();
    return 1;
  }
  // The quick icon bar, the object panel and the auto-move dialog exclude each other, so opening
  // the bar closes the other two.
  CloseObjectPanelDeselecting();
  CloseAutoMoveDialog();
  const int h = ScreenHeight();
  auto* bar = new GuiQuickIconBar(GuiRect{4, h - 42, 800, h - 34});
  hud.quickIconBar = bar;
  GuiManager& gui = theGuiManager();
  gui.AddWindow(bar);
  gui.SendToBack(bar);
  return 1;
}

int CommandBarHelp(GuiWidget*, void*) {
  if (Press(kBarButtonHelp)) theViewInput().helpMode = !theViewInput().helpMode;
  return 1;
}

void EndHelpMode() {
  theViewInput().helpMode = false;
  theGuiManager().CloseHelpPopups();
}

int CommandBarPrevUnit(GuiWidget*, void*) { return Press(kBarButtonPrevUnit) ? StepUnit(true) : 1; }

int CommandBarNextUnit(GuiWidget*, void*) { return Press(kBarButtonNextUnit) ? StepUnit(false) : 1; }

int CommandBarEndTurn(GuiWidget*, void*) {
  // The turn is tested after Press, so the scenario hears of the button even when another alliance
  // has the turn and nothing is ended.
  if (Press(kBarButtonEndTurn) && LocalAllianceHasTurn()) theGameServer().EndTurn(0, -1);
  return 1;
}

int CommandBarSwitchIsles(GuiWidget*, void*) {
  if (!Press(kBarButtonSwitchIsles)) return 1;
  GameView& view = theGameView();
  // The unit camera and any running motion are stopped first, so that the view saved below is a
  // settled one.
  if (theCameraController().UnitCameraOn) ToggleUnitCamera();
  view.StopCameraMotion();
  IsleViews& v = Views();
  const int local = LocalPlayer();
  const int isle = IsleUnderCamera();
  // An isle's id equals the number of the player whose home it is, so the local player number can
  // be compared with it directly.
  if (isle == local) {
    view.SaveCameraState(&v.home);
    v.homeSaved = true;
    // Without a remembered view abroad, a target is picked from the player's own entities. Each
    // one abroad overwrites the last, and the neutral isle ends the search: for player 1 with
    // entities on isles 3, 10 and 4, the view goes to the one on 10 and the one on 4 is not looked
    // at.
    if (!v.awaySaved) {
      // The last own entity abroad, or the first one on the neutral isle.
      if (const PlayerRecord* rec = thePlayerTable().get(local))
        for (const Entity* e = rec->first_entity; e; e = e->next) {
          const int at = GetEntityIsle(e);
          if (at == kNoIsle || at == local) continue;
          v.away = ViewOver(e->props.anim_position);
          v.awaySaved = true;
          if (at == kNeutralIsle) break;
        }
      Vec3 centre;
      // Reached with nothing saved only if no own entity is abroad; the neutral isle's centre then
      // serves.
      if (!v.awaySaved && GetIsleCenter(kNeutralIsle, &centre)) {
        v.away = ViewOver(centre);
        v.awaySaved = true;
      }
    }
    if (v.awaySaved) view.RestoreCameraState(v.away);
    return 1;
  }
  // Over no isle at all, the current view is not saved and an earlier away view is kept. The
  // switch home still takes place.
  if (isle != kNoIsle) {
    view.SaveCameraState(&v.away);
    v.awaySaved = true;
  }
  if (v.homeSaved) {
    view.RestoreCameraState(v.home);
    return 1;
  }
  if (const Entity* hq = FindEconomyHQ(local)) {
    v.home = ViewOver(hq->props.anim_position);
    v.homeSaved = true;
    view.RestoreCameraState(v.home);
    return 1;
  }
  // Without a headquarters the own isle's centre, not kept: a headquarters may yet be built.
  Vec3 centre;
  if (GetIsleCenter(local, &centre)) {
    v.home = CameraState{centre.x, centre.y + 40.0f, centre.z, view.yaw, view.pitch};
    view.RestoreCameraState(v.home);
  }
  return 1;
}

int CommandBarAutoMove(GuiWidget*, void*) {
  if (!Press(kBarButtonAutoMove)) return 1;
  HudWindows& hud = theHud();
  if (hud.autoMoveDialog) {
    CloseAutoMoveDialog();
    return 1;
  }
  CloseObjectPanelDeselecting();
  CloseQuickIconBar();
  // Tested after the other panels are closed, so outside the alliance's turn the press still
  // closes them but opens no dialog.
  if (!LocalAllianceHasTurn()) return 1;
  const int h = ScreenHeight();
  // Measured from the bottom of the screen: at a height of 768 it spans 626 to 726, ending where
  // the quick icon bar would begin.
  auto* dialog = new GuiAutoMoveDialog(GuiRect{4, h - 142, 132, h - 42});
  dialog->SetStyle(0);
  hud.autoMoveDialog = dialog;
  theGuiManager().AddWindow(dialog);
  theFrameRequests().autoMoveDialogOpen = true;
  return 1;
}

int CommandBarPathMode(GuiWidget*, void*) {
  if (!Press(kBarButtonPathMode)) return 1;
  UserPathTool& paths = theUserPathTool();
  // Leaving the mode goes through DeleteEditedUserPath, so the path being edited is given up. The
  // selection is dropped in both directions.
  if (paths.pathMode != kPathModeOff)
    DeleteEditedUserPath();
  else
    paths.pathMode = kPathModeIdle;
  DeselectEntity();
  return 1;
}

int CommandBarWeather(GuiWidget*, void*) {
  if (Press(kBarButtonWeather)) ToggleForecastWindow(-1);
  return 1;
}

int CommandBarObjectives(GuiWidget*, void*) {
  if (!Press(kBarButtonObjectives)) return 1;
  HudWindows& hud = theHud();
  if (hud.goalsWindow) {
    RemoveHudWindow(&hud.goalsWindow);
    return 1;
  }
  // With an empty goal list the press opens nothing.
  if (theGoalList().GetCount() > 0) {
    hud.goalsWindow = new GuiGoalsWindow;
    theGuiManager().AddWindow(hud.goalsWindow);
  }
  return 1;
}

// A button without an entry here does nothing: OnButtonPressed then returns 0, while the listed
// actions return 1 even when the lock refuses them.
GuiCallback GetCommandBarAction(int buttonId) {
  switch (buttonId) {
    case kBarButtonHq: return CommandBarHq;
    case kBarButtonQuickIcons: return CommandBarQuickIcons;
    case kBarButtonHelp: return CommandBarHelp;
    case kBarButtonPrevUnit: return CommandBarPrevUnit;
    case kBarButtonNextUnit: return CommandBarNextUnit;
    case kBarButtonEndTurn: return CommandBarEndTurn;
    case kBarButtonSwitchIsles: return CommandBarSwitchIsles;
    case kBarButtonAutoMove: return CommandBarAutoMove;
    case kBarButtonPathMode: return CommandBarPathMode;
    case kBarButtonWeather: return CommandBarWeather;
    case kBarButtonObjectives: return CommandBarObjectives;
    default: return nullptr;
  }
}

int OnButtonPressed(GuiWidget* button, void* data) {
  GuiCallback action = button ? GetCommandBarAction(button->GetId()) : nullptr;
  return action ? action(button, data) : 0;
}

// Clearing the flags is enough, because a stored view is not restored until it has been written
// again.
void ClearIsleSwitchCameras() { Views().homeSaved = Views().awaySaved = false; }

void ToggleForecastWindow(int mode) {
  HudWindows& hud = theHud();
  // Read before the removal, which nulls the pointer. Mode 1 rebuilds and shows the window, -1
  // toggles it, and any other value only closes it.
  const bool wasOpen = hud.forecast != nullptr;
  RemoveHudWindow(&hud.forecast);
  if (mode == 1 || (mode == -1 && !wasOpen)) {
    hud.forecast = new GuiForecast;
    theGuiManager().AddWindow(hud.forecast);
    hud.forecast->Show(true);
  }
}

void CreateMinimap() {
  CallTrace("CreateMinimap");
  HudWindows& hud = theHud();
  RemoveHudWindow(&hud.minimap);
  // Hidden until the map key or the command bar opens it.
  hud.minimap = new GuiMinimap(theGrid);
  hud.minimap->Show(false);
  theGuiManager().AddWindow(hud.minimap);
}

void CreateCompass() {
  CallTrace("CreateCompass");
  HudWindows& hud = theHud();
  RemoveHudWindow(&hud.compass);
  hud.compass = new GuiCompass;
  theGuiManager().AddWindow(hud.compass);
}

void AimCameraBehind(const Entity* e, float distance, float height) {
  GameView& view = theGameView();
  // The mask keeps the index within the eight headings, so a direction of 9 reads entry 1.
  const float heading = theDirectionAngles()[e->props.direction & 7];
  view.yaw = heading;
  view.pitch = 0.78539816f;  // pi / 4
  const Vec3& p = e->props.anim_position;
  // Moving back against the heading puts the object ahead of the camera: with heading 0 and
  // distance 32 the camera stands at x - 32 with z unchanged.
  view.SetCameraPosition(p.x - distance * std::cos(heading), p.z - distance * std::sin(heading), height);
  view.StopCameraMotion();
}

bool IsQuickIconObject(const Entity* e) {
  if (!e || !e->tmpl || e->tmpl->kind != TEMPLATE_BUILDING) return false;
  const int type = e->tmpl->type_id;
  // Building types 50 to 54 and the academy qualify; the cast below then rejects those that are
  // StaticObject instances, whatever their type. A null entity or one without a template is
  // refused earlier.
  if (!((type >= 50 && type <= 54) || type == kTypeAcademy)) return false;
  return dynamic_cast<const StaticObject*>(e) == nullptr;
}
