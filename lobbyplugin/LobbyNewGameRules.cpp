/*
 * Turns the New Game dialog's list positions into the settings of a room. The fixed lists are
 * built once on first use and live until the program ends, so pointers into them stay good.
 * MakeRoomSettings checks the texts first, then takes one of two paths: a chosen saved game
 * supplies the settings through ReadSavedNetworkGame, otherwise the chosen map and the lists do.
 * The caller's settings are written only on success.
 */
#include "lobbyplugin/LobbyNewGameRules.h"

#include "lobbyplugin/LobbySavedGames.h"

namespace lobby {

namespace {

// The entry at a list position, or null when the position is outside the list, which includes -1
// for nothing selected. The pointer refers into the list and is good only while that list lives
// unchanged.
template <class T>
const T* At(const std::vector<T>& list, int i) {
  return i >= 0 && static_cast<size_t>(i) < list.size() ? &list[static_cast<size_t>(i)] : nullptr;
}

}  // namespace

const std::vector<NewGameItem>& CombatModeItems() {
  static const std::vector<NewGameItem> items{{"COMBAT", 0}, {"NORMAL", 1}};
  return items;
}

const std::vector<NewGameItem>& TechLevelItems() {
  static const std::vector<NewGameItem> items{{"BASIC", 0}, {"LEVEL 1", 1}, {"LEVEL 2", 2}};
  return items;
}

const std::vector<NewGameItem>& GameSpeedItems() {
  static const std::vector<NewGameItem> items{{"NORMAL", 0}, {"FAST", 1}, {"VERY FAST", 2}};
  return items;
}

const std::vector<NewGameItem>& UnitLimitItems() {
  static const std::vector<NewGameItem> items{{"Unlimited", -1}, {"40", 40},   {"60", 60},
                                              {"80", 80},        {"100", 100}, {"150", 150}};
  return items;
}

const std::vector<NewGameItem>& TurnTimeItems() {
  static const std::vector<NewGameItem> items = [] {
    static const char* const kTexts[] = {"2", "3", "4", "5", "6", "7", "8", "9", "10", "11",
                                         "12", "13", "14", "15", "16", "17", "18", "19", "20"};
    // There is no entry for 1, so position and number part ways after "0": position 5 is
    // kTexts[4], "6", with number 6.
    std::vector<NewGameItem> list{{"0", 0}};
    for (int32_t i = 0; i < 19; ++i) list.push_back({kTexts[i], i + 2});
    return list;
  }();
  return items;
}

std::vector<int32_t> PlayerCountChoices(int maxPlayers) {
  std::vector<int32_t> out;
  for (int32_t n = 2; n <= maxPlayers; ++n) out.push_back(n);
  return out;
}

bool IsValidGameName(const std::string& name) { return IsSafeName(name); }

NewGameRefusal MakeRoomSettings(const std::string& gamePath, const std::vector<LobbyMapEntry>& maps,
                                const std::vector<std::string>& savedGames, const NewGameChoices& c,
                                LobbyRoomSettings* settings) {
  if (!IsValidGameName(c.gameName)) return NewGameRefusal::Name;
  if (!IsCleanText(c.password)) return NewGameRefusal::Password;
  LobbyRoomSettings s;
  s.gameName = c.gameName;
  s.password = c.password;
  // Any position from 0 up asks for a continued game, so one past the end of the list is refused
  // instead of starting a new game.
  if (c.savedGame >= 0) {
    const std::string* saved = At(savedGames, c.savedGame);
    // The reader starts from s as it stands, which is how the typed game name and password survive
    // beside the saved values.
    if (!saved || !ReadSavedNetworkGame(gamePath, *saved, maps, &s)) return NewGameRefusal::SavedGame;
    *settings = std::move(s);
    return NewGameRefusal::None;
  }
  const LobbyMapEntry* map = At(maps, c.map);
  if (!map) return NewGameRefusal::Map;
  s.mapName = map->name;
  s.mapSetName = map->mapSetName;
  s.islandNames = map->islandNames;
  // Combat mode and tech level are taken as positions, without a lookup. This works because both
  // lists number their entries by position; reordering either list would break it.
  s.combatMode = c.combatMode;
  s.techLevel = c.techLevel;
  const std::vector<int32_t> counts = PlayerCountChoices(map->maxPlayers());
  // The position counts from two players: on a map for four, position 1 gives 3, and -1 falls
  // through to the map's maximum.
  const int32_t* players = At(counts, c.players);
  // A map for one player has no choice: the room holds its maximum.
  s.maxPlayers = players ? *players : map->maxPlayers();
  const NewGameItem* turnTime = At(TurnTimeItems(), c.turnTime);
  const NewGameItem* gameSpeed = At(GameSpeedItems(), c.gameSpeed);
  const NewGameItem* unitLimit = At(UnitLimitItems(), c.unitLimit);
  s.turnTime = turnTime ? turnTime->number : 0;
  s.gameSpeed = gameSpeed ? gameSpeed->number : 0;
  s.unitLimit = unitLimit ? unitLimit->number : -1;
  *settings = std::move(s);
  return NewGameRefusal::None;
}

}  // namespace lobby
