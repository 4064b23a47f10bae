/*
 * Builds and serves the terrain of a mission as a table of 256 by 256 clusters, each 64 by 64 grid
 * points. The constructor finds the cluster files in the players' isle directories, loads them,
 * surrounds the land with sea clusters and fetches textures through a replaceable loader. After
 * that, the conversion methods turn world units into grid points, and the accessors turn points
 * into table slots and entries within a cluster. Clusters, cells, tiles and heights may each be
 * absent, so the accessors check before indexing. When terrain changes, invalidate_area marks the
 * cells around the spot.
 */
#include "terrain/Grid.h"

#include <algorithm>
#include <cstdio>

#include "core/DisplaySettings.h"
#include "core/PlayerTable.h"
#include "render/CrTexture.h"
#include "render/CrTextureCache.h"
#include "render/CrVertexBuffer.h"
#include "scenario/GameOptions.h"
#include "screens/LoadingScreen.h"
#include "services/CLogManager.h"
#include "services/FileLibrary.h"
#include "services/StrDup.h"

// Set early in the constructor and cleared by the destructor, so code called during construction
// can already see a partly built grid here.
Grid* theGrid = nullptr;

namespace {

int CacheTexture(const char* directory, const char* name, int group) {
  return crTGet(directory, name, static_cast<uint32_t>(group));
}

// A function-local static, so the default loader is in place by the first call whatever the
// start-up order.
GridTextureLoader& Loader() {
  static GridTextureLoader loader = &CacheTexture;
  return loader;
}

// Returns -1 for a character that is no digit, including the terminating zero.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

constexpr uint32_t kTerrainVertexFormat = 0x242;

}  // namespace

// Null brings back the texture cache loader. A change affects only lookups made afterwards.
void SetGridTextureLoader(GridTextureLoader loader) { Loader() = loader ? loader : &CacheTexture; }

int GridTextureGet(const char* directory, const char* name, int group) { return Loader()(directory, name, group); }

// Cluster coordinates from a cluster file name: exactly "xcl" and four hexadecimal digits.
bool ParseClusterFileName(const char* name, int* x, int* y) {
  // The checks run left to right and stop at the first mismatch, so a name shorter than three
  // characters is not read past its end.
  if (!name || (name[0] != 'x' && name[0] != 'X') || (name[1] != 'c' && name[1] != 'C') ||
      (name[2] != 'l' && name[2] != 'L'))
    return false;
  int d[4];
  // A short name fails here at its terminator, before anything behind it is read.
  for (int i = 0; i < 4; ++i) {
    d[i] = HexDigit(name[3 + i]);
    if (d[i] < 0) return false;
  }
  // The "xcl*" search also matches longer names; this turns them down. "xcl0A1F" passes and gives
  // x = 10, y = 31. The outputs are written only on success.
  if (name[7] != '\0') return false;
  *x = d[0] * 16 + d[1];
  *y = d[2] * 16 + d[3];
  return true;
}

// A null or empty tile set falls back to "default", which gives "data\tiles\default" and
// "data\atiles\default".
void Grid::set_directories(const char* tileSet) {
  tile_set_ = tileSet && *tileSet ? tileSet : "default";
  tiles_dir_ = "data\\tiles\\" + tile_set_;
  atiles_dir_ = "data\\atiles\\" + tile_set_;
}

