#pragma once
// The multiplayer map descriptions of the demo set in "data\map_desc": "skirmish.def" (four players),
// "demo.def" ("Demo Isles", four) and "eight.def" ("Eight Isles", eight), each naming a mission of
// "data\scenarios\multi". The game reads these files from the disk, so the build copies the
// directory beside the archive.
// Returns the files written, -1 on failure.
int GenerateMapDescriptions();
