#pragma once
// The multiplayer map list's description of the demo mission: "data\map_desc\m1.def". The game
// reads these files from the disk, so the build copies the directory beside the archive. Returns
// the files written, -1 on failure.
int GenerateMapDescriptions();