// The steps depend on their order: loading must finish before the land's extent is known, the sea
// fill needs the wide bounds, and only then are the bounds narrowed to the movement area.
Grid::Grid(const char* missionDir, const char* effectiveMissionDir, const char* tileSet) {
  // 1.
  moving_.reserve(64);
  theGrid = this;
  vertex_buffer_ = crCreateVertexBuffer(kTerrainVertexFormat, crGetVertexBufferSize());
  slope_overlay = false;
  tex_steepness_ = GridTextureGet("data\\textures", "steepness", 3);
  LogGeneral("Grid::Grid: start\n");

  // 2. The sky, weather objects, water mode, land shadows and render lists belong to the terrain
  // drawing; their set-up joins this sequence with it.
  LogGeneral("Grid::Grid: general initialization\n");
  clear_land_shadows();
  setup_land_shadows(0, 0, 0, 0);
  texture_filter_ = 0;
  water_glint_ = 0;
  set_detail_mode(static_cast<int>(theDisplayOptions().detailTextures));
  DrawLoadingScreen();
  load_sky();
  DrawLoadingScreen();
  load_weather_objects();
  DrawLoadingScreen();
  cgd_free_ = cgd_used_ = nullptr;
  DrawLoadingScreen();
  clear_texture_tables();
  DrawLoadingScreen();
  snow_textures_ = false;
  DrawLoadingScreen();
  debug_overlay_ = 0;

  // 3.
  mission_dir_ = missionDir ? missionDir : "";
  effective_dir_ = effectiveMissionDir ? effectiveMissionDir : "";
  set_directories(tileSet);
  tex_brush_ = GridTextureGet("data\\layout", "brush", 3);
  tex_construction_ = GridTextureGet("data\\layout", "construction", 3);
  tex_construction_ne_ = GridTextureGet("data\\layout", "construction_ne", 3);
  DrawLoadingScreen();

  // 4.
  textures_text_.clear();
  init_pack_table();
  draw_pool_.assign(kTerrainDrawPool, TerrainDrawEntry{nullptr, nullptr, 0});
  sea_list_.reserve(kWaterListSize);
  water_list_.reserve(kWaterListSize);

  // 5.
  LogGeneral("Grid::Grid: loading clusters\n");
  // The minima start at the highest value and the maxima at 0, so the first cluster found replaces
  // them all. They mean nothing while found is 0.
  unsigned landMinX = 0xFFFFFFFFu, landMinY = 0xFFFFFFFFu, landMaxX = 0, landMaxY = 0;
  int found = 0;
  PlayerTable& players = thePlayerTable();
  FileLibrary& lib = theFileLibrary();
  for (int p = 0; p < PlayerTable::kPlayers; ++p) {
    const PlayerRecord* rec = players.get(p);
    if (!rec || rec->isle_directory.empty()) continue;
    const char* dir = rec->isle_directory.c_str();
    FileFindState* state = nullptr;
    while (lib.FindFiles(dir, "xcl*", &state)) {
      const char* name = FileLibrary::FindName(state);
      int x, y;
      if (!ParseClusterFileName(name, &x, &y)) {
        LogGeneral("Grid::Grid: \"%s\\%s\" is no cluster file name, skipped\n", dir, name);
        continue;
      }
      ++found;
      landMinX = std::min(landMinX, static_cast<unsigned>(x));
      landMaxX = std::max(landMaxX, static_cast<unsigned>(x));
      landMinY = std::min(landMinY, static_cast<unsigned>(y));
      landMaxY = std::max(landMaxY, static_cast<unsigned>(y));
      // A copy of the cluster in the work directory takes precedence over the isle's own file. The
      // isle directory still decides which clusters are loaded, since only its names are looked
      // up.
      std::string saved = std::string("save\\work\\") + name;
      if (lib.FileExists(saved.c_str()))
        load_cluster(x, y, "save\\work", name, p, true);
      else
        load_cluster(x, y, dir, name, p, false);
      ++loaded_count_;
      DrawLoadingScreen();
    }
  }

  // 6. Isles near the table's edges get a sea border and a movement area cut at the edges
  // instead of bounds that wrap or leave the table.
  for (int i = 0; i < 4; ++i) {
    // Borders are counted in clusters, in the order low x, high x, low y, high y.
    sea_border_[i] = 8;
    move_border_[i] = 2;
  }
  unsigned moveMinX, moveMaxX, moveMinY, moveMaxY;
  if (found > 0) {
    // The comparison comes before the subtraction because these are unsigned: land starting at
    // cluster 3 gives 0, not a wrapped value. On the high side 250 + 8 is cut to 255.
    min_x_ = landMinX >= sea_border_[0] ? landMinX - sea_border_[0] : 0;
    max_x_ = std::min(landMaxX + sea_border_[1], 255u);
    min_y_ = landMinY >= sea_border_[2] ? landMinY - sea_border_[2] : 0;
    max_y_ = std::min(landMaxY + sea_border_[3], 255u);
    moveMinX = landMinX >= move_border_[0] ? landMinX - move_border_[0] : 0;
    moveMaxX = std::min(landMaxX + move_border_[1], 255u);
    moveMinY = landMinY >= move_border_[2] ? landMinY - move_border_[2] : 0;
    moveMaxY = std::min(landMaxY + move_border_[3], 255u);
  } else {
    // With no land at all the world is the single cluster 64, 64, which the next step fills with
    // sea.
    min_x_ = max_x_ = min_y_ = max_y_ = 64;
    moveMinX = 64 + sea_border_[0] - move_border_[0];
    moveMaxX = 64 + move_border_[1] - sea_border_[1];
    moveMinY = 64 + sea_border_[2] - move_border_[2];
    moveMaxY = 64 + move_border_[3] - sea_border_[3];
  }

  // 7.
  LogGeneral("Grid::Grid: loaded %d clusters\n", loaded_count_);
  LogGeneral("Grid::Grid: world size is %dx%d clusters, border is %d, move border is %d\n",
             static_cast<int>(max_x_ - min_x_), static_cast<int>(max_y_ - min_y_), 8, 2);

  // 8.
  LogGeneral("Grid::Grid: generating sea clusters\n");
  // Only empty slots are filled, so loaded clusters stay as they are.
  for (unsigned y = min_y_; y <= max_y_; ++y)
    for (unsigned x = min_x_; x <= max_x_; ++x)
      if (!clusters_[x * 256 + y]) new_sea_cluster(static_cast<int>(x), static_cast<int>(y));

  // 9.
  for (unsigned y = min_y_; y <= max_y_; ++y)
    for (unsigned x = min_x_; x <= max_x_; ++x) {
      // A separate pass after the sea fill, so that each slot within the bounds is occupied before
      // any cell updates its heights.
      GridCluster* c = clusters_[x * 256 + y];
      if (c && c->has_cells())
        for (int i = 0; i < 64; ++i) c->cells[i].update_heights();
    }

  // 10.
  min_x_ = moveMinX;
  max_x_ = moveMaxX;
  min_y_ = moveMinY;
  max_y_ = moveMaxY;

  // 11. The direction rose and the water textures are the terrain drawing's.
  LogGeneral("Grid::Grid: render engine initialization\n");
  load_rose("data\\layout\\dirrose");
  static const char* const kWater[6] = {"ocean", "river", "lake", "shallow", "frozen", "water_env"};
  for (int i = 0; i < 6; ++i) tex_water_[i] = GridTextureGet("data\\textures", kWater[i], 3);
  tex_ray_ = GridTextureGet("data\\textures", "ray", 3);
  tex_lightning_ = GridTextureGet("data\\textures", "lightning", 3);
  tex_fractal_ = GridTextureGet("data\\textures", "fractal", 3);
  // This setting is global, so it is put back to -1 after the two arrow lookups; otherwise later
  // textures would be loaded under it too.
  crTMaxMipLevels = 0;
  tex_dir_arrow_[0] = GridTextureGet("data\\textures", "dir_arrow", 3);
  tex_dir_arrow_[1] = GridTextureGet("data\\textures", "dir_arrow", 3);
  crTMaxMipLevels = -1;
  range_texture = crTCreate(128, 128, 32, CR_TGROUP_MISSION, CR_TKIND_ALPHA, 0, 1, -1);

  // 12.
  set_view_distance(static_cast<unsigned>(theGameOptions().view_distance));
  init_isles();
  tex_sea_env_ = GridTextureGet("data\\textures", "sea_env", 3);
  tex_sea_border_ = GridTextureGet("data\\textures", "sea_border", 3);
  sky_.moons[0] = SkyAnimation("data\\objects\\sky\\Moon_01", "Moon_01.ani");
  sky_.moons[1] = SkyAnimation("data\\objects\\sky\\Moon_02", "Moon_02.ani");

  // 13.
  LogGeneral("Grid::Grid: done\n");
}

