#pragma once
// The records of the tile sets that the clusters refer to: pack images and the texture tables
// with their terrain kinds.
#include <cstdint>

struct PackTile {
  char* name = nullptr;
  int pack = -1;
  uint32_t placement = 0;
  uint32_t extra = 0xFFFFFFFFu;
};

struct TileTextureEntry {
  char* name = nullptr;
  int kind = 0;
};

struct AtileTextureEntry {
  char* name = nullptr;
  uint16_t mask[16] = {};
  int kind = 0;
};

// One connected land mass and its map texture (-1 when larger than 8 x 8 clusters).
struct GridIsle {
  int min_x = 0, min_y = 0, width = 0, height = 0;
  int texture = -1;
};

// Detail texture slot of the grid's shared table.
struct GridDetailSlot {
  int texture = -1;
  char* name = nullptr;  // null: free
  int count = -1;
};

// Reads the fields of the line of a "__textures__" text whose name field is name (ignoring case):
// the terrain kind (-1 for a word that is no kind) and, when mask is given, the 16 mask words.
// False when no line begins with the name.
bool ParseTextureListLine(const char* text, const char* name, int* kind, uint16_t* mask);
// Terrain kind number of a kind name, ignoring case; -1 for any other word.
int TerrainKindFromName(const char* word, int length);
