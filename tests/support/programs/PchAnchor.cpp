// Compiled only to make the precompiled header of the game's test programs.
