#pragma once
// The logo textures of players 0 to 7 ("data\temp\player%d"), loaded by the mission loader and
// dropped when the mission's textures are freed; -1 for none.
#include "render/CrFrame.h"

enum { PLAYER_LOGO_COUNT = 8 };

// The logo texture of a player, -1 for none or a player outside 0..7.
TextureSlot GetPlayerLogoTexture(int player);
void SetPlayerLogoTexture(int player, TextureSlot texture);
