#pragma once
// The title of a save slot, the one line the load menu lists: the mission's title (or its name)
// and the play time.
#include <cstdint>
#include <string>

#include "screens/ScreenServices.h"  // WriteSaveTitle

// "%s {g}{q22}{p}%02d:%02d", from one day of play on "%s [%d] {g}{q22}{p}%02d:%02d".
std::string FormatSaveTitle(const char* mission, uint32_t playSeconds);
