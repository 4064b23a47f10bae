// Texture tables of the tile sets ("__textures__"), the pack tables and the shared detail table.
#include "terrain/GridTextures.h"

#include <cstring>
#include <vector>

#include "services/CLogManager.h"
#include "services/FileLibrary.h"
#include "services/StrDup.h"
#include "terrain/Grid.h"

namespace {

constexpr int kMaxTileTextures = 2048;
constexpr int kMaxAtileTextures = 4096;
constexpr int kMaxPackTiles = 2048;

bool IsFieldEnd(char c) { return c == '/' || c == '\r' || c == '\n' || c == '\0'; }
bool IsSeparator(char c) { return c == '/' || c == '\r' || c == '\n'; }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

int TerrainKindFromName(const char* word, int length) {
  static const char* const kNames[] = {"Undefined", "Road",  "FieldPath",    "LevelGround", "Mud",        "Swamp",
                                       "Snow",      "ShallowWater", "Water", "DeepWater",   "FrozenWater"};
  for (int i = 0; i < 11; ++i) {
    int n = static_cast<int>(std::strlen(kNames[i]));
    if (n != length) continue;
    bool same = true;
    for (int k = 0; k < n && same; ++k) {
      char a = word[k], b = kNames[i][k];
      if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
      if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
      same = a == b;
    }
    if (same) return i - 1;
  }
  return -1;
}

bool ParseTextureListLine(const char* text, const char* name, int* kind, uint16_t* mask) {
  if (!text || !name) return false;
  size_t n = std::strlen(name);
  const char* line = text;
  while (*line) {
    bool match = true;
    for (size_t k = 0; k < n && match; ++k) {
      char a = line[k], b = name[k];
      if (a == '\0') {
        match = false;
        break;
      }
      if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
      if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
      match = a == b;
    }
    if (match) {
      const char* p = line;
      const char* fields[5] = {};
      int lengths[5] = {};
      for (int f = 0; f < 5; ++f) {
        fields[f] = p;
        while (!IsFieldEnd(*p)) ++p;
        lengths[f] = static_cast<int>(p - fields[f]);
        if (*p == '\0') break;
        while (IsSeparator(*p)) ++p;
      }
      *kind = fields[1] ? TerrainKindFromName(fields[1], lengths[1]) : -1;
      if (mask) {
        for (int w = 0; w < 16; ++w) mask[w] = 0;
        if (fields[4])
          for (int w = 0; w < 16; ++w) {
            uint16_t v = 0;
            for (int d = 0; d < 4; ++d) {
              int at = w * 4 + d;
              int h = at < lengths[4] ? HexValue(fields[4][at]) : -1;
              v = static_cast<uint16_t>(v << 4 | (h < 0 ? 0 : h));
            }
            mask[w] = v;
          }
      }
      return true;
    }
    while (*line && *line != '\n') ++line;
    if (*line) ++line;
  }
  return false;
}

void Grid::read_texture_list(const std::string& dir, const char* name, int* kind, uint16_t* mask) {
  *kind = 0;
  if (mask) std::memset(mask, 0, 16 * sizeof(uint16_t));
  std::vector<uint8_t> bytes;
  std::string path = dir + "\\__textures__";
  textures_text_.clear();
  if (!theFileLibrary().ReadWholeFile(path.c_str(), &bytes)) return;
  textures_text_.assign(bytes.begin(), bytes.end());
  // The text ends at its first zero byte, as the parser reads it.
  textures_text_.resize(std::strlen(textures_text_.c_str()));
  int k;
  if (ParseTextureListLine(textures_text_.c_str(), name, &k, mask)) *kind = k;
}

TileTextureEntry* Grid::tile_texture_entry(const char* name) {
  if (!name) return nullptr;
  for (int i = 0; i < tile_tex_count_; ++i)
    if (StrCmpNoCase(tile_tex_[static_cast<size_t>(i)].name, name) == 0) return &tile_tex_[static_cast<size_t>(i)];
  if (tile_tex_count_ >= kMaxTileTextures) return nullptr;
  if (tile_tex_.empty()) tile_tex_.resize(kMaxTileTextures);
  TileTextureEntry& e = tile_tex_[static_cast<size_t>(tile_tex_count_++)];
  e.name = StrDup(name);
  read_texture_list(tiles_dir_, name, &e.kind, nullptr);
  return &e;
}

AtileTextureEntry* Grid::atile_texture_entry(const char* name) {
  if (!name) return nullptr;
  for (int i = 0; i < atile_tex_count_; ++i)
    if (StrCmpNoCase(atile_tex_[static_cast<size_t>(i)].name, name) == 0) return &atile_tex_[static_cast<size_t>(i)];
  if (atile_tex_count_ >= kMaxAtileTextures) return nullptr;
  if (atile_tex_.empty()) atile_tex_.resize(kMaxAtileTextures);
  AtileTextureEntry& e = atile_tex_[static_cast<size_t>(atile_tex_count_++)];
  e.name = StrDup(name);
  read_texture_list(atiles_dir_, name, &e.kind, e.mask);
  return &e;
}

void Grid::clear_texture_tables() {
  free_texture_tables();
}

void Grid::free_texture_tables() {
  for (int i = 0; i < tile_tex_count_; ++i) {
    delete[] tile_tex_[static_cast<size_t>(i)].name;
    tile_tex_[static_cast<size_t>(i)] = TileTextureEntry();
  }
  for (int i = 0; i < atile_tex_count_; ++i) {
    delete[] atile_tex_[static_cast<size_t>(i)].name;
    atile_tex_[static_cast<size_t>(i)] = AtileTextureEntry();
  }
  tile_tex_count_ = atile_tex_count_ = 0;
  textures_text_.clear();
}

// ---- Pack tables ----

// STUB: the tile-pack reader of the terrain drawing (pack index "__vorlig_tiles__", pack textures
// through crTGet) replaces this; until then both tables stay empty and no tile has a PackTile.
void Grid::init_pack_table() {
  LogGeneral("Grid::init_pack_table: start\n");
  free_pack_tables();
  tile_packs_.assign(kMaxPackTiles, PackTile());
  atile_packs_.assign(kMaxPackTiles, PackTile());
  LogGeneral("Grid::init_pack_table: end\n");
}

void Grid::free_pack_tables() {
  for (int i = 0; i < tile_pack_count_; ++i) delete[] tile_packs_[static_cast<size_t>(i)].name;
  for (int i = 0; i < atile_pack_count_; ++i) delete[] atile_packs_[static_cast<size_t>(i)].name;
  tile_packs_.clear();
  atile_packs_.clear();
  tile_pack_count_ = atile_pack_count_ = 0;
}

PackTile* Grid::find_tile_pack(const char* name) {
  for (int i = 0; name && i < tile_pack_count_; ++i)
    if (StrCmpNoCase(tile_packs_[static_cast<size_t>(i)].name, name) == 0) return &tile_packs_[static_cast<size_t>(i)];
  return nullptr;
}

PackTile* Grid::find_atile_pack(const char* name) {
  for (int i = 0; name && i < atile_pack_count_; ++i)
    if (StrCmpNoCase(atile_packs_[static_cast<size_t>(i)].name, name) == 0) return &atile_packs_[static_cast<size_t>(i)];
  return nullptr;
}
