#include "screens/GameInput.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cstdlib>

#include "core/GameState.h"
#include "core/StubTrace.h"
#include "core/TurnChange.h"
#include "gui/GuiManager.h"
#include "gui/GuiServices.h"
#include "scenario/BriefingPlayer.h"
#include "scenario/EndOfGame.h"
#include "scenario/EventActions.h"
#include "scenario/EventManager.h"
#include "scenario/SaveGame.h"
#include "core/PlayerTable.h"
#include "core/RunFrame.h"
#include "objects/Entity.h"
#include "scenario/GameStateStruct.h"
#include "net/GameServer.h"
#include "screens/GameView.h"
#include "screens/UserPathTool.h"

namespace {
constexpr int kKeyF6 = 64, kKeyF7 = 65, kKeyB = 48, kKeyAltLeft = 56, kKeyAltRight = 184, kKeyCtrlLeft = 29,
              kKeyCtrlRight = 157;
}  // namespace

// The interface sees every event first; what a window used does not reach the world.
void HandleGameMouseMove(int x, int y, int dx, int dy) {
  theGameView().mouseX = x;
  theGameView().mouseY = y;
  theGuiManager().OnMouseMove(x, y);
  StubTrace("HandleGameMouseMove %d %d %d %d", x, y, dx, dy);
}
void HandleGameMouseWheel(float notches) {
  if (theGuiManager().OnMouseWheel(notches)) return;
  // A tutorial may lock the world's mouse inputs; the interface still takes them.
  if (!theInputLocks().MouseInputAllowed(kMouseBitWheel)) return;
  StubTrace("HandleGameMouseWheel %.1f", static_cast<double>(notches));
}
void HandleGameMouseButton(int button, int down) {
  GameView& view = theGameView();
  if (button >= 0 && button < 16) {
    view.buttonStates[button] = down ? 1 : 0;
    view.buttonPressTimes[button] = theFrameClock().realTime;
  }
  if (theGuiManager().OnMouseButton(button, down)) return;
  if (button >= 0 && button <= 2 && !theInputLocks().MouseInputAllowed(button)) return;
  StubTrace("HandleGameMouseButton %d %d", button, down);
  if (theGameState == GS_InGame && button <= 1 && HandleUserPathClick(button, down != 0)) return;
  LeastClickPath(button, down);
}

namespace {
struct ClickState {
  bool armed = false;
  int x = 0, y = 0;
};
ClickState theClick;
constexpr int kDragPixels = 4;
}  // namespace

// STUB: the view's selection and orders of "Selecting and giving orders: ..." replace this least
// click path: a click selects an own unit, orders the selection to the ground or against another
// player's entity, and a right click deselects.
void LeastClickPath(int button, int down) {
  if (theGameState != GS_InGame) return;
  GameView& view = theGameView();
  if (button == 1) {
    if (!down && theViewInput().SelectedEntity) DeselectEntity();
    return;
  }
  if (button != 0) return;
  if (down) {
    theClick = ClickState{true, view.mouseX, view.mouseY};
    return;
  }
  if (!theClick.armed) return;
  theClick.armed = false;
  if (std::abs(view.mouseX - theClick.x) > kDragPixels || std::abs(view.mouseY - theClick.y) > kDragPixels) return;
  const PickResults& pick = thePickResults();
  Entity* hover = pick.HoverEntity;
  const int local = thePlayerTable().local_player;
  if (hover && hover->props.owner == local && hover->IsSelectable()) {
    if (hover == theViewInput().SelectedEntity && !hover->next_selected) return;
    SelectEntity(false, hover);
    if (theHud().objectPanel && theViewInput().SelectedEntity == hover) theHud().objectPanel->Show(true);
    // The driver shows the new selection's move range on the next frame.
    theGameStateStruct().refreshBits |= 1u;
    return;
  }
  ResolveLeftClick(false);
}

void HandleGameDoubleClick(int button) { StubTrace("HandleGameDoubleClick %d", button); }
