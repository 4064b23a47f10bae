#pragma once
// The demo campaign's cutscene, data\cutscenes\opening.bik: three seconds at 320 x 240 and 15
// frames per second with a tone, MPEG-4 in an AVI container (the ".bik" name is the game's).

// The number of files written, -1 on failure.
int GenerateCutscenes();
