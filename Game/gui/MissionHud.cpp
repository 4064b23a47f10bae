/*
 * Builds the HUD windows of a mission and swaps them into the slots of theHud(). ReplaceWindow
 * does each swap: it removes the old window from the GUI manager if it is still listed there,
 * stores the new one and adds it. CreateCommandBar also fills the bar from two tables, giving the
 * buttons and counters their ids, texts and callbacks. The remaining functions find a window
 * through its slot and skip it when it is absent or of another type.
 */
#include "gui/MissionHud.h"

#include "core/PlayerTable.h"
#include "core/CallTrace.h"
#include "gui/CommandBarActions.h"
#include "gui/GuiChatBar.h"
#include "gui/GuiCursorIcon.h"
#include "gui/GuiEdgeList.h"
#include "gui/GuiHudButton.h"
#include "gui/GuiManager.h"
#include "gui/GuiMinimap.h"
#include "gui/GuiServices.h"
#include "gui/GuiWindow.h"
#include "gui/GuiVoiceChatBar.h"
#include "gui/HudTextKeys.h"
#include "net/GameServer.h"
#include "services/TextDatabase.h"
#include "screens/ViewInput.h"

namespace {

// The id is both the widget id and the entry number in kHudBarTexts; help tells whether the
// entry's help text is set as well.
struct BarButton {
  int group, id;
  bool help;
};
// In the order they are added: group 0 from the left, then end turn right of the timer, then
// group 1 leftwards from the timer.
constexpr BarButton kBarButtons[] = {{0, 1, true},  {0, 0, true},  {0, 4, true}, {0, 11, false}, {0, 12, false},
                                     {0, 14, false}, {2, 7, true}, {1, 6, true}, {1, 5, true},   {1, 8, true}};

// The resource value also picks the slot in hud.resourceCounters, so the table's order decides
// only the place on the bar.
struct BarCounter {
  int resource;
  const char* key;
};
// High steel and water in the right-most column, then steel and energy, then iron and aldinium.
constexpr BarCounter kBarCounters[] = {{RES_SPECIAL_STEEL, "bm_highsteel"}, {RES_WATER, "bm_water"},
                                       {RES_STEEL, "bm_steel"},          {RES_ENERGY, "bm_energy"},
                                       {RES_IRON, "bm_iron"},            {RES_ALDINIUM, "bm_aldinium"}};

// The resource icon ids count iron, steel, energy, high steel, aldinium, water.
int ResourceIconId(int resource) {
  // Indexed by the RES_ value, which must be below RES_COUNT as nothing checks it; value 1, for
  // example, gives 0x1000004.
  static constexpr int kIcon[RES_COUNT] = {0, 4, 1, 3, 2, 5};
  return 0x1000000 + kIcon[resource];
}

// Both parameters must have the same pointer type for T to be deduced, hence the casts at the
// calls. A null window only removes the old one and leaves the slot null.
template <typename T>
void ReplaceWindow(T*& slot, T* window) {
  GuiManager& gui = theGuiManager();
  // One outside the window list was deleted with the windows, or belongs to its maker.
  if (slot && gui.HasWindow(slot)) gui.RemoveWindow(slot, 1);
  slot = window;
  if (window) gui.AddWindow(window);
}

}  // namespace

