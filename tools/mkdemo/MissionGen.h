#pragma once
// The demo mission's binary files: the sound cache of the cluster that holds its surf source.

// Writes below data\ of the program directory; the number of files written, -1 on failure.
int GenerateDemoMission();
