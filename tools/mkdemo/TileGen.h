#pragma once
// The tile sets of the demo isle: pack images per terrain kind with their snow variants, and the
// pack index "__vorlig_tiles__" of "data\\tiles\\default" and "data\\atiles\\default" (the texture
// lists "__textures__" are text sources). Returns the files written, -1 on failure.
int GenerateTileSets();

// Colours of the demo tiles (0xAARRGGBB), also the extra value of their pack index lines.
constexpr unsigned kDemoGrassColour = 0xFF4C8A36u;
