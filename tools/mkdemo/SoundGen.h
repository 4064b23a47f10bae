#pragma once
// Silent WAV files for the sounds the demo data names, under data\sounds.

// The number of files written, -1 on failure.
int GenerateSounds();
