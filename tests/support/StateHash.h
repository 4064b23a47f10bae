#pragma once
// One number for the game state that every peer of a network game must share at a turn start: the
// entities (id, type, owner, alive, health, grid cell), the
// turn number and alliance, and the weather records with their keys.
#include <cstdint>
#include <string>

namespace testsupport {

uint64_t StateHash(int turnNumber);
// The same, with what went into it line by line appended to text (null: nothing written).
uint64_t StateHashWithText(int turnNumber, std::string* text);
// The same as 16 hex digits.
std::string StateHashText(int turnNumber);

}  // namespace testsupport
