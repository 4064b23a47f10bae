#include "gui/MissionHud.h"

#include "core/StubTrace.h"
#include "gui/CommandBarActions.h"
#include "gui/GuiManager.h"
#include "gui/GuiServices.h"
#include "gui/GuiWindow.h"

namespace {

GuiWidget* AddEmptyWindow(const char* name, bool shown) {
  StubTrace("%s", name);
  GuiWindow* w = new GuiWindow(GuiRect{0, 0, 0, 0}, nullptr);
  w->Show(shown);
  theGuiManager().AddWindow(w);
  return w;
}

}  // namespace

void CreateCommandBar() {
  ResetCommandBarActions();
  theHud().commandBar = AddEmptyWindow("CreateCommandBar", true);
}
void CreateChatBar() { theHud().chatBar = AddEmptyWindow("CreateChatBar", false); }
void CreateEdgeLists() {
  for (int i = 0; i < 4; ++i) theHud().edgeLists[i] = AddEmptyWindow("CreateEdgeList", true);
}

void CenterMinimapOn(int range) { StubTrace("GuiMinimap::CenterOn %d", range); }

void HideHudWindows() {
  HudWindows& hud = theHud();
  GuiManager& gui = theGuiManager();
  GuiWidget* windows[] = {hud.commandBar, hud.minimap,      hud.compass,      hud.chatBar,      hud.objectPanel,
                          hud.goalsWindow, hud.edgeLists[0], hud.edgeLists[1], hud.edgeLists[2], hud.edgeLists[3]};
  for (GuiWidget* w : windows)
    if (w && gui.HasWindow(w)) w->Show(false);
}
