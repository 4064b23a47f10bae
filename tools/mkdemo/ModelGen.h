#pragma once
// Demo models: a vehicle, a building with a moving part, a tree and a marker, written as ".msh"
// and ".ani" files with the game's own writers, with their textures.

// Writes below data\ of the program directory; the number of files written, -1 on failure.
int GenerateModels();
