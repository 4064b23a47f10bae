#pragma once
// The mission's overlay art in data\textures: the selection ring (its lower left quarter holds the
// object panels' small info icons), the user path points, dashes and return mark, the air marker's
// ground spot and the steepness display's four classes.

// Writes below data\ of the program directory; the number of files written, -1 on failure.
int GenerateOverlayArt();
