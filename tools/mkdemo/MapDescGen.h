#pragma once
// The multiplayer map descriptions of the demo set in "data\map_desc": the demo mission's "m1.def",
// a four-player "skirmish.def" for both modes, an eight-player map and one with no players. The
// game reads these files from the disk, so the build copies the directory beside the archive.
// Returns the files written, -1 on failure.
int GenerateMapDescriptions();
