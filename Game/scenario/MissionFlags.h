#pragma once
// STUB: the mission loader's "refill_mines" flag; the mission loader of the scenario subsystem
// replaces it with its own state.
bool& theRefillMines();
