#include "core/PlayerTable.h"

PlayerTable& thePlayerTable() {
  static PlayerTable t;
  return t;
}
