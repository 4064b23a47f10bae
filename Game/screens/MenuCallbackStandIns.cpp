// The credits and the slideshow, which the menu starts.
#include "core/GameState.h"
#include "screens/MenuCallbacks.h"

int theCreditsReturnState = 0;

int credits_cb(GuiWidget*, GuiWidget* const*) {
  theCreditsReturnState = theGameState;
  theGameState = GS_Credits;
  StartCredits();
  return 0;
}

