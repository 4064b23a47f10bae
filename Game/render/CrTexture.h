#pragma once
// STUB: the texture table, its formats and the built-in text tables arrive with the texture
// work (texture table, crTGet, fonts, built-in screen text); these stand in until then.
#include "platform/d3d7/D3d7.h"
#include "render/CrFrame.h"

enum { CR_TEXTURE_SLOTS = 2048 };

// The texture surface of a slot, or null for a slot outside 0..2047 or an empty slot.
d3d7::Surface* crTGetSurface(TextureSlot slot);
// Puts a surface into a slot (takes a reference); null empties it.
void crTSetSurface(TextureSlot slot, d3d7::Surface* surface);
void crTFreeAll();
void crTInitFormats();
void crTextInit();
