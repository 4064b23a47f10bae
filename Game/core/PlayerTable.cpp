#include "core/PlayerTable.h"

PlayerTable& thePlayerTable() {
  static PlayerRecord records[PlayerTable::kPlayers];
  static PlayerTable t{0, records, PlayerTable::kPlayers};
  return t;
}
