#include "gui/GuiServices.h"

#include <algorithm>

#include "core/StubTrace.h"
#include "services/TextDatabase.h"

HudWindows& theHud() {
  static HudWindows h;
  return h;
}

// STUB: the GUI toolkit and the HUD replace everything below; windows are kept but never drawn.
void GuiTurnTimer::Start(int seconds) {
  remaining = seconds;
  active = true;
}
void GuiNotifyBar::Expire(float) { StubTrace("GuiNotifyBar::Expire"); }
void GuiNotifyBar::AddNotification(const char* text, int kind, const Vec3* worldPos, const Vec3*) {
  StubTrace("GuiNotifyBar::AddNotification %d %s", kind, text ? text : "");
  notifications.push_back({text ? text : "", kind, worldPos ? *worldPos : Vec3{0, 0, 0}});
}

void SidebarPage::SetCommand(int column, int row, int id, const char* tooltip, const char* help) {
  if (column < 0 || column >= kColumns || row < 0 || row >= kRows) return;
  Command& c = grid_[column * kRows + row];
  c.id = id;
  c.tooltip = tooltip ? tooltip : "";
  c.help = help ? help : "";
  rows_ = std::max(rows_, row + 1);
}

int SidebarPage::GetCommand(int kind, int index) const {
  switch (kind) {
    case 0:
      if (index < 0 || index >= kColumns * kRows) return kEmptyCommand;
      return grid_[(index % kColumns) * kRows + index / kColumns].id;
    case 1:
    case 2: {
      const std::vector<Command>& list = lists_[kind - 1];
      if (index < 0 || index >= static_cast<int>(list.size())) return kEmptyCommand;
      return list[static_cast<size_t>(index)].id;
    }
    default:
      return -1;
  }
}

const char* SidebarPage::GetTooltip(int column, int row) const {
  if (column < 0 || column >= kColumns || row < 0 || row >= kRows) return "";
  return grid_[column * kRows + row].tooltip.c_str();
}

const char* SidebarPage::GetHelpText(int column, int row) const {
  if (column < 0 || column >= kColumns || row < 0 || row >= kRows) return "";
  return grid_[column * kRows + row].help.c_str();
}

void SidebarPage::SetListSize(int list, int n) {
  if (list < 0 || list >= kLists) return;
  lists_[list].assign(static_cast<size_t>(std::clamp(n, 0, 4096)), Command{kEmptyCommand, {}, {}});
}

void SidebarPage::SetListEntry(int list, int index, int id, const char* text, const char* tooltip) {
  if (list < 0 || list >= kLists || index < 0 || index >= static_cast<int>(lists_[list].size())) return;
  Command& c = lists_[list][static_cast<size_t>(index)];
  c.id = id;
  c.tooltip = text ? text : "";
  c.help = tooltip ? tooltip : "";
}

int SidebarPage::GetListSize(int list) const {
  return list >= 0 && list < kLists ? static_cast<int>(lists_[list].size()) : 0;
}

const char* SidebarPage::GetListText(int list, int index) const {
  if (list < 0 || list >= kLists || index < 0 || index >= static_cast<int>(lists_[list].size())) return "";
  return lists_[list][static_cast<size_t>(index)].tooltip.c_str();
}

GuiSidebar::~GuiSidebar() {
  for (SidebarPage* page : pages_) delete page;
}

int GuiSidebar::AddPage(SidebarPage* page) {
  if (!page || static_cast<int>(pages_.size()) >= kMaxPages) {
    delete page;
    return -1;
  }
  pages_.push_back(page);
  return static_cast<int>(pages_.size()) - 1;
}

SidebarPage* GuiSidebar::GetPage(int index) const {
  return index >= 0 && index < static_cast<int>(pages_.size()) ? pages_[static_cast<size_t>(index)] : nullptr;
}

int GuiSidebar::SelectPage(int index) {
  if (index < 0 || index >= static_cast<int>(pages_.size())) return -1;
  current_ = index;
  if (pageCallback_) pageCallback_(index, pageData_);
  return 0;
}

void GuiSidebar::SetCommandCallback(SidebarCommandCallback f, void* data) {
  command_ = f;
  commandData_ = data;
}

void GuiSidebar::SetPageCallback(SidebarPageCallback f, void* data) {
  pageCallback_ = f;
  pageData_ = data;
}

void GuiSidebar::ClickCommand(int kind, int index) {
  if (command_) command_(kind, index, commandData_);
}

void GuiSidebar::ClearContent() { StubTrace("GuiSidebar::ClearContent"); }

void GuiSidebar::SetInfoText(int n, const char* text) {
  if (n < 0 || n >= kInfoTexts) return;
  infoTexts_[n] = text ? text : "";
  hasInfoText_[n] = text != nullptr;
}

void GuiSidebar::SetInfoValue(int n, int value) {
  if (n >= 0 && n < kInfoValues) infoValues_[n] = value;
}

const char* GuiSidebar::GetInfoText(int n) const {
  return n >= 0 && n < kInfoTexts && hasInfoText_[n] ? infoTexts_[n].c_str() : nullptr;
}

int GuiSidebar::GetInfoValue(int n) const { return n >= 0 && n < kInfoValues ? infoValues_[n] : 0; }

void GuiQuickIconBar::Refresh() {
  StubTrace("GuiQuickIconBar::Refresh");
  ++refreshes;
}

GuiUnitSidebar::GuiUnitSidebar(Entity* unit) {
  owner = unit;
  Show(false);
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

}  // namespace

// STUB: ResolveHudTextKeys's tables replace these look-ups by key.
const char* GetCommandText(int id) {
  const char* key = CommandKey(id);
  return key ? theTextDatabase().GetText(key) : nullptr;
}

const char* GetCommandHelpText(int id) {
  const char* key = CommandKey(id);
  if (!key) return nullptr;
  const std::string help = std::string("hl") + key;
  return theTextDatabase().GetText(help.c_str());
}

void ResolveHudTextKeys() { StubTrace("ResolveHudTextKeys"); }
void UpdatePlayerEconomy(float) { StubTrace("UpdatePlayerEconomy"); }
void CommandBarAutoMove(int, int) { StubTrace("CommandBarAutoMove"); }
