#pragma once
// The demo mission's tubes nets: the human player's headquarters joined to most of its buildings
// (the aldinium mine left out on purpose) and the computer player's small base.

// Writes "eaipaths0" and "eaipaths1" into data\scenarios\demo\m1 and m2; the number of files written,
// -1 on failure.
int GenerateDemoTubes();

// Writes "eaipaths0" and "eaipaths1" into data\scenarios\demo\ai_duel: each player's headquarters
// joined to its academy, light weapon factory and pumping station (and on the west isle its iron
// mine), as the isles' player files place them; and the same nets into ai_duel_mirror with the
// players exchanged. The number of
// files written, -1 on failure.
int GenerateDuelTubes();

// Writes "eaipaths<place>" into the mission directory of each network map (the skirmish, Demo Isles
// and Eight Isles of data\scenarios\multi): each place's headquarters joined to the steel works east
// of it, as the isles' player files place them, and the skirmish's place 2 a tube west up to its
// tube station. The number of files written, -1 on failure.
int GenerateMultiTubes();
