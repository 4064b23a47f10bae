/*
 * Puts a room's numbers into words for display and decides whether its players may start. The name
 * functions share one bounds-checked lookup, and AnnouncementText builds on them. Nothing here
 * keeps state or changes the room.
 */
#include "lobbyplugin/LobbyRoomText.h"

#include <cstdio>

namespace lobby {

namespace {

// N comes from the braced list at the call, so adding a name widens the accepted range by itself.
// The names are string literals, so the returned pointer outlives the temporary array.
template <size_t N>
const char* Pick(const char* const (&names)[N], int i) {
  return i >= 0 && static_cast<size_t>(i) < N ? names[i] : "?";
}

}  // namespace

const char* TechLevelName(int techLevel) { return Pick({"Basic", "Level 1", "Level 2"}, techLevel); }
const char* CombatModeName(int combatMode) { return Pick({"Combat", "Normal"}, combatMode); }
const char* TeamName(int team) { return Pick({"Blue", "Red"}, team); }
const char* GameSpeedName(int gameSpeed) { return Pick({"Normal", "Fast", "Very Fast"}, gameSpeed); }

std::string IslandName(const LobbyRoomSettings& settings, int island) {
  return island >= 0 && static_cast<size_t>(island) < settings.islandNames.size()
             ? settings.islandNames[static_cast<size_t>(island)]
             : std::string("?");
}

std::string UnitLimitText(int unitLimit) { return unitLimit <= 0 ? std::string("Unlimited") : std::to_string(unitLimit); }

std::string AnnouncementText(const LobbyRoomSettings& s) {
  // A new game has no saved name, so its map line ends in "()".
  const std::string saved = "(" + s.savedGame + ")";
  const std::string unitLimit = UnitLimitText(s.unitLimit);
  // Run twice with the same arguments: the first pass only measures, the second writes into a
  // string of that length.
  auto print = [&](char* buf, size_t size) {
    return std::snprintf(buf, size,
                         "Name: %s\nMap: %s %s\nCombat Mode: %s\nTech Level: %s\nTurn Time: %d\nGame Speed: %s\n"
                         "Unit Limit: %s\nPassword: %s",
                         s.gameName.c_str(), s.mapName.c_str(), saved.c_str(), CombatModeName(s.combatMode),
                         TechLevelName(s.techLevel), s.turnTime, GameSpeedName(s.gameSpeed), unitLimit.c_str(),
                         s.password.empty() ? "NO" : "YES");
  };
  std::string out(static_cast<size_t>(print(nullptr, 0)), '\0');
  // The extra byte is for the terminator, which lands on the string's own closing null.
  print(out.data(), out.size() + 1);
  return out;
}

std::string StartRefusal(const LobbyRoomSettings& settings, const std::vector<LobbyPlayer>& players) {
  bool blue = false, red = false;
  for (const LobbyPlayer& p : players) (p.team == 1 ? red : blue) = true;
  // The message names the empty team: with blue set, Red is the missing one. An empty player list
  // reports Blue.
  if (!blue || !red)
    return std::string("Nobody plays in the ") + (blue ? "Red" : "Blue") + " team: each team needs a player to start.";
  if (!settings.savedGame.empty()) return "";
  // Compares each pair once and reports the first clash. Equal numbers outside the island list do
  // not count: with four islands, two players on 7 pass.
  for (size_t i = 0; i < players.size(); ++i)
    for (size_t j = i + 1; j < players.size(); ++j)
      if (const int island = players[i].island;
          island == players[j].island && island >= 0 && static_cast<size_t>(island) < settings.islandNames.size())
        return players[i].name + " and " + players[j].name + " have chosen the same island, " +
               IslandName(settings, players[i].island) + ": each player needs an island of his own.";
  return "";
}

}  // namespace lobby
