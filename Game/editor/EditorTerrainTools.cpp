// The map editor's terrain tools: tile colours and colouring templates, tile detail, detail
// textures, the water auto-level, resource deposits with their marks, brushes and the undo ring.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "editor/MapEditor.h"
#include "platform/fs/Fs.h"
#include "scenario/MissionRes.h"
#include "services/CLogManager.h"
#include "services/FileLibrary.h"
#include "services/GameRandom.h"
#include "services/StrDup.h"
#include "services/TgaImage.h"
#include "terrain/Grid.h"

namespace {

constexpr const char* kTemplateDir = "data\\editor\\templates\\coloring";
constexpr const char* kBrushDir = "data\\editor\\brushes";
// Keeps the paths built from a name well inside their 256-byte buffers: the longest template path
// is 30 + 1 + 64 + 4 = 99 characters.
constexpr size_t kMaxNameLength = 64;
// Bytes before the samples in an undo slot: x, y, width and height as four ints at offsets 0, 4, 8
// and 12.
constexpr int kUndoHeader = 16;

// Names become part of a path, so anything that is not a plain file name is refused before the
// path is built. The null test comes first because strlen needs a string.
bool AcceptName(const char* name, const char* what) {
  if (name && std::strlen(name) <= kMaxNameLength && IsPlainFileName(name)) return true;
  LogGeneral("MapEditor: %s name \"%s\" refused: plain names only\n", what, name ? name : "(null)");
  return false;
}

// Drops the cached colours of the cluster's 64 cells and marks the area dirty.
void MarkClusterForRedraw(Grid& grid, GridCluster* c) {
  for (int i = 0; i < 64; ++i) c->cells[i].invalidate_colors();
  grid.mark_area_dirty(int(c->origin_x), int(c->origin_y), 0);
}

// Copies through memcpy because the slot is a byte array, and a cast to int* would break the
// aliasing rules. The bytes never leave memory, so their order does not matter.
void PutInt(uint8_t* p, int v) { std::memcpy(p, &v, 4); }
int GetInt(const uint8_t* p) {
  int v;
  std::memcpy(&v, p, 4);
  return v;
}

// Swaps the slot's samples with the terrain's, then marks the clusters under the rectangle dirty
// and recomputes their heights.
void SwapWithTerrain(uint8_t* slot) {
  // Because samples are exchanged and not copied, the slot afterwards holds what the terrain had.
  // The same slot therefore serves Undo and then Redo, with nothing else to store. Samples lie
  // column by column, sample (i, j) at i * h + j, as SaveUndo wrote them.
  const int x = GetInt(slot), y = GetInt(slot + 4), w = GetInt(slot + 8), h = GetInt(slot + 12);
  uint8_t* bytes = slot + kUndoHeader;
  if (!theGrid) return;
  Grid& grid = *theGrid;
  for (int i = 0; i < w; ++i)
    for (int j = 0; j < h; ++j)
      if (uint8_t* p = grid.get_height_ptr(unsigned(x + i), unsigned(y + j)))
        std::swap(*p, bytes[size_t(i) * size_t(h) + size_t(j)]);
  // A cell's bounds read one sample beyond its edges: the cells next to the rectangle change too.
  std::set<GridCluster*> touched;
  // Goes from one sample before the rectangle to one after it, in cells of 8 samples: x = 8 and w
  // = 8 cover samples 8 to 15 and visit cells 0 to 2. At x = 0 the shift gives cell -1, which the
  // test for negative cells below drops.
  for (int cx = (x - 1) >> 3; cx <= (x + w) >> 3; ++cx)
    for (int cy = (y - 1) >> 3; cy <= (y + h) >> 3; ++cy) {
      GridCell* cell = cx >= 0 && cy >= 0 ? grid.get_cell(unsigned(cx) * 8, unsigned(cy) * 8) : nullptr;
      if (!cell || !cell->cluster) continue;
      cell->update_heights();
      cell->invalidate();
      touched.insert(cell->cluster);
    }
  // Cluster bounds are updated after all the touched cells have their new heights, and once per
  // cluster, since the set holds each cluster a single time.
  for (GridCluster* c : touched) {
    c->update_bounds(false);
    c->clear_derived();
    grid.mark_area_dirty(int(c->origin_x), int(c->origin_y), 0);
  }
}

// Any resource but kAldinium gets the iron set.
const MapEditor::MarkSet& SetOf(const MapEditor& e, int resource) {
  return resource == MapEditor::kAldinium ? e.aldiniumSet : e.ironSet;
}

// Compares without regard to case. A null name, as for an index without a texture, is in no set.
bool InSet(const MapEditor::MarkSet& set, const char* name) {
  if (!name) return false;
  for (const std::string& entry : set.entries)
    if (StrCmpNoCase(entry.c_str(), name) == 0) return true;
  return false;
}

// The cell, its cluster and its index in the cluster for grid point (gx, gy).
GridCell* CellAt(unsigned gx, unsigned gy, GridCluster** cluster, int* cx, int* cy) {
  // A cell spans 8 grid points and a cluster 8 cells: gx = 100 is in cell column 12, which is
  // column 4 of its cluster. The outputs may be used only when the result is not null.
  if (!theGrid) return nullptr;
  GridCell* cell = theGrid->get_cell(gx, gy);
  if (!cell) return nullptr;
  *cluster = cell->cluster;
  *cx = int((gx / 8) % 8);
  *cy = int((gy / 8) % 8);
  return *cluster ? cell : nullptr;
}

}  // namespace

