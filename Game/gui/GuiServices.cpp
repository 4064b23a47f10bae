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

void SidebarPage::SetListMark(int list, int index, int count, char mark) {
  if (list < 0 || list >= kLists || index < 0 || index >= static_cast<int>(lists_[list].size())) return;
  lists_[list][static_cast<size_t>(index)].count = count;
  lists_[list][static_cast<size_t>(index)].mark = mark;
}

int SidebarPage::GetListCount(int list, int index) const {
  if (list < 0 || list >= kLists || index < 0 || index >= static_cast<int>(lists_[list].size())) return 0;
  return lists_[list][static_cast<size_t>(index)].count;
}

char SidebarPage::GetListMark(int list, int index) const {
  if (list < 0 || list >= kLists || index < 0 || index >= static_cast<int>(lists_[list].size())) return 0;
  return lists_[list][static_cast<size_t>(index)].mark;
}

void SidebarPage::SetListBar(int list, float value, const char* text) {
  if (list < 0 || list >= kLists) return;
  list_bar_[list] = value;
  list_bar_text_[list] = text ? text : "";
}

float SidebarPage::GetListBar(int list) const { return list >= 0 && list < kLists ? list_bar_[list] : 0.0f; }

const char* SidebarPage::GetListBarText(int list) const {
  return list >= 0 && list < kLists ? list_bar_text_[list].c_str() : "";
}

void SidebarPage::SetScroll(int kind, int first) {
  if (kind >= 0 && kind < 3) scroll_[kind] = std::max(first, 0);
}

int SidebarPage::GetScroll(int kind) const { return kind >= 0 && kind < 3 ? scroll_[kind] : 0; }

void SidebarPage::SetBars(int column, int row, const float bars[3]) {
  if (column < 0 || column >= kColumns || row < 0 || row >= kRows || !bars) return;
  std::copy(bars, bars + 3, grid_[column * kRows + row].bars);
}

const float* SidebarPage::GetBars(int column, int row) const {
  if (column < 0 || column >= kColumns || row < 0 || row >= kRows) return nullptr;
  return grid_[column * kRows + row].bars;
}

namespace {
int RenameEntity(GuiWidget* widget, void* data) {
  const auto id = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(data));
  // The entity may be gone while its panel is still open.
  if (Entity* e = id ? theGameServer().FindEntityById(id) : nullptr)
    e->OnNameEdited(static_cast<GuiTextField*>(widget)->Text().c_str());
  return 0;
}
}  // namespace

void BindNameFieldToEntity(GuiTextField* field, uint32_t entityId) {
  field->SetCallback(RenameEntity, reinterpret_cast<void*>(static_cast<uintptr_t>(entityId)));
}

GuiSidebar::~GuiSidebar() {
  for (SidebarPage* page : pages_) delete page;
  delete nameField_;
}

void GuiSidebar::SetNameField(GuiTextField* field) {
  if (field == nameField_) return;
  delete nameField_;
  nameField_ = field;
}

GuiTextField* GuiSidebar::TakeNameField() {
  GuiTextField* f = nameField_;
  nameField_ = nullptr;
  return f;
}

void SidebarPage::SetTab(int icon, const char* tooltip, const char* help) {
  tab_icon_ = icon;
  tab_tooltip_ = tooltip ? tooltip : "";
  tab_help_ = help ? help : "";
}

void GuiSidebar::SetExtraButton(int n, int id, const char* tooltip, const char* help) {
  if (n < 0 || n >= kExtraButtons) return;
  extraButtons_[n] = {id, tooltip ? tooltip : "", help ? help : ""};
}

int GuiSidebar::GetExtraButton(int n) const { return n >= 0 && n < kExtraButtons ? extraButtons_[n].id : 0; }

GuiTextField* GuiSidebar::CloseObjectPanel(const Entity* entity) {
  HudWindows& hud = theHud();
  GuiSidebar* old = hud.objectPanel;
  if (!old) return nullptr;
  GuiTextField* kept = nullptr;
  if (entity && (old->owner == entity || old->rememberedId == entity->props.id)) kept = old->TakeNameField();
  // A panel outside the window list belongs to its maker.
  theGuiManager().RemoveWindow(old, 1);
  hud.objectPanel = nullptr;
  return kept;
}

void GuiSidebar::OpenFor(Entity* entity, GuiTextField* kept, const GuiRect& rect) {
  theHud().objectPanel = this;
  rememberedId = entity->props.id;
  entity->UpdateInfoPanel();
  if (!kept) {
    kept = new GuiTextField(rect, entity->props.name.c_str());
    BindNameFieldToEntity(kept, entity->props.id);
  }
  SetNameField(kept);
  theGuiManager().AddWindow(this);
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
