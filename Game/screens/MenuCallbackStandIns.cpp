// Stand-ins of the save, load and multiplayer menus' callbacks, the credits and the slideshow.
#include "core/GameState.h"
#include "core/StubTrace.h"
#include "screens/MenuCallbacks.h"

int theCreditsReturnState = 0;

#define KORV_MENU_STAND_IN(name)                   \
  int name(GuiWidget*, GuiWidget* const*) {        \
    StubTrace("menu callback " #name);             \
    return 0;                                      \
  }
KORV_MENU_STAND_IN(savedmp_sel_cb)
KORV_MENU_STAND_IN(leave_loadmp_cb)
KORV_MENU_STAND_IN(leave_netmenu)
KORV_MENU_STAND_IN(enter_connect)
KORV_MENU_STAND_IN(leave_connect)
KORV_MENU_STAND_IN(connect_cb)
KORV_MENU_STAND_IN(scanforservers)
KORV_MENU_STAND_IN(selectserver)
KORV_MENU_STAND_IN(enter_cr_mission)
KORV_MENU_STAND_IN(enter_loadmp_cb)
KORV_MENU_STAND_IN(create_cb)
KORV_MENU_STAND_IN(enter_create)
KORV_MENU_STAND_IN(PlayersCount)
KORV_MENU_STAND_IN(MPGameSpeed_cb)
KORV_MENU_STAND_IN(MPUnitLimit_cb)
#undef KORV_MENU_STAND_IN

int credits_cb(GuiWidget*, GuiWidget* const*) {
  theCreditsReturnState = theGameState;
  theGameState = GS_Credits;
  StartCredits();
  return 0;
}

void StartCredits() { StubTrace("StartCredits"); }
bool StartExitSlideshow() {
  StubTrace("StartExitSlideshow");
  return false;
}