// ---- Colouring ----

void MapEditor::SetColorRadius(int radius) {
  // Keeps colorRadius <= colorFalloff by moving the other value, as SetColorFalloff does in the
  // opposite direction. PaintColorAtTile relies on it for its fading ring.
  colorRadius = std::clamp(radius, 0, kMaxColorDistance);
  if (colorFalloff < colorRadius) colorFalloff = colorRadius;
}

void MapEditor::SetColorFalloff(int falloff) {
  colorFalloff = std::clamp(falloff, 0, kMaxColorDistance);
  if (colorRadius > colorFalloff) colorRadius = colorFalloff;
}

void MapEditor::SetColor(int r, int g, int b) {
  // Packs the channels as 0xRRGGBB, each clamped first so that it cannot spill into its neighbour:
  // 255, 128, 0 gives 0xFF8000.
  colorWord = (uint32_t(std::clamp(r, 0, 255)) << 16) + (uint32_t(std::clamp(g, 0, 255)) << 8) +
              uint32_t(std::clamp(b, 0, 255));
}

int MapEditor::PaintColor(float worldX, float worldZ) {
  if (!theGrid) return 0;
  int gx, gy;
  theGrid->world_to_grid_round(worldX, worldZ, &gx, &gy);
  // A tile is two grid points wide, so the rounded grid point is halved.
  return PaintColorAtTile(gx / 2, gy / 2);
}

