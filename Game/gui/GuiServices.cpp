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

namespace {

// The keyed commands 0x2000040 + n of the command-text table.
const char* CommandKey(int id) {
  static const char* const kKeys[64] = {
      "ua_move", "ua_attack", "ua_recharge", "ua_getin", "ua_capture", "ua_repair", "ua_upgrade",
      "ua_rechargetarget", "ua_transform", "ua_takescrap", "ua_land", "ua_takeoff", "ua_submerge",
      "ua_emerge", "ua_aimtarget", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
      nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
      nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
      nullptr, nullptr, "ua_goout", nullptr, nullptr, "ua_stopwork", "ua_startwork", "ua_setmine",
      "ua_turnon", "ua_turnoff", "ua_demolish", "ua_contubes", "ua_prodinfo", nullptr, "ua_unittab",
      nullptr, "ua_buildingtab", nullptr, "ua_techtab", nullptr, "ua_creatconvoy", nullptr};
  const int n = id - 0x2000040;
  return n >= 0 && n < 64 ? kKeys[n] : nullptr;
}

// The name and tooltip keys of the commands 0x2000040 to 0x200007f, filled at start-up. The texts
// are looked up by key at each use: a language change reloads the text database.
struct CommandTextTables {
  bool resolved = false;
  std::string name[64], tooltip[64];
};

CommandTextTables& TextTables() {
  static CommandTextTables t;
  return t;
}

const char* CommandTextOf(int id, bool tooltip) {
  const int n = id - 0x2000040;
  if (n < 0 || n >= 64) return nullptr;
  CommandTextTables& t = TextTables();
  if (!t.resolved) ResolveHudTextKeys();
  const std::string& key = tooltip ? t.tooltip[n] : t.name[n];
  return key.empty() ? nullptr : theTextDatabase().GetText(key.c_str());
}

}  // namespace

const char* GetCommandText(int id) { return CommandTextOf(id, false); }
const char* GetCommandHelpText(int id) { return CommandTextOf(id, true); }

// STUB: the HUD's key table also names each command's icon; the GUI toolkit and the HUD fill it.
void ResolveHudTextKeys() {
  StubTrace("ResolveHudTextKeys");
  CommandTextTables& t = TextTables();
  for (int n = 0; n < 64; ++n) {
    const char* key = CommandKey(0x2000040 + n);
    t.name[n] = key ? key : "";
    t.tooltip[n] = key ? std::string("hl") + key : "";
  }
  t.resolved = true;
}
void CommandBarAutoMove(int, int) { StubTrace("CommandBarAutoMove"); }