Grid::~Grid() {
  LogGeneral("Grid::~Grid\n");
  release_sky();
  free_rays_and_fractals();
  if (vertex_buffer_ >= 0) crFreeVertexBuffer(vertex_buffer_);
  vertex_buffer_ = -1;
  free_isles();
  free_pack_tables();
  draw_pool_.clear();
  sea_list_.clear();
  water_list_.clear();
  free_land_shadows();
  if (range_texture >= 0) crTFree(range_texture);
  range_texture = -1;
  free_detail_names();
  destroy_cgd();
  free_texture_tables();
  // The loop variable is a reference, so the table slot itself becomes null.
  for (GridCluster*& c : clusters_) {
    delete c;
    c = nullptr;
  }
  // Retired clusters are owned by this list and are deleted apart from the table.
  for (GridCluster* c : retired_) delete c;
  retired_.clear();
  moving_.clear();
  // A grid constructed later has already put itself here, and destroying the older one must not
  // clear it.
  if (theGrid == this) theGrid = nullptr;
}

// Overwrites the slot without deleting what it held, so callers first check that it is empty. The
// origin is in grid points: x = 5 gives 320.
GridCluster* Grid::new_sea_cluster(int x, int y) {
  GridCluster* c = new GridCluster();
  c->update_bounds(false);
  c->origin_x = static_cast<uint32_t>(x) * 64;
  c->origin_y = static_cast<uint32_t>(y) * 64;
  clusters_[x * 256 + y] = c;
  return c;
}

