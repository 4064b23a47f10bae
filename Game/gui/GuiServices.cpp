#include "gui/GuiServices.h"

#include <algorithm>
#include <cstdint>

#include "core/StubTrace.h"
#include "net/GameServer.h"
#include "objects/Entity.h"
#include "services/TextDatabase.h"

HudWindows& theHud() {
  static HudWindows h;
  return h;
}

// STUB: the GUI toolkit and the HUD replace everything below; windows are kept but never drawn.
GuiUnitSidebar::GuiUnitSidebar(Entity* unit) : GuiSidebar(0, false) {
  owner = unit;
  Show(false);
}

GuiUnitSidebar::GuiUnitSidebar(int x, int y, Entity* unit) : GuiUnitSidebar(unit) {
  this->x = x;
  this->y = y;
}

GuiActionPopup* GuiActionPopup::Open(Entity* owner, Entity* target, int x, int y) {
  HudWindows& hud = theHud();
  GuiManager& gui = theGuiManager();
  if (hud.actionPopup) gui.RemoveWindow(hud.actionPopup, 1);
  auto* popup = new GuiActionPopup(x, y, 48, 48);
  popup->owner = owner;
  popup->rememberedId = owner ? owner->props.id : 0;
  popup->target = target;
  popup->targetId = target ? target->props.id : 0;
  hud.actionPopup = popup;
  gui.AddWindow(popup);
  popup->AddPage(new SidebarPage);
  return popup;
}
