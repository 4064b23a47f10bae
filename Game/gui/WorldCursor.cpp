// The mouse cursor over the game world.
#include "core/PlayerTable.h"
#include "core/RunFrame.h"
#include "gui/GuiManager.h"
#include "objects/Entity.h"
#include "scenario/GameStateStruct.h"
#include "screens/GameView.h"

namespace {

constexpr int kOverlayBase = 0x8000;

// Over a widget, and not just over a window that lets the world take the mouse between its icons.
bool PointerOverWidget() {
  GuiManager& gui = theGuiManager();
  GuiPoint p{0, 0};
  gui.GetMousePos(&p.x, &p.y);
  GuiWidget* window = gui.WindowAtPoint(p);
  if (!window) return false;
  if (!(window->flags & GuiWidget::kPassClicks)) return true;
  return window->ChildAtPoint(p) != window;
}

}  // namespace

int ChooseWorldCursor() {
  if (theGameStateStruct().paused) return 0;
  if (PointerOverWidget()) return 0;
  Entity* under = thePickResults().HoverEntity;
  if (Entity* selected = theViewInput().SelectedEntity) return selected->GetTargetCursor(under);
  if (!under || under->props.owner != thePlayerTable().local_player) return 0;
  return under->IsSelectable() ? 1 : 0;
}

void GuiManager::UpdateWorldCursor() {
  int c = ChooseWorldCursor();
  cursorOverlay = c > kOverlayBase;
  if (cursorOverlay) c -= kOverlayBase;
  if (c != cursorIndex) SetCursor(c);
}