// Blends the tiles around (tx, ty) towards the editor's colour and returns how many changed. Up to
// colorRadius the colour is taken whole; from there it fades out, reaching nothing at
// colorFalloff. With both at 0 only the centre tile is painted.
int MapEditor::PaintColorAtTile(int tx, int ty) {
  if (!theGrid) return 0;
  Grid& grid = *theGrid;
  const int reach = std::max(colorRadius, colorFalloff);
  const int target[3] = {ColorChannel(0), ColorChannel(1), ColorChannel(2)};
  std::set<GridCluster*> touched;
  int changed = 0;
  for (int dy = -reach; dy <= reach; ++dy)
    for (int dx = -reach; dx <= reach; ++dx) {
      const int x = tx + dx, y = ty + dy;
      if (x < 0 || y < 0 || x >= int(kGridTiles) || y >= int(kGridTiles)) continue;
      // With radius 2 and falloff 6, a tile at distance 4 gets the share (6 - 4) / (6 - 2) = 0.5,
      // so a channel of 100 with target 200 becomes 150. The division cannot be by zero: a
      // distance above the radius and below the falloff exists only when the two differ.
      const float d = std::sqrt(float(dx * dx + dy * dy));
      float share;
      if (d <= float(colorRadius))
        share = 1.0f;
      else if (d < float(colorFalloff))
        share = (float(colorFalloff) - d) / float(colorFalloff - colorRadius);
      else
        continue;
      GridCluster* c = grid.get_cluster(unsigned(x) * 2, unsigned(y) * 2);
      if (!c || !c->colors || !c->cells) continue;
      uint8_t rgb[3];
      grid.get_tile_color(unsigned(x), unsigned(y), rgb);
      uint8_t out[3];
      for (int k = 0; k < 3; ++k)
        out[k] = uint8_t(std::clamp(int(std::lround(rgb[k] + (target[k] - rgb[k]) * share)), 0, 255));
      // Tiles that already have the result are neither written nor counted, so their cluster is
      // not redrawn on their account.
      if (std::memcmp(out, rgb, 3) == 0) continue;
      grid.set_tile_color(unsigned(x), unsigned(y), out);
      touched.insert(c);
      ++changed;
    }
  for (GridCluster* c : touched) MarkClusterForRedraw(grid, c);
  return changed;
}

// ---- Colouring templates ----

bool MapEditor::ParseColorTemplate(const uint8_t* data, size_t size, int rgb[3]) {
  // Reads three decimal numbers, each on its own line, with blanks allowed around them.
  // Out-of-range numbers are clamped and not refused: "-5" gives 0 and "300" gives 255. On failure
  // rgb may be partly filled, so callers must use it only after true.
  if (!data || size > size_t(kMaxTemplateBytes)) return false;
  size_t i = 0;
  for (int k = 0; k < 3; ++k) {
    while (i < size && (data[i] == ' ' || data[i] == '\t')) ++i;
    bool negative = false;
    if (i < size && (data[i] == '-' || data[i] == '+')) negative = data[i++] == '-';
    int digits = 0;
    long v = 0;
    while (i < size && data[i] >= '0' && data[i] <= '9') {
      // Stops growing after seven digits, at most 9999999, so a long row of digits cannot
      // overflow; the clamp to 255 makes the lost digits irrelevant.
      if (v < 1000000) v = v * 10 + (data[i] - '0');
      ++i;
      ++digits;
    }
    if (!digits) return false;
    rgb[k] = negative ? 0 : int(std::min(v, 255L));
    while (i < size && (data[i] == ' ' || data[i] == '\t' || data[i] == '\r')) ++i;
    if (i < size && data[i] == '\n')
      ++i;
    else if (k < 2 || i < size)
      return false;  // only the last line end may be missing
  }
  // Nothing but blank lines after the three numbers.
  for (; i < size; ++i)
    if (data[i] != '\n' && data[i] != '\r' && data[i] != ' ' && data[i] != '\t') return false;
  return true;
}

int MapEditor::SaveColorTemplate(const char* name) {
  if (!AcceptName(name, "colouring template")) return -1;
  std::string dir;
  for (const char* p = kTemplateDir;; ++p) {
    // Creates the directory level by level: at each backslash dir holds the path so far, "data",
    // then "data\editor", and at the end the whole path. Results are not looked at, because a
    // directory that could not be made shows up as a failed write below.
    if (*p == '\\' || !*p) pfs::MakeDir(dir.c_str());
    if (!*p) break;
    dir += *p;
  }
  char path[256], text[64];
  std::snprintf(path, sizeof path, "%s\\%s.tpl", kTemplateDir, name);
  const int n = std::snprintf(text, sizeof text, "%d\n%d\n%d\n", ColorChannel(0), ColorChannel(1), ColorChannel(2));
  if (!pfs::WriteFileAtomic(path, text, size_t(n))) {
    LogGeneral("MapEditor::SaveColorTemplate: cannot write %s\n", path);
    return -1;
  }
  // Rescans so that the new template appears in the list.
  ScanColorTemplates();
  return 0;
}

