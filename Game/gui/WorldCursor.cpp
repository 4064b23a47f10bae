// The mouse cursor over the game world.
#include "core/PlayerTable.h"
#include "core/RunFrame.h"
#include "gui/GuiManager.h"
#include "objects/Entity.h"
#include "scenario/GameStateStruct.h"
#include "screens/GameView.h"

namespace {

constexpr int kOverlayBase = 0x8000;

}  // namespace

// The first rule that applies decides: pause or a widget under the mouse gives 0, then a selected
// entity chooses, and only without one does the local player's own selectable entity give 1.
int ChooseWorldCursor() {
  if (theGameStateStruct().paused) return 0;
  if (theGuiManager().IsMouseOverWidget()) return 0;
  Entity* under = thePickResults().HoverEntity;
  if (Entity* selected = theViewInput().SelectedEntity) return selected->GetTargetCursor(under);
  if (!under || under->props.owner != thePlayerTable().local_player) return 0;
  return under->IsSelectable() ? 1 : 0;
}

void GuiManager::UpdateWorldCursor() {
  int c = ChooseWorldCursor();
  // 0x8003 sets cursorOverlay and becomes cursor 3; 0x8000 itself is not above the base.
  cursorOverlay = c > kOverlayBase;
  if (cursorOverlay) c -= kOverlayBase;
  if (c != cursorIndex) SetCursor(c);
}
