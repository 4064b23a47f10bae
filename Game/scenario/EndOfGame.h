#pragma once
// The session rules around the end of a game: the end-of-game text and the statistics dump, the
// reaction to a defeat, the cheat word and its mission-end key, the unit speed and selection
// options with their network echo, and the count of units against a network game's unit limit.
#include <string>

struct UnitTemplate;

// Chooses the end-of-game text for the defeat of a player (-1: the local player) and opens the
// statistics screen. In a network game another player's defeat does nothing while enemies remain.
void SetEndOfGameText(int defeated);
// The text the statistics screen shows.
const std::string& EndOfGameText();
// A player was lost or eliminated: single play loses the mission; a network game dumps every
// player's statistics to the net log and ends for the local player.
void PrintGameStatistics();
// Network game: another player's defeat; marks it lost and refreshes the HUD's player lists.
void OnPlayerDefeated(int player);

// Every typed character; 1 when it completed the cheat word (cheat mode toggled).
int CheatKeyInput(int ch);
// Alt+M in single play with cheat mode on: every goal reached and the mission won. 1 when it fired.
int CheatMissionEnd(int scanCode, int keyState);
bool CheatModeOn();
// The cheat word: the "CheatWord" game setting when it holds seven characters, else the default.
const char* CheatWord();
// Tests: cheat mode off, the ring empty.
void ResetCheatInput();

// The menu's unit speed: above 3 becomes 0; stored and sent to the other players.
void SetLocalUnitSpeed(int value);
// A remote player's unit speed (kind 0); the local player's own echo is ignored.
void ApplyPlayerUnitSpeed(int player, int kind, int value);
// Values 0-2 are stored, others ignored.
void SetUnitSelectionMode(int value);
// A remote player's tubes changed: its tube entities are made again and its HQ links checked.
void ApplyPlayerTubeChange(int player);
bool IsAllianceOnTurn(int player);

// Units other than builder drones, rockets, scrap and mines.
bool CountsAgainstUnitLimit(const UnitTemplate* t);
// The player's living units that count against the limit; cached until a creation or a death
// sets the cache back to -1.
int CountUnitsForLimit(int player);