int MapEditor::LoadColorTemplate(const char* name) {
  if (!AcceptName(name, "colouring template")) return -1;
  char path[256];
  std::snprintf(path, sizeof path, "%s\\%s.tpl", kTemplateDir, name);
  FileLibrary& lib = theFileLibrary();
  const int size = lib.GetSizeByPath(path);
  // The size is checked before reading, so an oversized file is never loaded into memory.
  if (size < 0 || size > kMaxTemplateBytes) {
    LogGeneral("MapEditor::LoadColorTemplate: %s %s\n", path, size < 0 ? "not found" : "too long");
    return -1;
  }
  std::vector<uint8_t> data;
  int rgb[3];
  if (!lib.ReadWholeFile(path, &data) || !ParseColorTemplate(data.data(), data.size(), rgb)) {
    LogGeneral("MapEditor::LoadColorTemplate: %s is not a colouring template\n", path);
    return -1;
  }
  // Reached only after a full parse; a bad template leaves the current colour alone.
  SetColor(rgb[0], rgb[1], rgb[2]);
  return 0;
}

int MapEditor::ScanColorTemplates() {
  colouringTemplates.Clear();
  colouringTemplates.SetSorted(true);
  colouringTemplates.SetAllowDuplicates(false);
  FileLibrary& lib = theFileLibrary();
  FileFindState* state = nullptr;
  while (lib.FindFiles(kTemplateDir, "*.tpl", &state)) {
    std::string name = FileLibrary::FindName(state);
    // Cuts the four characters of ".tpl", which the search pattern guarantees. Names that
    // LoadColorTemplate would refuse as not plain are left out of the list.
    name.resize(name.size() - 4);
    if (!name.empty() && IsPlainFileName(name.c_str())) colouringTemplates.Add(name.c_str());
  }
  return colouringTemplates.GetCount();
}

// ---- Tile detail and detail textures ----

int MapEditor::ToggleTileDetail(int tx, int ty) {
  // The sign is tested before the cast, since a negative tile would become a huge unsigned number.
  GridTile* t = theGrid && tx >= 0 && ty >= 0 ? theGrid->get_tile(unsigned(tx), unsigned(ty)) : nullptr;
  if (!t) return -1;
  *t ^= kTileLowDetail;
  // Tile coordinates are doubled to get grid points, here and in the dirty mark below.
  if (GridCell* cell = theGrid->get_cell(unsigned(tx) * 2, unsigned(ty) * 2)) cell->invalidate();
  theGrid->mark_area_dirty(tx * 2, ty * 2, 0);
  return (*t & kTileLowDetail) ? 1 : 0;
}

int MapEditor::ToggleTileDirection(int tx, int ty) {
  GridTile* t = theGrid && tx >= 0 && ty >= 0 ? theGrid->get_tile(unsigned(tx), unsigned(ty)) : nullptr;
  // The direction can be turned only on a low-detail tile; a full-detail one gives -1 and stays as
  // it is.
  if (!t || !(*t & kTileLowDetail)) return -1;
  *t ^= kTileDiagonal;
  if (GridCell* cell = theGrid->get_cell(unsigned(tx) * 2, unsigned(ty) * 2)) cell->invalidate();
  theGrid->mark_area_dirty(tx * 2, ty * 2, 0);
  return (*t & kTileDiagonal) ? 1 : 0;
}

std::string MapEditor::TileReadout(int tx, int ty) const {
  const GridTile* t = theGrid && tx >= 0 && ty >= 0 ? theGrid->get_tile(unsigned(tx), unsigned(ty)) : nullptr;
  char text[128];
  if (!t)
    std::snprintf(text, sizeof text, "Current tile: none");
  else
    std::snprintf(text, sizeof text, "Current tile: %d, %d (%s detail, direction %d)", tx, ty,
                  (*t & kTileLowDetail) ? "low" : "full", (*t & kTileDiagonal) ? 1 : 0);
  return text;
}

