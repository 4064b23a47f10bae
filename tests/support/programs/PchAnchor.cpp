// Compiled only to make a precompiled header: the game's test programs' or the benchmarks'.
