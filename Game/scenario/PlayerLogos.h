#pragma once
// STUB: the logo textures of players 0 to 7, loaded at mission load by the scenario subsystem,
// which replaces this table; until then every slot is -1 unless a caller sets it.
#include "render/CrFrame.h"

enum { PLAYER_LOGO_COUNT = 8 };

// The logo texture of a player, -1 for none or a player outside 0..7.
TextureSlot GetPlayerLogoTexture(int player);
void SetPlayerLogoTexture(int player, TextureSlot texture);
