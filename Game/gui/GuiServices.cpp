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
void GuiNotifyBar::Expire(float) { StubTrace("GuiNotifyBar::Expire"); }
void GuiNotifyBar::AddNotification(const char* text, int kind, const Vec3* worldPos, const Vec3*) {
  StubTrace("GuiNotifyBar::AddNotification %d %s", kind, text ? text : "");
  notifications.push_back({text ? text : "", kind, worldPos ? *worldPos : Vec3{0, 0, 0}});
}

void GuiQuickIconBar::Refresh() {
  StubTrace("GuiQuickIconBar::Refresh");
  ++refreshes;
}