int MapEditor::SetTileDetailTexture(int tx, int ty) {
  if (!theGrid || tx < 0 || ty < 0 || !theGrid->get_tile(unsigned(tx), unsigned(ty))) return -1;
  // An empty detailTexture is a valid choice and is passed on as null; any other must be a plain
  // file name.
  if (!detailTexture.empty() && !IsPlainFileName(detailTexture.c_str())) return -1;
  theGrid->set_tile_detail(unsigned(tx), unsigned(ty), detailTexture.empty() ? nullptr : detailTexture.c_str());
  theGrid->mark_area_dirty(tx * 2, ty * 2, 0);
  return 0;
}

// ---- Water ----

int MapEditor::AutoLevelWater() {
  // Sets the water level of each loaded cell from its heights: kWaterLevel if one of its 64
  // samples lies below that level, otherwise 0, which also dries cells that were wet before.
  // Returns the number of wet cells.
  if (!theGrid) return 0;
  Grid& grid = *theGrid;
  int wet = 0;
  for (int cx = 0; cx < kGridClusters; ++cx)
    for (int cy = 0; cy < kGridClusters; ++cy) {
      GridCluster* c = grid.get_cluster_at(cx, cy);
      if (!c || !c->cells || !c->heights) continue;
      for (int j = 0; j < 8; ++j)
        for (int i = 0; i < 8; ++i) {
          bool low = false;
          // Heights are stored in columns of 64 samples: cell (1, 2) with sample (3, 4) is at (8 +
          // 3) * 64 + 16 + 4 = 724. The loops end at the first low sample.
          for (int x = 0; x < 8 && !low; ++x)
            for (int y = 0; y < 8 && !low; ++y) low = c->heights[(i * 8 + x) * 64 + j * 8 + y] < kWaterLevel;
          c->cell(i, j)->water_level = uint8_t(low ? kWaterLevel : 0);
          wet += low ? 1 : 0;
        }
      c->invalidate_cells();
      grid.mark_area_dirty(int(c->origin_x), int(c->origin_y), 0);
    }
  return wet;
}

// ---- Deposits ----

