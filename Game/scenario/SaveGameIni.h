#pragma once
// "savegame.ini": the plain description of a saved game that the lobby plug-in reads to list and
// resume saved network games without reading the rest of the save.

// Writes save\work\savegame.ini: 0, or -1 (logged) when it cannot be written; an old file then
// stays whole.
int WriteSaveGameIni();
