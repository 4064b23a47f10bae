/*
 * Handles the end of a game, the typed cheat word, some player options and the unit limit. A
 * defeat or a lost game leads to SetEndOfGameText, which chooses the closing text from who is
 * still playing and ends the session, unless a network game still has enemies left. Cheat input
 * collects characters until the word is complete; the resulting flag then allows CheatMissionEnd.
 * The option functions separate the local player, whose settings are sent to the server, from the
 * others, whose values are only applied here.
 */
#include "scenario/EndOfGame.h"

#include <cctype>
#include <cstring>

#include "ai/EAIController.h"
#include "buildings/TubesNet.h"
#include "core/GameState.h"
#include "core/PlayerTable.h"
#include "core/RegistryKey.h"
#include "gui/MessageLines.h"
#include "gui/MissionHud.h"
#include "net/GameServer.h"
#include "objects/Entity.h"
#include "scenario/GameOptions.h"
#include "scenario/GameStateStruct.h"
#include "scenario/MissionLoader.h"
#include "scenario/UnitTemplate.h"
#include "screens/GameView.h"
#include "services/CLogManager.h"
#include "services/GoalList.h"
#include "services/TextDatabase.h"

namespace {

constexpr int kTypeCreator = 10, kTypeRocket = 45, kTypeScrap = 46, kTypeMine = 80;
constexpr int kScanCodeM = 50;
constexpr int kCheatRing = 16, kCheatLength = 7;

std::string& endText() {
  static std::string text;
  return text;
}

struct CheatInput {
  char ring[kCheatRing] = {};
  int next = 0;
  bool on = false;
};

CheatInput& cheat() {
  static CheatInput c;
  return c;
}

void ShowGameMessage(const char* text) { theMessageLines().AddLine(text, -1.0f, -1.0f, -1, true, false); }

}  // namespace

// ---- End of game ----

void SetEndOfGameText(int defeated) {
  PlayerTable& players = thePlayerTable();
  const int local = players.local_player;
  const PlayerRecord* me = players.get(local);
  int allies = 0, enemies = 0;
  for (int p : theGameServer().ListActivePlayers()) {
    if (p == defeated || (defeated == -1 && p == local)) continue;
    const PlayerRecord* rec = players.get(p);
    if (!rec) continue;
    if (me && rec->alliance == me->alliance) ++allies;
    else ++enemies;
  }
  const char* key;
  if (!theGameServer().NetworkGameActive) {
    key = defeated == -1 ? "st_lost" : "st_won";
  } else if (defeated != -1) {
    if (enemies > 0) return;  // the game goes on
    key = "st_allwon";
  } else {
    // Allies still playing mean that the game continues without the local player.
    key = allies > 0 ? "st_lostcont" : "st_alllost";
  }
  endText() = theTextDatabase().GetText(key);
  EndMissionSession(true);
}

const std::string& EndOfGameText() { return endText(); }

void PrintGameStatistics() {
  GameServer& server = theGameServer();
  // Outside a network game no statistics are written; the mission simply ends as lost.
  if (!server.NetworkGameActive) {
    MissionEnd(GS_MissionLost);
    return;
  }
  LogNet("\n---------------------------------------  S T A T I S T I C ------------------------------------------");
  for (int id = 0; id < 7; ++id) {
    const GameServer::PlayerStatistics* s = server.GetPlayerStatistics(id);
    if (!s) continue;
    // The record's resources are iron, steel, high steel, aldinium, energy, water.
    LogNet("\n\n * Player ID == %d ", id);
    LogNet("\nAldinium............ %d", s->resources[3]);
    LogNet("\nEnergy.............. %d", s->resources[4]);
    LogNet("\nHighSteel........... %d", s->resources[2]);
    LogNet("\nIron................ %d", s->resources[0]);
    LogNet("\nSteel............... %d", s->resources[1]);
    LogNet("\nWater............... %d", s->resources[5]);
    for (int t = 0; t < 6; ++t) {
      LogNet("\nCreated unit type %d    == %d  ", t, s->created[t]);
      LogNet("\nDestroyed unit type %d  == %d\n ", t, s->destroyed[t]);
    }
  }
  LogNet("\n%s", std::string(100, '-').c_str());
  SetEndOfGameText(-1);
}

// The player is marked as lost even when SetEndOfGameText returned early because enemies remain,
// but only in the two states tested here.
void OnPlayerDefeated(int player) {
  SetEndOfGameText(player);
  if (theGameState != GS_MenuWeather && theGameState != GS_InGame) return;
  if (PlayerRecord* rec = thePlayerTable().get(player)) rec->lost = 1;
  UpdateHudPlayerLists();
}

// ---- Cheats ----