int MapEditor::SetCellDeposit(unsigned gx, unsigned gy, int resource, int hundreds) {
  // Sets one resource of a cell, in hundreds from 0 to 255, and keeps its mark in step: a deposit
  // that appears gets one mark, one that becomes 0 loses its marks, and a change between two
  // non-zero amounts leaves the mark alone. The resource is also the index into the pairs below,
  // so iron is 0 and aldinium 1.
  GridCluster* c;
  int cx, cy;
  GridCell* cell = CellAt(gx, gy, &c, &cx, &cy);
  if (!cell || (resource != kIron && resource != kAldinium)) return -1;
  const uint8_t value = uint8_t(std::clamp(hundreds, 0, 255));
  uint8_t initial[2];
  float current[2];
  // The current amounts are read before the initial ones are changed, so the other resource's
  // amount can be handed back unaltered.
  c->get_initial_deposits(cx, cy, &initial[0], &initial[1]);
  c->get_deposits(cx, cy, &current[0], &current[1]);
  const uint8_t before = initial[resource];
  initial[resource] = value;
  c->set_initial_deposits(cx, cy, initial[0], initial[1]);
  // The other resource keeps what has been mined of it.
  const int other = 1 - resource;
  c->set_deposits(cx, cy, other == kIron ? current[0] : -1.0f, other == kAldinium ? current[1] : -1.0f);

  const MarkSet& set = SetOf(*this, resource);
  if (value == 0) {
    std::vector<int> released;
    // Walks the list through the address of each link, so the first node is unlinked the same way
    // as the others. After a removal p stays where it is, because the link already leads to the
    // next node.
    for (AtileNode** p = &cell->atiles; *p;) {
      const int index = int(((*p)->value >> 7) & 0xFFF);
      if (InSet(set, c->get_atile_name(index))) {
        AtileNode* gone = *p;
        *p = gone->next;
        delete gone;
        released.push_back(index);
      } else {
        p = &(*p)->next;
      }
    }
    // Released only after the walk, so that names are looked up while the cluster's texture table
    // is still unchanged. An index is released once for each node removed.
    for (int index : released) c->release_atile(index);
  } else if (before == 0) {
    const std::string& name = set.entries[size_t(::rand() % kMarkSetSize)];
    const int index = c->add_atile(name.c_str());
    // Without room for the mark the deposit itself stays set, and the call still returns 0.
    if (index < 0) {
      LogGeneral("MapEditor::SetCellDeposit: no room for the mark %s\n", name.c_str());
    } else {
      const uint32_t column = uint32_t(::rand() % 4), row = uint32_t(::rand() % 4);
      // Bits 0-1 hold the column, bits 2-3 the row and the bits from 7 up the texture index:
      // column 1, row 2 and index 3 give 1 | 8 | 384 = 393, and 393 >> 7 is 3 again. The removal
      // loop and CountResourceMarks decode the index the same way. The cell's list owns the node,
      // which is why removal deletes it.
      cell->add_atile_node(new AtileNode{nullptr, column | row << 2 | uint32_t(index) << 7});
    }
  }
  cell->invalidate_uv();
  if (theGrid) theGrid->mark_area_dirty(int(gx), int(gy), 0);
  return 0;
}

int MapEditor::CountResourceMarks(unsigned gx, unsigned gy, int resource) const {
  GridCluster* c;
  int cx, cy;
  const GridCell* cell = CellAt(gx, gy, &c, &cx, &cy);
  // Stays 0 for a place without a cell; c is set only when the cell was found.
  int n = 0;
  if (cell)
    for (const AtileNode* a = cell->atiles; a; a = a->next)
      n += InSet(SetOf(*this, resource), c->get_atile_name(int((a->value >> 7) & 0xFFF))) ? 1 : 0;
  return n;
}

// Stores the point unchecked; DepositReadout shows zeros if there is no cell there.
void MapEditor::SelectDepositCell(unsigned gx, unsigned gy) {
  depositCellX = gx;
  depositCellY = gy;
}

std::string MapEditor::DepositReadout() const {
  GridCluster* c;
  int cx, cy;
  uint8_t initial[2] = {0, 0};
  float current[2] = {0.0f, 0.0f};
  if (CellAt(depositCellX, depositCellY, &c, &cx, &cy)) {
    c->get_initial_deposits(cx, cy, &initial[0], &initial[1]);
    c->get_deposits(cx, cy, &current[0], &current[1]);
  }
  char text[160];
  // Initial deposits are kept in hundreds, so a stored 5 reads 500; the current amounts are
  // printed as they are stored.
  std::snprintf(text, sizeof text, "Current square: Iron: %d, Aldinium: %d (I: %.4f, A: %.4f)", initial[0] * 100,
                initial[1] * 100, double(current[0]), double(current[1]));
  return text;
}

// ---- Brushes ----

