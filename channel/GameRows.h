#pragma once
// The game list's rows without a window: their texts and their order.
#include <cstdint>
#include <string>
#include <vector>

namespace channel {

struct GameRecord {
  std::string name, address;
  int port = 0, lag = -1, players = 0, maxPlayers = 0;
};

enum GameColumn { kColumnName = 0, kColumnAddress, kColumnLag, kColumnPlayers, kGameColumns };

struct GameRow {
  std::string text[kGameColumns];
  int index = 0;  // the game's place in the fetched list
};

// "%s : %d"; "?", "<1 ms" or "%d ms"; "%d / %d".
GameRow FormatGameRow(const GameRecord& game, int index);

class GameOrder {
 public:
  int Column() const { return column_; }
  bool Ascending() const { return ascending_; }
  // A click on a header: the sort column reverses, another becomes the sort column, ascending.
  void Click(int column);
  // The game indexes in display order.
  std::vector<int> Sort(const std::vector<GameRecord>& games) const;
  // The header images: 1 on the sort column when ascending, 2 when descending, 0 elsewhere.
  int HeaderImage(int column) const { return column != column_ ? 0 : ascending_ ? 1 : 2; }

 private:
  int column_ = kColumnLag;
  bool ascending_ = true;
};

}  // namespace channel