const char* CheatWord() {
  // Read once and kept, so a changed registry value counts from the next program start. Only a
  // word of exactly kCheatLength characters is taken, because CheatKeyInput compares that many
  // without looking for the end.
  static const std::string word = [] {
    char text[64] = {};
    RegistryKey key;
    if (key.Open(RegRoot::CurrentUser, kSettingsKey) && key.ReadString("CheatWord", text, sizeof text) &&
        std::strlen(text) == kCheatLength)
      return std::string(text);
    return std::string("Quorbex");
  }();
  return word.c_str();
}

bool CheatModeOn() { return cheat().on; }

void ResetCheatInput() { cheat() = CheatInput{}; }

int CheatKeyInput(int ch) {
  CheatInput& c = cheat();
  // A wide character is kept as a non-letter, so that its low byte cannot stand in for a letter.
  c.ring[c.next] = ch > 0 && ch < 256 ? static_cast<char>(ch) : '\0';
  // next now points past the newest character. With next = 3 the loop reads places 12 to 15 and
  // then 0 to 2; adding kCheatRing keeps the index from going negative.
  c.next = (c.next + 1) % kCheatRing;
  const char* word = CheatWord();
  for (int i = 0; i < kCheatLength; ++i) {
    const unsigned char typed = static_cast<unsigned char>(c.ring[(c.next - kCheatLength + i + kCheatRing) % kCheatRing]);
    if (std::tolower(typed) != std::tolower(static_cast<unsigned char>(word[i]))) return 0;
  }
  // Chosen by the old state, before the flag is flipped. Typing the word again switches the mode
  // off.
  ShowGameMessage(c.on ? "Cheats deactivated" : "Cheats activated");
  c.on = !c.on;
  return 1;
}

int CheatMissionEnd(int scanCode, int keyState) {
  if (theGameServer().NetworkGameActive || !cheat().on || theGameState != GS_InGame || !keyState ||
      !theGameView().IsAltHeld() || scanCode != kScanCodeM)
    return 0;
  GoalList& goals = theGoalList();
  // The goals are marked before MissionEnd, so they already count as reached when the mission
  // closes.
  for (int i = 0; i < goals.GetCount(); ++i) goals.SetReached(i, true);
  MissionEnd(GS_MissionWon);
  ShowGameMessage("Cheat - mission end");
  return 1;
}

// ---- Player options ----

void SetLocalUnitSpeed(int value) {
  // A value outside 0 to 3 becomes 0, and the same corrected value goes to the options, the player
  // record and the server.
  if (value < 0 || value > 3) value = 0;
  theGameOptions().unitSpeed = value;
  PlayerTable& players = thePlayerTable();
  if (PlayerRecord* rec = players.get(players.local_player)) rec->unit_speed = value;
  theGameServer().SetPlayerValue(players.local_player, 0, value);
}

void ApplyPlayerUnitSpeed(int player, int kind, int value) {
  PlayerTable& players = thePlayerTable();
  // The local player's speed was already stored by SetLocalUnitSpeed.
  if (kind != 0 || player == players.local_player) return;
  if (PlayerRecord* rec = players.get(player)) rec->unit_speed = value >= 0 && value < 4 ? value : 0;
}

void SetUnitSelectionMode(int value) {
  // Unlike the unit speed, a value out of range leaves the old mode in place.
  if (value >= 0 && value <= 2) theGameOptions().unitSelectionMode = value;
}

void ApplyPlayerTubeChange(int player) {
  PlayerTable& players = thePlayerTable();
  PlayerRecord* rec = players.get(player);
  if (!rec || player == players.local_player) return;
  if (TubesNet* net = PlayerTubesNet(player)) {
    // The change marks are cleared only after the tubes have been made, and the connections are
    // checked last, against the new net.
    net->CreateRealTubes(rec, 1);
    net->ClearChangedMarks();
  }
  if (rec->economy) rec->economy->CheckHQConnections();
}

bool IsAllianceOnTurn(int player) {
  const PlayerRecord* rec = thePlayerTable().get(player);
  return rec && rec->alliance == theGameStateStruct().TurnAlliance();
}

// ---- Unit limit ----

bool CountsAgainstUnitLimit(const UnitTemplate* t) {
  return t && t->kind == TEMPLATE_UNIT && t->type_id != kTypeCreator && t->type_id != kTypeRocket &&
         t->type_id != kTypeScrap && t->type_id != kTypeMine;
}

int CountUnitsForLimit(int player) {
  PlayerRecord* rec = thePlayerTable().get(player);
  if (!rec) return 0;
  // -1 marks the count as unknown and makes this call walk the entity list; otherwise the stored
  // number is returned. Code that changes a player's units must adjust the number or set it back
  // to -1, or the old count stays.
  if (rec->unit_limit_count == -1) {
    int n = 0;
    for (const Entity* e = rec->first_entity; e; e = e->next)
      if (CountsAgainstUnitLimit(e->tmpl) && !e->props.BeingDestroyed()) ++n;
    rec->unit_limit_count = n;
  }
  return rec->unit_limit_count;
}