// Does nothing outside the table or where a cluster already exists.
void Grid::ensure_cluster(int x, int y) {
  if (x < 0 || x > 255 || y < 0 || y > 255 || clusters_[x * 256 + y]) return;
  new_sea_cluster(x, y);
}

// ---- Coordinates ----

void Grid::grid_to_world(int gx, int gy, int* x, int* z) const {
  *x = gx * 8 - kGridWorldHalf;
  *z = gy * 8 - kGridWorldHalf;
}

void Grid::world_to_offset(int x, int z, unsigned* ox, unsigned* oz) const {
  *ox = static_cast<unsigned>(x + kGridWorldHalf);
  *oz = static_cast<unsigned>(z + kGridWorldHalf);
}

// The shift divides by the 8 world units of a grid point. A position below the world's low edge
// becomes a huge unsigned number, which get_cluster turns down.
void Grid::world_to_grid(int x, int z, unsigned* gx, unsigned* gy) const {
  *gx = static_cast<unsigned>(x + kGridWorldHalf) >> 3;
  *gy = static_cast<unsigned>(z + kGridWorldHalf) >> 3;
}

void Grid::grid_to_world_float(unsigned gx, unsigned gy, float* x, float* z) const {
  *x = static_cast<float>(gx) * (kGridWorldSize / 16384.0f) - kGridWorldSize / 2.0f;
  *z = static_cast<float>(gy) * (kGridWorldSize / 16384.0f) - kGridWorldSize / 2.0f;
}

void Grid::float_grid_to_world(float gx, float gy, float* x, float* z) const {
  *x = gx * (kGridWorldSize / 16384.0f) - kGridWorldSize / 2.0f;
  *z = gy * (kGridWorldSize / 16384.0f) - kGridWorldSize / 2.0f;
}

// Adds half a point before the conversion to integer. The range is not checked here, so
// invalidate_area clamps the results itself.
void Grid::world_to_grid_round(float x, float z, int* gx, int* gy) const {
  *gx = GridCoord((16384.0f / kGridWorldSize) * (x + kGridWorldSize / 2.0f) + 0.5f);
  *gy = GridCoord((16384.0f / kGridWorldSize) * (z + kGridWorldSize / 2.0f) + 0.5f);
}

void Grid::world_to_grid_float(float x, float z, float* gx, float* gy) const {
  *gx = (16384.0f / kGridWorldSize) * (x + kGridWorldSize / 2.0f);
  *gy = (16384.0f / kGridWorldSize) * (z + kGridWorldSize / 2.0f);
}

// The bounds are cluster indices, and the upper one names the start of the last cluster. Adding 64
// points of 8 units, 512, moves it to that cluster's far edge.
void Grid::get_world_bounds(float* minX, float* maxX, float* minZ, float* maxZ) const {
  grid_to_world_float(min_x_ * 64, min_y_ * 64, minX, minZ);
  grid_to_world_float(max_x_ * 64, max_y_ * 64, maxX, maxZ);
  *maxX += 512.0f;
  *maxZ += 512.0f;
}

