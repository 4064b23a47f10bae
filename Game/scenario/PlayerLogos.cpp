/*
 * Holds one texture slot per player in a function-local array that starts at -1; a player outside
 * the range never reaches it.
 */
#include "scenario/PlayerLogos.h"

namespace {

TextureSlot* Logos() {
  static TextureSlot logos[PLAYER_LOGO_COUNT] = {-1, -1, -1, -1, -1, -1, -1, -1};
  return logos;
}

}  // namespace

TextureSlot GetPlayerLogoTexture(int player) {
  return player >= 0 && player < PLAYER_LOGO_COUNT ? Logos()[player] : -1;
}

void SetPlayerLogoTexture(int player, TextureSlot texture) {
  if (player >= 0 && player < PLAYER_LOGO_COUNT) Logos()[player] = texture;
}
