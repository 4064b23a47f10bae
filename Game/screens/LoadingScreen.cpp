#include "screens/LoadingScreen.h"

// STUB: nothing is drawn until the loading screen exists.
void DrawLoadingScreen() {}
// STUB: the menu's default view distance until the options exist.
int GetViewDistanceSetting() { return 1500; }
