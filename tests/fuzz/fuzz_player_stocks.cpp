// The computer players' stocks of a saved game: whatever a file gives the players, the file the
// writer makes of it loads back whole and to the same stocks.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "FuzzSupport.h"
#include "core/PlayerTable.h"
#include "scenario/PlayerStocksFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    thePlayerTable().Create();
    fuzz::WriteFile("save/work/keep", std::string());
    return true;
  }();
  (void)ready;
  PlayerTable& players = thePlayerTable();
  for (int p = 0; p < players.count; ++p) players.records[p].Reset();
  players.local_player = 0;
  players.records[0].control = PLAYER_HUMAN;
  players.records[1].control = PLAYER_COMPUTER;
  players.records[4].control = PLAYER_COMPUTER;
  players.records[7].control = PLAYER_HUMAN;

  fuzz::WriteFile("save/work/player_stocks.def", data, size);
  LoadPlayerStocks("save\\work");
  float taken[PlayerTable::kPlayers][RES_COUNT];
  for (int p = 0; p < PlayerTable::kPlayers; ++p) {
    for (int r = 0; r < RES_COUNT; ++r) {
      const float v = players.records[p].resources[r];
      if (!std::isfinite(v) || v < 0.0f) std::abort();
    }
    std::memcpy(taken[p], players.records[p].resources, sizeof taken[p]);
  }
  if (SavePlayerStocks("save\\work", false) != 0) std::abort();
  const std::vector<uint8_t> first = fuzz::ReadFile("save/work/player_stocks.def");
  if (LoadPlayerStocks("save\\work") != 3) std::abort();
  if (SavePlayerStocks("save\\work", false) != 0) std::abort();
  // The text settles after one pass ("%f" keeps six decimals).
  if (fuzz::ReadFile("save/work/player_stocks.def") != first) std::abort();
  for (int p = 0; p < PlayerTable::kPlayers; ++p)
    for (int r = 0; r < RES_COUNT; ++r) {
      const float was = taken[p][r], now = players.records[p].resources[r];
      if (std::fabs(now - was) > 1e-6f * std::fmax(1.0f, was)) std::abort();
    }
  return 0;
}