int MapEditor::LoadBrush(const char* name) {
  // The editor's brush is replaced only after the last check, so a file that is refused leaves the
  // previous one in use.
  if (!AcceptName(name, "brush")) return -1;
  char path[256];
  std::snprintf(path, sizeof path, "%s\\%s.tga", kBrushDir, name);
  TgaImage image;
  if (const int r = image.Load(path); r != TgaImage::kOk) {
    LogGeneral("MapEditor::LoadBrush: %s cannot be read (%d)\n", path, r);
    return -1;
  }
  const TgaHeader& h = image.Header();
  // The pixel data must cover width times height bytes, because the copy below reads exactly that
  // many.
  if (h.bitsPerPixel != 8 || h.width == 0 || h.height == 0 || h.width > kMaxBrushSide || h.height > kMaxBrushSide ||
      image.PixelBytes() < size_t(h.width) * h.height) {
    LogGeneral("MapEditor::LoadBrush: %s is not an 8-bit picture of 1 to %d pixels a side\n", path, kMaxBrushSide);
    return -1;
  }
  brushMask.assign(image.Pixels(), image.Pixels() + size_t(h.width) * h.height);
  brushWidth = h.width;
  brushHeight = h.height;
  brushName = name;
  return 0;
}

void MapEditor::TurnBrush(bool clockwise) {
  const int w = brushWidth, h = brushHeight;
  // Does nothing without a brush, or when the mask is smaller than its sides say.
  if (w <= 0 || h <= 0 || brushMask.size() < size_t(w) * size_t(h)) return;
  std::vector<uint8_t> turned(size_t(w) * size_t(h));
  // The new picture is h wide and w high; row r, column c.
  for (int r = 0; r < w; ++r)
    for (int c = 0; c < h; ++c)
      turned[size_t(r) * size_t(h) + size_t(c)] =
          clockwise ? brushMask[size_t(h - 1 - c) * size_t(w) + size_t(r)]
                    : brushMask[size_t(c) * size_t(w) + size_t(w - 1 - r)];
  brushMask.swap(turned);
  brushWidth = h;
  brushHeight = w;
}

// ---- Undo ring ----

int MapEditor::SaveUndo(int gx, int gy, int width, int height) {
  // Must be called before the terrain is changed, since it records the heights as they are now.
  // Only heights are kept: colours, water and deposits are not covered by the ring.
  if (!theGrid || width <= 0 || height <= 0 || width > kMaxUndoSide || height > kMaxUndoSide) return -1;
  const size_t bytes = size_t(width) * size_t(height);
  std::unique_ptr<uint8_t[]> slot(new uint8_t[kUndoHeader + bytes]());
  PutInt(slot.get(), gx);
  PutInt(slot.get() + 4, gy);
  PutInt(slot.get() + 8, width);
  PutInt(slot.get() + 12, height);
  for (int i = 0; i < width; ++i)
    for (int j = 0; j < height; ++j)
      slot[kUndoHeader + size_t(i) * size_t(height) + size_t(j)] =
          uint8_t(theGrid->get_height(unsigned(gx + i), unsigned(gy + j)));
  // undoPos is the slot to be written next. Once the ring is full this is the oldest step, which
  // is freed and replaced.
  undoRing[size_t(undoPos)] = std::move(slot);
  undoPos = (undoPos + 1) % kUndoSlots;
  undoCount = std::min(undoCount + 1, kUndoSlots);
  // A new edit ends the redo chain: the slot just written may have been the next redo step, and
  // the later ones no longer fit the terrain.
  redoCount = 0;
  return 0;
}

int MapEditor::Undo() {
  if (undoCount <= 0) return -1;
  // Adding kUndoSlots - 1 steps back by one without going negative: from slot 0 it leads to the
  // last slot.
  undoPos = (undoPos + kUndoSlots - 1) % kUndoSlots;
  if (undoRing[size_t(undoPos)]) SwapWithTerrain(undoRing[size_t(undoPos)].get());
  --undoCount;
  ++redoCount;
  return 0;
}

int MapEditor::Redo() {
  if (redoCount <= 0) return -1;
  // After an undo, undoPos stands on the slot just swapped, which now holds the heights from after
  // the edit. Redo therefore swaps first and moves on afterwards, the reverse of the order in
  // Undo.
  if (undoRing[size_t(undoPos)]) SwapWithTerrain(undoRing[size_t(undoPos)].get());
  undoPos = (undoPos + 1) % kUndoSlots;
  ++undoCount;
  --redoCount;
  return 0;
}