void CreateCommandBar() {
  theViewInput().helpMode = false;
  HudWindows& hud = theHud();
  for (GuiResourceCounter*& c : hud.resourceCounters) c = nullptr;  // children of the old bar
  // The old bar and cursor icon both go before either new one is built; the later calls then find
  // null slots and only add.
  ReplaceWindow(hud.bottomBar, static_cast<GuiBottomBar*>(nullptr));
  ReplaceWindow(hud.cursorIcon, static_cast<GuiCursorIcon*>(nullptr));
  GuiBottomBar* bar = new GuiBottomBar;
  ReplaceWindow(hud.bottomBar, bar);
  ReplaceWindow(hud.cursorIcon, new GuiCursorIcon(GuiRect{0, 0, 0, 0}));

  for (const BarButton& b : kBarButtons) {
    // The table has one entry of group 2, so this runs once for each bar built.
    if (b.group == 2) ClearIsleSwitchCameras();
    auto* button = new GuiHudButton(GuiRect{0, 0, 0, 0});
    bar->AddButton(b.group, button);
    button->SetId(b.id);
    // An id without a text gets neither tooltip nor help, so no null text is passed on.
    if (HudTextId(kHudBarTexts, b.id, false) >= 0) {
      button->SetTooltip(HudText(kHudBarTexts, b.id, false));
      if (b.help) button->SetHelpText(HudText(kHudBarTexts, b.id, true));
    }
    button->SetClickCallback(OnButtonPressed, nullptr);
  }

  TextDatabase& texts = theTextDatabase();
  for (const BarCounter& c : kBarCounters) {
    auto* counter = new GuiResourceCounter();
    bar->AddCounter(counter);
    counter->ClearTrend();
    counter->SetValue(0, false);
    // The counters use one text for both tooltip and help, looked up by key and not through the
    // HUD text tables.
    const char* text = texts.GetText(c.key);
    counter->SetTooltip(text);
    counter->SetHelpText(text);
    counter->SetId(ResourceIconId(c.resource));
    hud.resourceCounters[c.resource] = counter;
  }

  // The timer comes with the bar, so the callback has to be set again for each new one; the server
  // is passed along as its context.
  bar->GetTurnTimer()->SetExpiryCallback(GameServer::OnTurnTimeExpired, &theGameServer());
  ReplaceWindow(hud.notifyBar, new GuiNotifyBar);
}

void CreateChatBar() {
  CallTrace("CreateChatBar");
  auto* bar = new GuiChatBar;
  // Hidden before it is added, so the bar is not in the window list while visible.
  bar->Show(false);
  ReplaceWindow(theHud().chatBar, static_cast<GuiWidget*>(bar));
}

void CreateVoiceChatBar() {
  auto* bar = new GuiVoiceChatBar;
  bar->Show(false);
  ReplaceWindow(theHud().voiceChatBar, static_cast<GuiWidget*>(bar));
}

// With the slot null, the casts in the two update functions below yield null and the voice bar is
// skipped.
void RemoveVoiceChatBar() { ReplaceWindow(theHud().voiceChatBar, static_cast<GuiWidget*>(nullptr)); }

void UpdateHudPlayerLists() {
  HudWindows& hud = theHud();
  // The slots hold plain GuiWidget pointers, so the cast recovers the bar's own type and also
  // filters out an empty slot.
  if (auto* chat = dynamic_cast<GuiChatBar*>(hud.chatBar)) chat->UpdatePlayerList();
  if (auto* voice = dynamic_cast<GuiVoiceChatBar*>(hud.voiceChatBar)) voice->UpdatePlayerList();
}
void UpdateVoiceChatPlayers() {
  if (auto* voice = dynamic_cast<GuiVoiceChatBar*>(theHud().voiceChatBar)) voice->UpdatePlayerList();
}

void ShowChatLine(const char* text, int player) { GuiChatBar::AddChatLine(text, player); }

std::string HudLiteralText(const char* text) { return LiteralText(text); }

void CreateEdgeLists() {
  for (int edge = 0; edge < 4; ++edge) ReplaceWindow(theHud().edgeLists[edge], new GuiEdgeList(edge));
}

void CenterMinimapOn(int step) {
  if (auto* minimap = dynamic_cast<GuiMinimap*>(theHud().minimap)) minimap->CenterOn(step);
}

void HideHudWindows() {
  HudWindows& hud = theHud();
  GuiManager& gui = theGuiManager();
  // Only windows named here are hidden, so a new HUD window needs an entry. They stay in the
  // manager and in their slots.
  GuiWidget* windows[] = {hud.bottomBar, hud.minimap,      hud.compass,      hud.chatBar,      hud.voiceChatBar, hud.objectPanel,
                          hud.goalsWindow, hud.edgeLists[0], hud.edgeLists[1], hud.edgeLists[2], hud.edgeLists[3]};
  // HasWindow comes before Show because a slot can still hold the pointer of a window that was
  // deleted with the list.
  for (GuiWidget* w : windows)
    if (w && gui.HasWindow(w)) w->Show(false);
}
