// Texture tables of the tile sets ("__textures__"), the pack tables and the shared detail table.
#include "terrain/GridTextures.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "render/CrDevice.h"
#include "render/CrTexture.h"
#include "services/CLogManager.h"
#include "services/FileLibrary.h"
#include "services/StrDup.h"
#include "terrain/Grid.h"

namespace {

constexpr int kMaxTileTextures = 2048;
constexpr int kMaxAtileTextures = 4096;
constexpr int kMaxPackTiles = 2048;

// The zero byte ends a field but is no separator, so skipping separators cannot run past the end
// of the text.
bool IsFieldEnd(char c) { return c == '/' || c == '\r' || c == '\n' || c == '\0'; }
bool IsSeparator(char c) { return c == '/' || c == '\r' || c == '\n'; }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// The word need not be zero-terminated; length bounds it. The names stand in TerrainKind order
// shifted by one, so i - 1 gives -1 for "Undefined", 0 for "Road" and 9 for "FrozenWater".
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

// Tries the name at the start of each line, then splits five fields from there: field 0 is the
// name, 1 the kind and 4 the mask digits. Line breaks separate fields just as '/' does, and a run
// of separators counts as one.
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
    // The whole name field must match: "rock" is not the line of "rock2".
    if (match && !IsFieldEnd(line[n])) match = false;
    if (match) {
      const char* p = line;
      const char* fields[5] = {};
      int lengths[5] = {};
      for (int f = 0; f < 5; ++f) {
        fields[f] = p;
        while (!IsFieldEnd(*p)) ++p;
        lengths[f] = static_cast<int>(p - fields[f]);
        // At the end of the text the remaining fields stay null, giving kind -1 or a zero mask.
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
              // Each mask word takes four hex digits, highest first. Missing or invalid digits
              // count as 0, so a field of just "8" gives 0x8000 in word 0 and 0 in the rest.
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

// Reads the list file anew on each call. The kind is 0 when the file or the line is missing, but
// -1 when the line is there and its kind word is unknown.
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

// Finds the entry by name ignoring case, or adds it with the kind from the list. Null means no
// name was given or the table is full.
TileTextureEntry* Grid::tile_texture_entry(const char* name) {
  if (!name) return nullptr;
  for (int i = 0; i < tile_tex_count_; ++i)
    if (StrCmpNoCase(tile_tex_[static_cast<size_t>(i)].name, name) == 0) return &tile_tex_[static_cast<size_t>(i)];
  if (tile_tex_count_ >= kMaxTileTextures) return nullptr;
  // Sized in full on first use, so adding entries later never moves the ones already returned.
  if (tile_tex_.empty()) tile_tex_.resize(kMaxTileTextures);
  TileTextureEntry& e = tile_tex_[static_cast<size_t>(tile_tex_count_++)];
  // The table owns this copy; free_texture_tables deletes it.
  e.name = StrDup(name);
  read_texture_list(tiles_dir_, name, &e.kind, nullptr);
  return &e;
}

// Works as tile_texture_entry does, on its own table and directory, and also fills the 16 mask
// words.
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

// The vectors keep their size and only the used records are reset, so a pointer from an earlier
// lookup then sees an empty entry.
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

namespace {

// The next non-empty line of the text at *p (at most 259 characters), false at the end.
bool NextLine(const char** p, std::string* line) {
  const char* s = *p;
  while (*s == '\r' || *s == '\n') ++s;
  if (!*s) {
    *p = s;
    return false;
  }
  const char* e = s;
  while (*e && *e != '\r' && *e != '\n') ++e;
  size_t n = static_cast<size_t>(e - s);
  // The rest of an overlong line is dropped, not returned as the next line, because *p moves to
  // the real line end.
  line->assign(s, n > 259 ? 259 : n);
  *p = e;
  return true;
}

// The result has to fit the two lowest bits of PackTile::placement, hence only 1, 2, 4 or 8
// columns.
int Log2Columns(int columns) {
  switch (columns) {
    case 1: return 0;
    case 2: return 1;
    case 4: return 2;
    case 8: return 3;
    default: return -1;
  }
}

}  // namespace

// Appends the images of one directory's index to table, which must already hold kMaxPackTiles
// records. *count, *kb and *files are added to, and pack numbers run on through pack_count_, which
// both tile sets share.
void Grid::read_pack_index(const std::string& dir, std::vector<PackTile>& table, int* count, int* kb, int* files) {
  std::string path = dir + "\\__vorlig_tiles__";
  std::vector<uint8_t> bytes;
  if (!theFileLibrary().ReadWholeFile(path.c_str(), &bytes) || bytes.empty()) return;
  // NextLine stops at a zero byte, which the file itself need not contain.
  bytes.push_back(0);
  const char* p = reinterpret_cast<const char*>(bytes.data());
  std::string line;
  while (NextLine(&p, &line)) {
    // 1. "[name]"
    size_t close = line.find(']');
    // "[grass]" has its bracket at 6 and gives the 5 characters from position 1, "grass".
    std::string packName = line.size() > 1 ? line.substr(1, close == std::string::npos ? std::string::npos : close - 1) : "";
    // 2. "%dx%d;%dx%d"
    if (!NextLine(&p, &line)) break;
    int columns = 0, rows = 0, w = 0, h = 0;
    if (std::sscanf(line.c_str(), "%dx%d;%dx%d", &columns, &rows, &w, &h) != 4) break;
    int code = Log2Columns(columns);
    // Rows may not exceed columns: 4x2 is accepted, 2x4 ends the reading of this index.
    if (code < 0 || rows < 1 || rows > columns) {
      LogGeneral("Grid::init_pack_table: \"%s\": pack \"%s\" has a grid of %dx%d images, stopped\n", path.c_str(),
                 packName.c_str(), columns, rows);
      break;
    }
    if (pack_count_ >= kMaxTexturePacks) {
      LogGeneral("Grid::init_pack_table: more than %d texture packs, \"%s\" and the rest of \"%s\" skipped\n",
                 kMaxTexturePacks, packName.c_str(), path.c_str());
      break;
    }
    // 3. Two lines per image, row by row.
    bool truncated = false;
    for (int i = 0; i < columns * rows; ++i) {
      std::string numbers, name;
      if (!NextLine(&p, &numbers) || !NextLine(&p, &name)) {
        truncated = true;
        break;
      }
      // These values stand when the numbers line cannot be parsed.
      int bits = 0;
      unsigned extra = 0xFFFFFFFFu;
      std::sscanf(numbers.c_str(), "%d %x", &bits, &extra);
      // The name ends at the first space or control character. The unsigned cast keeps bytes above
      // 127 as part of it.
      size_t end = 0;
      while (end < name.size() && static_cast<unsigned char>(name[end]) >= '!') ++end;
      name.resize(end);
      if (*count >= kMaxPackTiles) {
        LogGeneral("Grid::init_pack_table: \"%s\" holds more than %d images, \"%s\" skipped\n", path.c_str(),
                   kMaxPackTiles, name.c_str());
        // Goes on instead of stopping, so the lines of the remaining images are still consumed and
        // the next pack header is met in the right place.
        continue;
      }
      PackTile& t = table[static_cast<size_t>((*count)++)];
      t.name = StrDup(name.c_str());
      // The number this pack gets below, as pack_count_ only rises after all its images are read.
      t.pack = pack_count_;
      int column = i % columns, row = i / columns;
      // Bits 0-1 hold the column code, the image number starts at bit 2, bits 12-13 and 14 come
      // from the numbers line. Image 6 of a 4x4 pack with bits 5 gives 2 | 6 << 2 | 1 << 12 | 1 <<
      // 14 = 0x501A.
      t.placement = static_cast<uint32_t>(code) | static_cast<uint32_t>(column + columns * row) << 2 |
                    static_cast<uint32_t>((bits >> 0) & 3) << 12 | static_cast<uint32_t>((bits >> 2) & 1) << 14;
      t.extra = extra;
    }
    int slot = GridTextureGet(dir.c_str(), packName.c_str(), 1);
    // Done for a truncated pack too, since the images already stored refer to this number.
    pack_textures_[pack_count_++] = slot;
    if (const TextureEntry* e = crTGetEntry(slot)) {
      if (e->surface && crGetDevice()) crGetDevice()->PreLoad(e->surface);
      *kb += e->memory / 1024;
    }
    ++*files;
    if (truncated) break;
  }
}

// The old names must be freed before assign overwrites their records. Tiles are read first, so
// their packs get the lower numbers.
void Grid::init_pack_table() {
  LogGeneral("Grid::init_pack_table: start\n");
  free_pack_tables();
  tile_packs_.assign(kMaxPackTiles, PackTile());
  atile_packs_.assign(kMaxPackTiles, PackTile());
  for (int& t : pack_textures_) t = -1;
  int kb = 0, files = 0;
  read_pack_index(tiles_dir_, tile_packs_, &tile_pack_count_, &kb, &files);
  LogGeneral(" tiles: %d kB, %d files, %d tiles\n", kb, files, tile_pack_count_);
  kb = files = 0;
  read_pack_index(atiles_dir_, atile_packs_, &atile_pack_count_, &kb, &files);
  LogGeneral("atiles: %d kB, %d files, %d tiles\n", kb, files, atile_pack_count_);
  LogGeneral("Grid::init_pack_table: end\n");
}

// Names are deleted up to the counts, so this has to come before the counts are zeroed. Pointers
// from the find functions are invalid afterwards.
void Grid::free_pack_tables() {
  for (int i = 0; i < tile_pack_count_; ++i) delete[] tile_packs_[static_cast<size_t>(i)].name;
  for (int i = 0; i < atile_pack_count_; ++i) delete[] atile_packs_[static_cast<size_t>(i)].name;
  tile_packs_.clear();
  atile_packs_.clear();
  tile_pack_count_ = atile_pack_count_ = 0;
  pack_count_ = 0;
}

// A null name skips the loop and gives null, as does a name that is not in the table.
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
