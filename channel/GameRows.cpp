/*
 * Turns game records into the cell texts of the list and keeps the sort column and direction.
 * Click changes these, and Sort applies them by returning indices, leaving the games themselves in
 * place.
 */
#include "channel/GameRows.h"

#include <algorithm>
#include <cstring>

namespace channel {

GameRow FormatGameRow(const GameRecord& game, int index) {
  GameRow row;
  row.index = index;
  row.text[kColumnName] = game.name;
  row.text[kColumnAddress] = game.address + " : " + std::to_string(game.port);
  row.text[kColumnLag] = game.lag < 0 ? "?" : game.lag == 0 ? "<1 ms" : std::to_string(game.lag) + " ms";
  row.text[kColumnPlayers] = std::to_string(game.players) + " / " + std::to_string(game.maxPlayers);
  return row;
}

void GameOrder::Click(int column) {
  if (column < 0 || column >= kGameColumns) return;
  if (column == column_) {
    ascending_ = !ascending_;
  } else {
    column_ = column;
    ascending_ = true;
  }
}

std::vector<int> GameOrder::Sort(const std::vector<GameRecord>& games) const {
  std::vector<int> order(games.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = int(i);
  // Negative: a before b in ascending order.
  auto compare = [this](const GameRecord& a, const GameRecord& b) -> int {
    switch (column_) {
      case kColumnName: return std::strcmp(a.name.c_str(), b.name.c_str());
      case kColumnAddress: return std::strcmp(a.address.c_str(), b.address.c_str());
      case kColumnLag: {
        // A negative lag, shown as "?", counts as 100000 and so sorts after ordinary lags:
        // ascending, lags of 40, -1 and 0 give the order 2, 0, 1.
        const int la = a.lag < 0 ? 100000 : a.lag, lb = b.lag < 0 ? 100000 : b.lag;
        return la < lb ? -1 : la > lb ? 1 : 0;
      }
      default: return a.players > b.players ? -1 : a.players < b.players ? 1 : 0;  // more players first
    }
  };
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    const int c = compare(games[size_t(a)], games[size_t(b)]);
    // Descending flips the test instead of reversing the result, so games that compare equal keep
    // their given order in both directions.
    return ascending_ ? c < 0 : c > 0;
  });
  return order;
}

}  // namespace channel