// Keeps the distance within 500 to 4000. A negative number passed in becomes a huge unsigned one
// and ends up as 4000.
void Grid::set_view_distance(unsigned distance) {
  view_distance_ = static_cast<int>(distance < 500 ? 500 : distance > 4000 ? 4000 : distance);
}

// ---- Accessors ----

GridCluster* Grid::get_cluster(unsigned gx, unsigned gy) const {
  if (gx >= kGridPoints || gy >= kGridPoints) return nullptr;
  // The table runs by x first: point 700, 130 lies in cluster 10, 2, at index 2562.
  return clusters_[(gx >> 6) * 256 + (gy >> 6)];
}

GridCell* Grid::get_cell(unsigned gx, unsigned gy) const {
  GridCluster* c = get_cluster(gx, gy);
  if (!c || !c->cells) return nullptr;
  // Cells span 8 points and, unlike tiles and heights, are stored by y first: point 700, 130 is
  // column 7 of row 0, index 7.
  return &c->cells[((gy / 8) % 8) * 8 + (gx / 8) % 8];
}

GridTile* Grid::get_tile(unsigned tx, unsigned ty) const {
  if (tx >= kGridTiles || ty >= kGridTiles) return nullptr;
  GridCluster* c = clusters_[(tx >> 5) * 256 + (ty >> 5)];
  if (!c || !c->tiles) return nullptr;
  // A cluster has 32 tiles a side, stored by x first: tile 350, 65 is entry 30 * 32 + 1 = 961 of
  // cluster 10, 2.
  return &c->tiles[(tx % 32) * 32 + (ty % 32)];
}

uint8_t* Grid::get_height_ptr(unsigned gx, unsigned gy) const {
  GridCluster* c = get_cluster(gx, gy);
  if (!c || !c->heights) return nullptr;
  return &c->heights[(gx % 64) * 64 + (gy % 64)];
}

// A point without height data reads as 0, which cannot be told from a stored height of 0.
int Grid::get_height(unsigned gx, unsigned gy) const {
  const uint8_t* p = get_height_ptr(gx, gy);
  return p ? *p : 0;
}

// Works on the square around the circle, so cells in its corners are invalidated as well. The
// result is always 0.
int Grid::invalidate_area(float x, float z, float radius) {
  int gx0, gy0, gx1, gy1;
  world_to_grid_round(x - radius, z - radius, &gx0, &gy0);
  world_to_grid_round(x + radius, z + radius, &gx1, &gy1);
  gx0 = std::clamp(gx0, 0, 16383);
  gy0 = std::clamp(gy0, 0, 16383);
  gx1 = std::clamp(gx1, 0, 16383);
  gy1 = std::clamp(gy1, 0, 16383);
  // The upper cluster is rounded up, so an area ending inside a cluster also reaches the first
  // cells of the next one. For point 16383 that would give 256, hence the cap at 255.
  for (int cx = gx0 / 64; cx <= std::min((gx1 + 63) / 64, 255); ++cx)
    for (int cy = gy0 / 64; cy <= std::min((gy1 + 63) / 64, 255); ++cy) {
      GridCluster* c = clusters_[cx * 256 + cy];
      if (!c || !c->heights) continue;
      int ox = static_cast<int>(c->origin_x), oy = static_cast<int>(c->origin_y);
      // Turns the area into cell numbers within this cluster, the upper end rounded up. With
      // origin 640, points 650 to 670 give cells 1 to 4. The clamp handles areas that begin before
      // the cluster or end beyond it.
      int x0 = std::clamp((gx0 - ox) / 8, 0, 7), x1 = std::clamp((gx1 - ox + 7) / 8, 0, 7);
      int y0 = std::clamp((gy0 - oy) / 8, 0, 7), y1 = std::clamp((gy1 - oy + 7) / 8, 0, 7);
      for (int j = y0; j <= y1; ++j)
        for (int i = x0; i <= x1; ++i) {
          GridCell* cell = c->cell(i, j);
          cell->invalidate();
          cell->flags &= ~kCellCodesValid;
        }
      c->update_bounds(false);
      c->clear_derived();
    }
  return 0;
}
