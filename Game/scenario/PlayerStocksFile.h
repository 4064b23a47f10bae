#pragma once
// "player_stocks.def": the stocks of every player other than the local one whose control is not
// passive, so that a loaded game gives the computer players back what they had ("game_data.def"
// keeps only the local player's). One line "%d %f %f %f %f %f %f" per player, the six stocks in
// resource order, after the header of the game's generated files.
#include <cstddef>

constexpr const char* kPlayerStocksFile = "player_stocks.def";
// A file the game wrote is 13 short lines; anything far larger is refused whole.
constexpr size_t kPlayerStocksMaxSize = 16 * 1024;
constexpr size_t kPlayerStocksMaxLine = 320;  // the writer's longest: six stocks of 39 digits

// Writes <dir>\player_stocks.def through a temporary file. A continuation save writes none and
// removes an old one. 0, or -1 (logged).
int SavePlayerStocks(const char* dir, bool continuation);
// Takes the good lines of the text into the player records; every bad line is skipped with a log
// line. The number of lines taken.
int ParsePlayerStocks(const char* text, size_t size);
// Reads <dir>\player_stocks.def when it exists. The number of lines taken, -1 when the file is
// missing, -2 when it is refused whole (logged).
int LoadPlayerStocks(const char* dir);
